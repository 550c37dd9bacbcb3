// What every solid triangle goes through before its pixels: the cull area, the range check on positions,
// snapping to the 1/16-pixel grid, the snapped area and box. Each one-triangle form has a four-triangle form
// giving the same values lane by lane, for lists drawn a few triangles at a time.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gfx::raster::detail
{
// Twice the signed area of the screen positions in doubles; positive is clockwise as seen (y grows down).
[[gnu::always_inline]] inline double CullArea(const RasterVertex& a, const RasterVertex& b,
                                              const RasterVertex& c)
{
    double area = 0;
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    area += static_cast<double>(b.x) * c.y - static_cast<double>(c.x) * b.y;
    area += static_cast<double>(c.x) * a.y - static_cast<double>(a.x) * c.y;
    return area;
}
// CullArea of triangles 0..3, whose vertices are v[3i], v[3i + 1], v[3i + 2].
void CullAreas4(const RasterVertex* const* v, double* areas);

// False where a position is NaN or past Rasterizer::kMaxCoordinate: the triangle is not drawn.
[[gnu::always_inline]] inline bool PositionsAreDrawable(const RasterVertex& a, const RasterVertex& b,
                                                        const RasterVertex& c)
{
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(Rasterizer::kMaxCoordinate);
    // Ordered compares: NaN is out of range.
    const __m128 ab = _mm_cmple_ps(_mm_and_ps(_mm_setr_ps(a.x, a.y, b.x, b.y), magnitude), limit);
    const __m128 cc = _mm_cmple_ps(_mm_and_ps(_mm_setr_ps(c.x, c.y, c.x, c.y), magnitude), limit);
    return _mm_movemask_ps(_mm_and_ps(ab, cc)) == 0xF;
#else
    auto drawable = [](const RasterVertex& v)
    { return std::fabs(v.x) <= Rasterizer::kMaxCoordinate && std::fabs(v.y) <= Rasterizer::kMaxCoordinate; };
    return drawable(a) && drawable(b) && drawable(c);
#endif
}

// Halves round away from zero. Without a branch: -0.0 takes -0.5 and truncates to 0 as +0.0 does.
[[gnu::always_inline]] inline int RoundToInt(float f)
{
    return static_cast<int>(f + std::copysign(0.5f, f));
}

struct SnappedTriangle
{
    int xs[3];  // 1/16 pixel
    int ys[3];
    int minX, maxX, minY, maxY;
    int64_t area;  // twice the area in 1/256 pixels; positive is clockwise as seen
};

// Snaps a triangle of drawable positions.
[[gnu::always_inline]] inline void SnapTriangle(const RasterVertex& a, const RasterVertex& b,
                                                const RasterVertex& c, SnappedTriangle& out)
{
    const RasterVertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
    {
        out.xs[i] = RoundToInt(v[i]->x * 16.0f);
        out.ys[i] = RoundToInt(v[i]->y * 16.0f);
    }
    const int* xs = out.xs;
    const int* ys = out.ys;
    out.area = static_cast<int64_t>(xs[1] - xs[0]) * (ys[2] - ys[0]) -
               static_cast<int64_t>(xs[2] - xs[0]) * (ys[1] - ys[0]);
    out.minX = std::min({xs[0], xs[1], xs[2]});
    out.maxX = std::max({xs[0], xs[1], xs[2]});
    out.minY = std::min({ys[0], ys[1], ys[2]});
    out.maxY = std::max({ys[0], ys[1], ys[2]});
}
// PositionsAreDrawable and SnapTriangle of triangles 0..3 (vertices as CullAreas4 takes them): bit i of the
// result is set where triangle i is drawable; out[i] holds its values only then.
unsigned SnapTriangles4(const RasterVertex* const* v, SnappedTriangle* out);
}  // namespace platform::gfx::raster::detail
