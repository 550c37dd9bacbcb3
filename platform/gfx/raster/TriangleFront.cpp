/*
 * Takes triangles four at a time and produces their signed areas from the raw float positions, or
 * their grid-snapped corners, bounds and integer areas. With SSE2 the vertices are turned into one
 * lane a triangle, worked on in parallel and turned back into one record a triangle; otherwise the
 * same entry points loop over the one-triangle helpers. Both entry points take twelve vertex
 * pointers, three in a row for each triangle, and keep no state between calls.
 */
#include "platform/gfx/raster/TriangleFront.h"

#include "platform/gfx/raster/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gfx::raster::detail
{
#if defined(__SSE2__)
namespace
{
// x and y of vertex `slot` of triangles 0..3, a lane a triangle.
[[gnu::always_inline]] inline void Gather(const RasterVertex* const* v, int slot, __m128& x, __m128& y)
{
    double p[4];
    // Needs x and y to be adjacent floats: the eight bytes are only carried in a double, never
    // used as one.
    for (int k = 0; k < 4; ++k)
        std::memcpy(&p[k], &v[3 * k + slot]->x, sizeof(double));  // x and y side by side
    const __m128 p01 = _mm_castpd_ps(_mm_setr_pd(p[0], p[1]));
    const __m128 p23 = _mm_castpd_ps(_mm_setr_pd(p[2], p[3]));
    // p01 holds x0 y0 x1 y1 and p23 holds x2 y2 x3 y3, so the even floats give the four x and the
    // odd ones the four y.
    x = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    y = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
}

// a x b - c x d in doubles for lanes 0, 1 (low) or 2, 3 (high) of float lanes.
[[gnu::always_inline]] inline __m128d CrossTerm(__m128 a, __m128 b, __m128 c, __m128 d, bool high)
{
    // Widening comes before the multiply, so each product of two floats is exact in a double and
    // only the subtraction can round.
    auto half = [high](__m128 f) { return _mm_cvtps_pd(high ? _mm_movehl_ps(f, f) : f); };
    return _mm_sub_pd(_mm_mul_pd(half(a), half(b)), _mm_mul_pd(half(c), half(d)));
}

// Rounds to 1/16 pixel with halves away from zero: 0.5 takes the value's sign before the
// truncation, so -0.09375 scales to -1.5, becomes -2.0 and gives -2. NaN and values too large for
// an int come out as 0x80000000, so the caller has to check the range itself.
[[gnu::always_inline]] inline __m128i Snap(__m128 f)
{
    const __m128 scaled = _mm_mul_ps(f, _mm_set1_ps(16.0f));
    const __m128 half = _mm_or_ps(_mm_and_ps(scaled, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_add_ps(scaled, half));
}

// SSE2 has no signed 32-bit minimum, so a compare mask selects the lanes.
[[gnu::always_inline]] inline __m128i Min(__m128i a, __m128i b)
{
    const __m128i less = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}

[[gnu::always_inline]] inline __m128i Max(__m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// Products of 32-bit lanes 0, 1 (low) or 2, 3 (high) in doubles: exact below 2^53.
[[gnu::always_inline]] inline __m128d Product(__m128i a, __m128i b, bool high)
{
    auto half = [high](__m128i i) { return _mm_cvtepi32_pd(high ? _mm_unpackhi_epi64(i, i) : i); };
    return _mm_mul_pd(half(a), half(b));
}

// Writes lane k of a, b, c, d as four ints at `offset` bytes into out[k] (only `bytes` of them).
[[gnu::always_inline]] inline void StoreLanes(__m128i a, __m128i b, __m128i c, __m128i d,
                                              SnappedTriangle* out, size_t offset, size_t bytes)
{
    // A 4x4 transpose: lane k of the four inputs becomes rows[k], which goes to triangle k.
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
    const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
    alignas(16) int rows[4][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows[0]), _mm_unpacklo_epi64(ab0, cd0));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows[1]), _mm_unpackhi_epi64(ab0, cd0));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows[2]), _mm_unpacklo_epi64(ab1, cd1));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows[3]), _mm_unpackhi_epi64(ab1, cd1));
    for (int k = 0; k < 4; ++k)
        std::memcpy(reinterpret_cast<unsigned char*>(&out[k]) + offset, rows[k], bytes);
}
}  // namespace

// Writes the doubled signed area of triangle k to areas[k], two triangles a pass; corners (0,0),
// (1,0), (0,1) give 0 + 1 + 0 = 1. `areas` needs no special alignment.
void CullAreas4(const RasterVertex* const* v, double* areas)
{
    __m128 ax, ay, bx, by, cx, cy;
    Gather(v, 0, ax, ay);
    Gather(v, 1, bx, by);
    Gather(v, 2, cx, cy);
    for (int high = 0; high < 2; ++high)
    {
        // The one-triangle sum, term by term: the same doubles in the same order.
        __m128d area = _mm_add_pd(_mm_setzero_pd(), CrossTerm(ax, by, bx, ay, high));
        area = _mm_add_pd(area, CrossTerm(bx, cy, cx, by, high));
        area = _mm_add_pd(area, CrossTerm(cx, ay, ax, cy, high));
        _mm_storeu_pd(areas + 2 * high, area);
    }
}

// SnapTriangles4 writes across member boundaries, so these offsets must hold if the struct
// changes.
static_assert(offsetof(SnappedTriangle, ys) == 12 && offsetof(SnappedTriangle, minX) == 24 &&
              offsetof(SnappedTriangle, minY) == 32 && offsetof(SnappedTriangle, area) == 40);

// Bit k of the result is set where triangle k is drawable. The other triangles' records are still
// written here, with meaningless values, so read out[k] only where its bit is set.
unsigned SnapTriangles4(const RasterVertex* const* v, SnappedTriangle* out)
{
    __m128 fx[3], fy[3];
    for (int slot = 0; slot < 3; ++slot)
        Gather(v, slot, fx[slot], fy[slot]);
    // As PositionsAreDrawable: ordered compares, so NaN is out of range.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(Rasterizer::kMaxCoordinate);
    __m128 drawable = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128i xs[3], ys[3];
    for (int slot = 0; slot < 3; ++slot)
    {
        drawable = _mm_and_ps(drawable, _mm_cmple_ps(_mm_and_ps(fx[slot], magnitude), limit));
        drawable = _mm_and_ps(drawable, _mm_cmple_ps(_mm_and_ps(fy[slot], magnitude), limit));
        xs[slot] = Snap(fx[slot]);
        ys[slot] = Snap(fy[slot]);
    }
    const __m128i minX = Min(Min(xs[0], xs[1]), xs[2]), maxX = Max(Max(xs[0], xs[1]), xs[2]);
    const __m128i minY = Min(Min(ys[0], ys[1]), ys[2]), maxY = Max(Max(ys[0], ys[1]), ys[2]);
    StoreLanes(xs[0], xs[1], xs[2], ys[0], out, offsetof(SnappedTriangle, xs), 16);
    StoreLanes(ys[1], ys[2], minX, maxX, out, offsetof(SnappedTriangle, ys) + 4, 16);
    // Only eight bytes, since a full sixteen would run on into the area at offset 40.
    StoreLanes(minY, maxY, minY, maxY, out, offsetof(SnappedTriangle, minY), 8);
    // Drawable positions snap within 2^24, so the differences fit 32 bits and the products doubles.
    const __m128i dx1 = _mm_sub_epi32(xs[1], xs[0]), dy1 = _mm_sub_epi32(ys[1], ys[0]);
    const __m128i dx2 = _mm_sub_epi32(xs[2], xs[0]), dy2 = _mm_sub_epi32(ys[2], ys[0]);
    for (int high = 0; high < 2; ++high)
    {
        // Doubled area in 1/256 square pixels: snapped corners (0,0), (16,0), (0,16) give 16 x 16
        // - 0 x 0 = 256.
        const __m128d area = _mm_sub_pd(Product(dx1, dy2, high), Product(dx2, dy1, high));
        out[2 * high].area = _mm_cvttsd_si64(area);
        out[2 * high + 1].area = _mm_cvttsd_si64(_mm_unpackhi_pd(area, area));
    }
    return static_cast<unsigned>(_mm_movemask_ps(drawable));
}
#else
void CullAreas4(const RasterVertex* const* v, double* areas)
{
    for (int k = 0; k < 4; ++k)
        areas[k] = CullArea(*v[3 * k], *v[3 * k + 1], *v[3 * k + 2]);
}

unsigned SnapTriangles4(const RasterVertex* const* v, SnappedTriangle* out)
{
    unsigned drawable = 0;
    for (int k = 0; k < 4; ++k)
    {
        const RasterVertex &a = *v[3 * k], &b = *v[3 * k + 1], &c = *v[3 * k + 2];
        // A refused triangle leaves its out[k] untouched and its bit clear.
        if (!PositionsAreDrawable(a, b, c))
            continue;
        drawable |= 1u << k;
        SnapTriangle(a, b, c, out[k]);
    }
    return drawable;
}
#endif
}  // namespace platform::gfx::raster::detail
