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
// With kFog, `fog` holds the fog bytes and `fogColour` the fog colour's bytes (r, g, b); with kBlend, `alpha`
// the source alpha bytes.
template <int kTex, int kZ, PixelFormat kFormat, bool kFog, bool kBlend>
[[gnu::always_inline]] inline void Finish(uint16_t* dst, uint16_t* zb, __m128i keep, __m128i t0, __m128i t1,
                                          __m128i z, __m128i cr, __m128i cg, __m128i cb, __m128i fog,
                                          const __m128i* fogColour, __m128i alpha)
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
    if constexpr (kFog)
    {
        // Lerp8(fog colour, c, f) = (fog colour x (256 - f') + c x f') >> 8 with f' = f + (f >> 7): both
        // products and their sum stay within 16 bits.
        const __m128i f = _mm_add_epi16(fog, _mm_srli_epi16(fog, 7));
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), f);
        tr = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fogColour[0], rest), _mm_mullo_epi16(tr, f)), 8);
        tg = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fogColour[1], rest), _mm_mullo_epi16(tg, f)), 8);
        tb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fogColour[2], rest), _mm_mullo_epi16(tb, f)), 8);
    }
    __m128i* cp = reinterpret_cast<__m128i*>(dst);
    const __m128i old = _mm_loadu_si128(cp);
    if constexpr (kBlend)
    {
        // The target's bytes as UnpackColor widens them, then Mul8(c, a) + Mul8(d, 255 - a), held to 255.
        __m128i dr, dg, db;
        const __m128i five = _mm_set1_epi16(0x1F);
        if constexpr (kFormat == PixelFormat::Rgb565)
        {
            const __m128i r5 = _mm_srli_epi16(old, 11);
            const __m128i g6 = _mm_and_si128(_mm_srli_epi16(old, 5), _mm_set1_epi16(0x3F));
            dr = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
            dg = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
        }
        else
        {
            const __m128i r5 = _mm_and_si128(_mm_srli_epi16(old, 10), five);
            const __m128i g5 = _mm_and_si128(_mm_srli_epi16(old, 5), five);
            dr = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
            dg = _mm_or_si128(_mm_slli_epi16(g5, 3), _mm_srli_epi16(g5, 2));
        }
        const __m128i b5 = _mm_and_si128(old, five);
        db = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
        const __m128i source = _mm_add_epi16(alpha, _mm_set1_epi16(1));
        const __m128i target = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
        const __m128i full = _mm_set1_epi16(255);
        auto mix = [&](__m128i c, __m128i d)
        {
            return _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, source), 8),
                                               _mm_srli_epi16(_mm_mullo_epi16(d, target), 8)),
                                 full);
        };
        tr = mix(tr, dr);
        tg = mix(tg, dg);
        tb = mix(tb, db);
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
// By instruction set, blending and fog, texture mode and depth mode; blending only modulates.
#define QUORRIN_DEPTHS(isa, Walker, kTex, kFormat, kFog, kBlend)                                           \
    {isa::Walker<kTex, 0, kFormat, kFog, kBlend>, isa::Walker<kTex, 1, kFormat, kFog, kBlend>,             \
     isa::Walker<kTex, 2, kFormat, kFog, kBlend>}
#define QUORRIN_WALKERS(isa, Walker, kFormat)                                                              \
    {{QUORRIN_DEPTHS(isa, Walker, 1, kFormat, false, false), QUORRIN_DEPTHS(isa, Walker, 2, kFormat, false, false)}, \
     {QUORRIN_DEPTHS(isa, Walker, 1, kFormat, true, false), QUORRIN_DEPTHS(isa, Walker, 2, kFormat, true, false)},   \
     {QUORRIN_DEPTHS(isa, Walker, 1, kFormat, false, true), {nullptr, nullptr, nullptr}},                       \
     {QUORRIN_DEPTHS(isa, Walker, 1, kFormat, true, true), {nullptr, nullptr, nullptr}}}
template <PixelFormat kFormat>
constexpr TexturedSpanFunction kSpans[2][4][2][3] = {QUORRIN_WALKERS(sse2, Span, kFormat),
                                                     QUORRIN_WALKERS(avx2, Span, kFormat)};
template <PixelFormat kFormat>
constexpr TexturedBlockFunction kBlocks[2][4][2][3] = {QUORRIN_WALKERS(sse2, Block, kFormat),
                                                       QUORRIN_WALKERS(avx2, Block, kFormat)};
#undef QUORRIN_WALKERS
#undef QUORRIN_DEPTHS

// The table's entry for a level, or null.
template <class Function>
Function Pick(const Function (&rgb565)[2][4][2][3], const Function (&xrgb1555)[2][4][2][3], SimdLevel level,
              int tex, int zmode, bool fog, bool blend, PixelFormat format)
{
    if (tex < 1 || tex > 2 || zmode < 0 || zmode > 2 || level == SimdLevel::None ||
        static_cast<int>(level) > static_cast<int>(SupportedSimdLevel()))
        return nullptr;
    const int isa = level == SimdLevel::Avx2 ? 1 : 0;
    const int effects = (blend ? 2 : 0) + (fog ? 1 : 0);
    if (format == PixelFormat::Rgb565)
        return rgb565[isa][effects][tex - 1][zmode];
    if (format == PixelFormat::Xrgb1555)
        return xrgb1555[isa][effects][tex - 1][zmode];
    return nullptr;
}
}  // namespace
#endif

TexturedSpanFunction SimdTexturedSpan(SimdLevel level, int tex, int zmode, bool fog, bool blend,
                                      PixelFormat format)
{
#if defined(QUORRIN_RASTER_X86)
    return Pick(kSpans<PixelFormat::Rgb565>, kSpans<PixelFormat::Xrgb1555>, level, tex, zmode, fog, blend,
                format);
#else
    (void)level, (void)tex, (void)zmode, (void)fog, (void)blend, (void)format;
    return nullptr;
#endif
}

TexturedBlockFunction SimdTexturedBlock(SimdLevel level, int tex, int zmode, bool fog, bool blend,
                                        PixelFormat format)
{
#if defined(QUORRIN_RASTER_X86)
    return Pick(kBlocks<PixelFormat::Rgb565>, kBlocks<PixelFormat::Xrgb1555>, level, tex, zmode, fog, blend,
                format);
#else
    (void)level, (void)tex, (void)zmode, (void)fog, (void)blend, (void)format;
    return nullptr;
#endif
}
}  // namespace detail
}  // namespace platform::gfx::raster
