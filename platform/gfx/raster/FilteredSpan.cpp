/*
 * Chooses at run time among compiled variants of the filtered span loop. The variants come from an
 * included text, which has to supply FilteredLanes in the namespaces sse2 and avx2, and the small
 * integer helpers ahead of it are in scope there. A constexpr table for each pixel format holds
 * pointers to the variants, and SimdFilteredSpan turns the requested state into indices into it.
 * It answers null for any combination without an entry, so a caller has to be ready to draw the
 * span another way.
 */
#include "platform/gfx/raster/FilteredSpan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORRIN_FILTERED_X86 1
#endif

namespace platform::gfx::raster::detail
{
#if defined(QUORRIN_FILTERED_X86)
namespace
{
// All ones in the words of lanes at or past `count`.
inline __m128i Past(int count)
{
    // Lane i compares i + 1 with the count. For a count of 3 the lanes 3 to 7 hold 4 to 8 and come
    // out set; a count of 8 sets none, and 0 sets all.
    return _mm_cmpgt_epi16(_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8),
                           _mm_set1_epi16(static_cast<int16_t>(count)));
}

inline __m128i FloorSse2(__m128 f)
{
    // SSE2 has no floor, so this truncates and then adds the compare mask, which is -1 where
    // truncation went up. -1.25 truncates to -1 and is corrected to -2; 2.75 stays at 2.
    const __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

// Running 16.16 values of eight pixels (start + i x step, wrapping), stepped eight pixels at a time; whole
// parts as 16-bit lanes.
struct Ramp
{
    __m128i low;
    __m128i high;
    __m128i step;

    Ramp(uint32_t start, uint32_t d)
    {
        const __m128i s = _mm_set1_epi32(static_cast<int>(d));
        // Builds start + 0, 1, 2 and 3 steps without a 32-bit multiply: the first mask adds one
        // step to lanes 1 and 3, the second adds two to lanes 2 and 3.
        low = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(start)),
                            _mm_add_epi32(_mm_and_si128(s, _mm_setr_epi32(0, -1, 0, -1)),
                                          _mm_and_si128(_mm_add_epi32(s, s), _mm_setr_epi32(0, 0, -1, -1))));
        high = _mm_add_epi32(low, _mm_slli_epi32(s, 2));
        step = _mm_slli_epi32(s, 3);
    }
    void Step()
    {
        low = _mm_add_epi32(low, step);
        high = _mm_add_epi32(high, step);
    }
    // The arithmetic shift keeps the sign, and a 32-bit value shifted by 16 fits 16 bits, so the
    // saturating pack changes nothing.
    __m128i Whole() const { return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16)); }
};
}  // namespace

#define QUORRIN_LANES_FILE "platform/gfx/raster/FilteredLanes.inc"
#include "platform/gfx/raster/LanesForEachSimd.inc"
#undef QUORRIN_LANES_FILE

namespace
{
// By instruction set, blending and fog, texture mode and depth mode; blending only modulates.
#define QUORRIN_DEPTHS(isa, kTex, kFormat, kFog, kBlend)        \
    {                                                           \
        isa::FilteredLanes<kTex, 0, kFormat, kFog, kBlend>,     \
            isa::FilteredLanes<kTex, 1, kFormat, kFog, kBlend>, \
            isa::FilteredLanes<kTex, 2, kFormat, kFog, kBlend>  \
    }
// The four rows are plain, fog, blend, and blend with fog, in the order of the effects index
// below; change both together.
#define QUORRIN_SPANS(isa, kFormat)                                                                       \
    {                                                                                                     \
        {QUORRIN_DEPTHS(isa, 1, kFormat, false, false), QUORRIN_DEPTHS(isa, 2, kFormat, false, false)},   \
            {QUORRIN_DEPTHS(isa, 1, kFormat, true, false), QUORRIN_DEPTHS(isa, 2, kFormat, true, false)}, \
            {QUORRIN_DEPTHS(isa, 1, kFormat, false, true), {nullptr, nullptr, nullptr}},                  \
        {                                                                                                 \
            QUORRIN_DEPTHS(isa, 1, kFormat, true, true),                                                  \
            {                                                                                             \
                nullptr, nullptr, nullptr                                                                 \
            }                                                                                             \
        }                                                                                                 \
    }
template <PixelFormat kFormat>
constexpr TexturedSpanFunction kSpans[2][4][2][3] = {QUORRIN_SPANS(sse2, kFormat),
                                                     QUORRIN_SPANS(avx2, kFormat)};
#undef QUORRIN_SPANS
#undef QUORRIN_DEPTHS
}  // namespace
#endif

TexturedSpanFunction SimdFilteredSpan(SimdLevel level, int tex, int zmode, bool fog, bool blend,
                                      PixelFormat format)
{
#if defined(QUORRIN_FILTERED_X86)
    // Checked before any indexing, since tex - 1 and zmode go into the table as they are.
    if (tex < 1 || tex > 2 || zmode < 0 || zmode > 2 || level == SimdLevel::None ||
        static_cast<int>(level) > static_cast<int>(SupportedSimdLevel()))
        return nullptr;
    const int isa = level == SimdLevel::Avx2 ? 1 : 0;
    // Blend with fog gives row 3, where tex 2 finds a null entry.
    const int effects = (blend ? 2 : 0) + (fog ? 1 : 0);
    if (format == PixelFormat::Rgb565)
        return kSpans<PixelFormat::Rgb565>[isa][effects][tex - 1][zmode];
    if (format == PixelFormat::Xrgb1555)
        return kSpans<PixelFormat::Xrgb1555>[isa][effects][tex - 1][zmode];
    return nullptr;
#else
    (void)level, (void)tex, (void)zmode, (void)fog, (void)blend, (void)format;
    return nullptr;
#endif
}
}  // namespace platform::gfx::raster::detail
