// Edge functions of a small triangle's box, for the untextured walks and the textured blocks alike.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace platform::gfx::raster::detail
{
// Edge functions at the centre of a box's first pixel, on the 1/16 grid, wound so that the inside is
// positive; an edge that does not own its pixel centres (right or bottom) is moved in by one so that a sign
// test decides. Whole pixels step them by multiples of 16, so they are kept in pixel steps:
// e + 16 f >= 0 exactly where f + floor(e / 16) >= 0. A box drawn this small has its vertex spreads within
// kSmallWidth and kSmallHeight and its first pixel centre within the vertices' spread (plus a pixel), so the
// differences fit 16-bit lanes, the products are made exactly by pmaddwd and the functions stay within 16
// bits over the box. `Box` holds edge, edgeDx and edgeDy, four words each, one after another.
// `x` and `y` hold the vertices' positions in lanes 0, 1, 2 and the first again in lane 3.
template <class Box>
[[gnu::always_inline]] inline void SmallEdgeLanes(__m128i x, __m128i y, int64_t area, int originX, int rowTop,
                                                  Box& t)
{
    // Lane e holds edge e's start vertex, the lane from next its end. Wound the other way (a negative
    // area), an edge runs from its end to its start: its steps are negated, and so is its function, which
    // is the same as the forward edge's from the other end.
    const __m128i backward = _mm_set1_epi32(area > 0 ? 0 : -1);
    const auto wound = [backward](__m128i v) { return _mm_sub_epi32(_mm_xor_si128(v, backward), backward); };
    const __m128i dx = wound(_mm_sub_epi32(_mm_shuffle_epi32(x, _MM_SHUFFLE(0, 0, 2, 1)), x));
    const __m128i dy = wound(_mm_sub_epi32(_mm_shuffle_epi32(y, _MM_SHUFFLE(0, 0, 2, 1)), y));
    const __m128i ax = _mm_sub_epi32(_mm_set1_epi32(16 * originX + 8), x);
    const __m128i ay = _mm_sub_epi32(_mm_set1_epi32(16 * rowTop + 8), y);
    const __m128i negativeDy = _mm_sub_epi32(_mm_setzero_si128(), dy);
    const __m128i dxDy = _mm_packs_epi32(dx, negativeDy);  // dx in words 0..3, -dy in 4..7
    // dx (oy - y) - dy (ox - x) in 32-bit lanes, from the forward edge's start.
    const __m128i pairs = _mm_unpacklo_epi16(dxDy, _mm_unpackhi_epi64(dxDy, dxDy));
    const __m128i offsets = _mm_unpacklo_epi16(_mm_packs_epi32(ay, ay), _mm_packs_epi32(ax, ax));
    const __m128i products = _mm_madd_epi16(pairs, offsets);
    // All ones (minus one) on the edges that do not own their pixel centres: not left or top.
    const __m128i zero = _mm_setzero_si128();
    const __m128i flatBottom = _mm_andnot_si128(_mm_cmpgt_epi32(dx, zero), _mm_cmpeq_epi32(dy, zero));
    const __m128i notOwned = _mm_or_si128(_mm_cmpgt_epi32(dy, zero), flatBottom);
    const __m128i origin = _mm_srai_epi32(_mm_add_epi32(products, notOwned), 4);
    // Straight to the triangle: edge and edgeDx from one register, edgeDy from the low half of another.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.edge), _mm_packs_epi32(origin, negativeDy));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t.edgeDy), dxDy);
}

template <class Box>
[[gnu::always_inline]] inline void SmallEdgeFunctions(const int* xs, const int* ys, int64_t area, int originX,
                                                      int rowTop, Box& t)
{
    SmallEdgeLanes(_mm_setr_epi32(xs[0], xs[1], xs[2], xs[0]), _mm_setr_epi32(ys[0], ys[1], ys[2], ys[0]), area,
                   originX, rowTop, t);
}
}  // namespace platform::gfx::raster::detail
#endif
