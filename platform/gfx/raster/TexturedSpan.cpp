#include "platform/gfx/raster/TexturedSpan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORRIN_RASTER_X86 1
#endif

namespace platform::gfx::raster
{
SimdLevel SupportedSimdLevel()
{
#if defined(QUORRIN_RASTER_X86)
    static const SimdLevel level = __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
    return level;
#else
    return SimdLevel::None;
#endif
}

namespace detail
{
#if defined(QUORRIN_RASTER_X86)
namespace
{
// Eight pixels from their texels, colour bytes and depths (16-bit lanes holding z - 32768) to the words
// written, the same in both instruction sets; `keep` is all ones in lanes left as they are.
template <int kTex, int kZ, PixelFormat kFormat>
[[gnu::always_inline]] inline void Finish(uint16_t* dst, uint16_t* zb, __m128i keep, __m128i t0, __m128i t1,
                                          __m128i z, __m128i cr, __m128i cg, __m128i cb)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    __m128i tr = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, 16), byte),
                                 _mm_and_si128(_mm_srli_epi32(t1, 16), byte));
    __m128i tg = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, 8), byte),
                                 _mm_and_si128(_mm_srli_epi32(t1, 8), byte));
    __m128i tb = _mm_packs_epi32(_mm_and_si128(t0, byte), _mm_and_si128(t1, byte));
    if constexpr (kTex == 1)
    {
        // Mul8: t x (c + 1) >> 8, within 16 bits for bytes.
        const __m128i one = _mm_set1_epi16(1);
        tr = _mm_srli_epi16(_mm_mullo_epi16(tr, _mm_add_epi16(cr, one)), 8);
        tg = _mm_srli_epi16(_mm_mullo_epi16(tg, _mm_add_epi16(cg, one)), 8);
        tb = _mm_srli_epi16(_mm_mullo_epi16(tb, _mm_add_epi16(cb, one)), 8);
    }
    __m128i packed;
    if constexpr (kFormat == PixelFormat::Rgb565)
        packed = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(tr, 8), _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                         _mm_and_si128(_mm_slli_epi16(tg, 3), _mm_set1_epi16(0x07E0))),
            _mm_srli_epi16(tb, 3));
    else
        packed = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(tr, 7), _mm_set1_epi16(0x7C00)),
                                           _mm_and_si128(_mm_slli_epi16(tg, 2), _mm_set1_epi16(0x03E0))),
                              _mm_srli_epi16(tb, 3));
    __m128i* cp = reinterpret_cast<__m128i*>(dst);
    if constexpr (kZ != 0)
    {
        const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        __m128i* zp = reinterpret_cast<__m128i*>(zb);
        const __m128i old = _mm_loadu_si128(zp);
        const __m128i stored = _mm_xor_si128(old, bias);
        const __m128i fail = kZ == 1 ? _mm_cmpgt_epi16(z, stored)
                                     : _mm_xor_si128(_mm_cmpgt_epi16(stored, z), _mm_set1_epi16(-1));
        keep = _mm_or_si128(keep, fail);
        _mm_storeu_si128(
            zp, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, _mm_xor_si128(z, bias))));
    }
    const __m128i old = _mm_loadu_si128(cp);
    _mm_storeu_si128(cp, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, packed)));
}

// Whole parts of two quads of 16.16 lanes as eight 16-bit lanes (signed, saturating).
inline __m128i High16(__m128i low, __m128i high)
{
    return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
}

// All ones in the words of lanes at or past `count`.
inline __m128i Past(int count)
{
    return _mm_cmpgt_epi16(_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8),
                           _mm_set1_epi16(static_cast<int16_t>(count)));
}

inline __m128i FloorSse2(__m128 f)
{
    const __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

// Lanes of start + i x step for i = 0..7, wrapping, as two quads.
inline void Ramp(uint32_t start, uint32_t step, __m128i& low, __m128i& high)
{
    const __m128i s = _mm_set1_epi32(static_cast<int>(step));
    low = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(start)),
                        _mm_add_epi32(_mm_and_si128(s, _mm_setr_epi32(0, -1, 0, -1)),
                                      _mm_and_si128(_mm_add_epi32(s, s), _mm_setr_epi32(0, 0, -1, -1))));
    high = _mm_add_epi32(low, _mm_slli_epi32(s, 2));
}

// Eight 16-bit lanes of start + i x step, wrapping.
inline __m128i Ramp16(uint16_t start, uint16_t step)
{
    return _mm_add_epi16(
        _mm_set1_epi16(static_cast<int16_t>(start)),
        _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(step)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
}
}  // namespace

// The span and block walkers, once with four float lanes and once with eight.
namespace sse2
{
namespace
{
#define QUORRIN_LANES_AVX2 0
#include "platform/gfx/raster/TexturedLanes.inc"
#undef QUORRIN_LANES_AVX2
}  // namespace
}  // namespace sse2

// Clang takes the target from an attribute on every function instead of GCC's pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2
{
namespace
{
#define QUORRIN_LANES_AVX2 1
#include "platform/gfx/raster/TexturedLanes.inc"
#undef QUORRIN_LANES_AVX2
}  // namespace
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace
{
template <PixelFormat kFormat>
constexpr TexturedSpanFunction kSpans[2][2][3] = {
    {{sse2::Span<1, 0, kFormat>, sse2::Span<1, 1, kFormat>, sse2::Span<1, 2, kFormat>},
     {sse2::Span<2, 0, kFormat>, sse2::Span<2, 1, kFormat>, sse2::Span<2, 2, kFormat>}},
    {{avx2::Span<1, 0, kFormat>, avx2::Span<1, 1, kFormat>, avx2::Span<1, 2, kFormat>},
     {avx2::Span<2, 0, kFormat>, avx2::Span<2, 1, kFormat>, avx2::Span<2, 2, kFormat>}},
};
template <PixelFormat kFormat>
constexpr TexturedBlockFunction kBlocks[2][2][3] = {
    {{sse2::Block<1, 0, kFormat>, sse2::Block<1, 1, kFormat>, sse2::Block<1, 2, kFormat>},
     {sse2::Block<2, 0, kFormat>, sse2::Block<2, 1, kFormat>, sse2::Block<2, 2, kFormat>}},
    {{avx2::Block<1, 0, kFormat>, avx2::Block<1, 1, kFormat>, avx2::Block<1, 2, kFormat>},
     {avx2::Block<2, 0, kFormat>, avx2::Block<2, 1, kFormat>, avx2::Block<2, 2, kFormat>}},
};

// The table's entry for a level, or null.
template <class Function>
Function Pick(const Function (&rgb565)[2][2][3], const Function (&xrgb1555)[2][2][3], SimdLevel level,
              int tex, int zmode, PixelFormat format)
{
    if (tex < 1 || tex > 2 || zmode < 0 || zmode > 2 || level == SimdLevel::None ||
        static_cast<int>(level) > static_cast<int>(SupportedSimdLevel()))
        return nullptr;
    const int isa = level == SimdLevel::Avx2 ? 1 : 0;
    if (format == PixelFormat::Rgb565)
        return rgb565[isa][tex - 1][zmode];
    if (format == PixelFormat::Xrgb1555)
        return xrgb1555[isa][tex - 1][zmode];
    return nullptr;
}
}  // namespace
#endif

TexturedSpanFunction SimdTexturedSpan(SimdLevel level, int tex, int zmode, PixelFormat format)
{
#if defined(QUORRIN_RASTER_X86)
    return Pick(kSpans<PixelFormat::Rgb565>, kSpans<PixelFormat::Xrgb1555>, level, tex, zmode, format);
#else
    (void)level, (void)tex, (void)zmode, (void)format;
    return nullptr;
#endif
}

TexturedBlockFunction SimdTexturedBlock(SimdLevel level, int tex, int zmode, PixelFormat format)
{
#if defined(QUORRIN_RASTER_X86)
    return Pick(kBlocks<PixelFormat::Rgb565>, kBlocks<PixelFormat::Xrgb1555>, level, tex, zmode, format);
#else
    (void)level, (void)tex, (void)zmode, (void)format;
    return nullptr;
#endif
}
}  // namespace detail
}  // namespace platform::gfx::raster
