#include "platform/gfx/raster/TexturedSpan.h"

#include "platform/gfx/raster/SmallEdges.h"

#include <algorithm>
#include <limits>
#include <type_traits>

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
bool MaskedBlockStores()
{
#if defined(QUORRIN_RASTER_X86)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has;
#else
    return false;
#endif
}

#if defined(QUORRIN_RASTER_X86)
namespace
{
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

// The span and block walkers, once with four float lanes and once with eight; the block walker once more
// with eight and masked stores.
#define QUORRIN_LANES_FILE "platform/gfx/raster/TexturedLanes.inc"
#define QUORRIN_LANES_WITH_AVX512
#include "platform/gfx/raster/LanesForEachSimd.inc"
#undef QUORRIN_LANES_WITH_AVX512
#undef QUORRIN_LANES_FILE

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
// Block walkers are also built for AVX2 with masked stores, the third row of their table.
template <PixelFormat kFormat>
constexpr TexturedBlockFunction kBlocks[3][4][2][3] = {QUORRIN_WALKERS(sse2, Block, kFormat),
                                                       QUORRIN_WALKERS(avx2, Block, kFormat),
                                                       QUORRIN_WALKERS(avx512, Block, kFormat)};
#undef QUORRIN_WALKERS
#undef QUORRIN_DEPTHS

// The table's entry for a level, or null; `masked` takes the masked-store row for AVX2.
template <class Function, size_t kRows>
Function Pick(const Function (&rgb565)[kRows][4][2][3], const Function (&xrgb1555)[kRows][4][2][3],
              SimdLevel level, int tex, int zmode, bool fog, bool blend, PixelFormat format,
              bool masked = false)
{
    if (tex < 1 || tex > 2 || zmode < 0 || zmode > 2 || level == SimdLevel::None ||
        static_cast<int>(level) > static_cast<int>(SupportedSimdLevel()))
        return nullptr;
    const int isa = level != SimdLevel::Avx2 ? 0 : masked && kRows > 2 ? 2 : 1;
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
                                        PixelFormat format, bool wholeRows)
{
#if defined(QUORRIN_RASTER_X86)
    return Pick(kBlocks<PixelFormat::Rgb565>, kBlocks<PixelFormat::Xrgb1555>, level, tex, zmode, fog, blend,
                format, !wholeRows && MaskedBlockStores());
#else
    (void)level, (void)tex, (void)zmode, (void)fog, (void)blend, (void)format, (void)wholeRows;
    return nullptr;
#endif
}

TexturedBlockSetUpFunction SimdTexturedBlockSetUp(SimdLevel level)
{
#if defined(QUORRIN_RASTER_X86)
    return level == SimdLevel::Avx2 && SupportedSimdLevel() == SimdLevel::Avx2 ? avx2::SetUpBlock : nullptr;
#else
    (void)level;
    return nullptr;
#endif
}
}  // namespace detail
}  // namespace platform::gfx::raster
