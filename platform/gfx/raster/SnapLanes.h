// Four screen positions snapped to the 1/16-pixel grid in SSE2 lanes, lane by lane as Rasterizer::Prepare
// snaps one: shared by Prepare4 and the geometry pipeline, which has its positions in lanes already.
#pragma once

#include "platform/gfx/raster/Rasterizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace platform::gfx::raster::detail
{
struct SnappedLanes
{
    __m128i x;        // 0 where not drawable
    __m128i y;
    __m128i refused;  // Rasterizer::kNotDrawable where out of range or not finite
};

[[gnu::always_inline]] inline SnappedLanes SnapLanes(__m128 x, __m128 y)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(Rasterizer::kMaxCoordinate);
    // Ordered compares: NaN is out of range.
    const __m128 drawable = _mm_and_ps(_mm_cmple_ps(_mm_and_ps(x, magnitude), limit),
                                       _mm_cmple_ps(_mm_and_ps(y, magnitude), limit));
    // RoundToInt: halves away from zero, -0 to 0.
    const auto snap = [&](__m128 f)
    {
        const __m128 scaled = _mm_mul_ps(f, _mm_set1_ps(16.0f));
        const __m128 half = _mm_or_ps(_mm_andnot_ps(magnitude, scaled), _mm_set1_ps(0.5f));
        return _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(scaled, half)), _mm_castps_si128(drawable));
    };
    return {snap(x), snap(y),
            _mm_andnot_si128(_mm_castps_si128(drawable), _mm_set1_epi32(Rasterizer::kNotDrawable))};
}
}  // namespace platform::gfx::raster::detail
#endif
