#include "platform/gfx/raster/SmallWalk.h"

#include "platform/gfx/raster/Rasterizer.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORRIN_SMALL_X86 1
#endif

namespace platform::gfx::raster::detail
{
#if defined(QUORRIN_SMALL_X86)
namespace
{
// Lanes i = 0..3 and 4..7 of start + i x step, wrapping.
inline void Ramp(uint32_t start, uint32_t step, __m128i& low, __m128i& high)
{
    const __m128i s = _mm_set1_epi32(static_cast<int>(step));
    const __m128i odd = _mm_and_si128(s, _mm_setr_epi32(0, -1, 0, -1));
    const __m128i twice = _mm_and_si128(_mm_add_epi32(s, s), _mm_setr_epi32(0, 0, -1, -1));
    low = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(start)), _mm_add_epi32(odd, twice));
    high = _mm_add_epi32(low, _mm_slli_epi32(s, 2));
}

// Eight 16-bit lanes of start + i x step, wrapping.
inline __m128i Ramp16(uint16_t start, uint16_t step)
{
    return _mm_add_epi16(
        _mm_set1_epi16(static_cast<int16_t>(start)),
        _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(step)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
}

// One row of eight pixels: `reject` is all ones in the lanes not drawn, za and zb hold the depths of
// columns 0..3 and 4..7 (16.16, offset by 2^31 so that a signed shift gives z - 32768), r, g and b the 8.8
// colours. Shared by both instruction sets (the AVX2 walker draws its odd rows with it).
template <int kZMode, PixelFormat kFormat>
[[gnu::always_inline]] inline void SmallRow(uint8_t* target, uint8_t* depth, __m128i reject, __m128i za,
                                            __m128i zb, __m128i r, __m128i g, __m128i b)
{
    if constexpr (kZMode != 0)
    {
        const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        __m128i* zp = reinterpret_cast<__m128i*>(depth);
        const __m128i z = _mm_packs_epi32(_mm_srai_epi32(za, 16), _mm_srai_epi32(zb, 16));
        const __m128i old = _mm_loadu_si128(zp);
        const __m128i stored = _mm_xor_si128(old, bias);
        if constexpr (kZMode == 1)
            reject = _mm_or_si128(reject, _mm_cmpgt_epi16(z, stored));
        else
            reject = _mm_or_si128(reject, _mm_xor_si128(_mm_cmpgt_epi16(stored, z), _mm_set1_epi16(-1)));
        const __m128i fresh = _mm_xor_si128(z, bias);
        _mm_storeu_si128(zp, _mm_or_si128(_mm_and_si128(reject, old), _mm_andnot_si128(reject, fresh)));
    }
    // 8.8 colours straight to the target's fields.
    __m128i packed;
    if constexpr (kFormat == PixelFormat::Rgb565)
        packed = _mm_or_si128(_mm_or_si128(_mm_and_si128(r, _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                                           _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi16(0x07E0))),
                              _mm_srli_epi16(b, 11));
    else
        packed = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(r, 1), _mm_set1_epi16(0x7C00)),
                                           _mm_and_si128(_mm_srli_epi16(g, 6), _mm_set1_epi16(0x03E0))),
                              _mm_srli_epi16(b, 11));
    __m128i* cp = reinterpret_cast<__m128i*>(target);
    const __m128i old = _mm_loadu_si128(cp);
    _mm_storeu_si128(cp, _mm_or_si128(_mm_and_si128(reject, old), _mm_andnot_si128(reject, packed)));
}

// A packed triangle's values and edges as the walks take them, `skip` rows down: every value steps by
// wrapping additions from the first row, so a later row starts where the steps to it lead. Depth's lanes take
// their high words back; the colours' high words stay 0, which the walks do not read.
[[gnu::always_inline]] inline void UnpackLanes(const PackedSmall& p, int skip, __m128i& start, __m128i& dx,
                                               __m128i& dy, __m128i& edges, __m128i& edgeDy)
{
    const __m128i* from = reinterpret_cast<const __m128i*>(&p);
    const __m128i lowStartDx = _mm_load_si128(from);
    const __m128i tail = _mm_load_si128(from + 3);  // depth's high words first
    const __m128i firstWord = _mm_cvtsi32_si128(0xFFFF);
    dx = _mm_unpackhi_epi16(lowStartDx, _mm_and_si128(_mm_slli_si128(tail, 6), _mm_slli_si128(firstWord, 8)));
    dy = _mm_unpacklo_epi16(_mm_load_si128(from + 1), _mm_and_si128(_mm_srli_si128(tail, 4), firstWord));
    start = _mm_unpacklo_epi16(lowStartDx, _mm_and_si128(tail, firstWord));
    edgeDy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.edgeDy));
    edges = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.edge));
    if (skip != 0)
    {
        const __m128i steps = _mm_set1_epi32(skip);
        const __m128i even = _mm_mul_epu32(dy, steps);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(dy, 32), steps);
        start = _mm_add_epi32(start, _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                        _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0))));
        edges = _mm_add_epi16(edges, _mm_mullo_epi16(edgeDy, _mm_set1_epi16(static_cast<int16_t>(skip))));
    }
}

inline bool OwnsRow(const SmallTriangle& t, int row)
{
    return !t.owned || t.owned[(t.firstRow + row) >> Rasterizer::kBandShift];
}

namespace sse2
{
// One row a step.
template <int kZMode, PixelFormat kFormat>
void WalkSmall(const SmallTriangle& t)
{
    const auto u16 = [](int16_t v) { return static_cast<uint16_t>(v); };
    __m128i e0 = Ramp16(u16(t.edge[0]), u16(t.edgeDx[0]));
    __m128i e1 = Ramp16(u16(t.edge[1]), u16(t.edgeDx[1]));
    __m128i e2 = Ramp16(u16(t.edge[2]), u16(t.edgeDx[2]));
    const __m128i e0y = _mm_set1_epi16(t.edgeDy[0]);
    const __m128i e1y = _mm_set1_epi16(t.edgeDy[1]);
    const __m128i e2y = _mm_set1_epi16(t.edgeDy[2]);
    // Columns past the box are outside: a negative word ORed into the edge test.
    const __m128i past = _mm_cmpgt_epi16(_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8),
                                         _mm_set1_epi16(static_cast<int16_t>(t.columns)));
    const auto word = [](uint32_t v) { return static_cast<uint16_t>(v); };
    __m128i za, zb;
    Ramp(t.start[0] ^ 0x80000000u, t.dx[0], za, zb);
    __m128i r = Ramp16(word(t.start[1]), word(t.dx[1]));
    __m128i g = Ramp16(word(t.start[2]), word(t.dx[2]));
    __m128i b = Ramp16(word(t.start[3]), word(t.dx[3]));
    const __m128i zy = _mm_set1_epi32(static_cast<int>(t.dy[0]));
    const __m128i ry = _mm_set1_epi16(static_cast<int16_t>(t.dy[1]));
    const __m128i gy = _mm_set1_epi16(static_cast<int16_t>(t.dy[2]));
    const __m128i by = _mm_set1_epi16(static_cast<int16_t>(t.dy[3]));
    uint8_t* target = t.target;
    uint8_t* depth = t.depth;
    for (int row = 0; row < t.rows; ++row)
    {
        // All ones where a pixel is not drawn.
        const __m128i reject = _mm_srai_epi16(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, past)), 15);
        if (_mm_movemask_epi8(reject) != 0xFFFF && OwnsRow(t, row))
            SmallRow<kZMode, kFormat>(target, depth, reject, za, zb, r, g, b);
        e0 = _mm_add_epi16(e0, e0y);
        e1 = _mm_add_epi16(e1, e1y);
        e2 = _mm_add_epi16(e2, e2y);
        za = _mm_add_epi32(za, zy), zb = _mm_add_epi32(zb, zy);
        r = _mm_add_epi16(r, ry);
        g = _mm_add_epi16(g, gy);
        b = _mm_add_epi16(b, by);
        target += t.targetPitch;
        if constexpr (kZMode != 0)
            depth += t.depthPitch;
    }
}

// Put back together for the walk above.
template <int kZMode, PixelFormat kFormat>
void WalkPacked(const PackedSmall& p, int skip, int rows, uint8_t* target, long targetPitch, uint8_t* depth,
                long depthPitch)
{
    SmallTriangle t;
    __m128i start, dx, dy, edges, edgeDy;
    UnpackLanes(p, skip, start, dx, dy, edges, edgeDy);
    _mm_store_si128(reinterpret_cast<__m128i*>(t.start), start);
    _mm_store_si128(reinterpret_cast<__m128i*>(t.dx), dx);
    _mm_store_si128(reinterpret_cast<__m128i*>(t.dy), dy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.edge), edges);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t.edgeDy), edgeDy);
    t.target = target;
    t.targetPitch = targetPitch;
    t.depth = depth;
    t.depthPitch = depthPitch;
    t.owned = nullptr;
    t.firstRow = 0;
    t.columns = p.columns;
    t.rows = rows;
    WalkSmall<kZMode, kFormat>(t);
}

// Depth, then red, green and blue: each plane as the row walk makes it (PlaneFrame::Plane, then the
// colour bias), then converted as ToFixed and ToFixed8 convert within their limits.
bool SetUpSmall(SmallTriangle& t, const SmallPlanes& p)
{
    // Two attributes a register: lane by lane the same IEEE operations in the same order.
    alignas(16) double start[4];
    alignas(16) double gx[4];
    alignas(16) double gy[4];
    const __m128d inverse = _mm_set1_pd(p.inverseArea);
    const __m128d magnitude = _mm_set1_pd(-0.0);
    __m128d within = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (int i = 0; i < 4; i += 2)
    {
        const __m128d v0 = _mm_loadu_pd(p.values[0] + i);
        const __m128d d1 = _mm_sub_pd(_mm_loadu_pd(p.values[1] + i), v0);
        const __m128d d2 = _mm_sub_pd(_mm_loadu_pd(p.values[2] + i), v0);
        const __m128d x = _mm_mul_pd(
            _mm_sub_pd(_mm_mul_pd(d1, _mm_set1_pd(p.ey2)), _mm_mul_pd(d2, _mm_set1_pd(p.ey1))), inverse);
        const __m128d y = _mm_mul_pd(
            _mm_sub_pd(_mm_mul_pd(d2, _mm_set1_pd(p.ex1)), _mm_mul_pd(d1, _mm_set1_pd(p.ex2))), inverse);
        const __m128d bias = i == 0 ? _mm_setr_pd(0.0, kSmallColorBias) : _mm_set1_pd(kSmallColorBias);
        const __m128d value = _mm_add_pd(
            _mm_add_pd(_mm_add_pd(v0, _mm_mul_pd(x, _mm_set1_pd(p.ox))), _mm_mul_pd(y, _mm_set1_pd(p.oy))),
            bias);
        // Ordered compares: NaN is out of range.
        within =
            _mm_and_pd(within, _mm_cmplt_pd(_mm_andnot_pd(magnitude, x), _mm_set1_pd(kSmallGradientLimit)));
        within =
            _mm_and_pd(within, _mm_cmplt_pd(_mm_andnot_pd(magnitude, y), _mm_set1_pd(kSmallGradientLimit)));
        within =
            _mm_and_pd(within, _mm_cmplt_pd(_mm_andnot_pd(magnitude, value), _mm_set1_pd(kSmallValueLimit)));
        _mm_store_pd(start + i, value);
        _mm_store_pd(gx + i, x);
        _mm_store_pd(gy + i, y);
    }
    if (_mm_movemask_pd(within) != 3)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        const double scale = i == 0 ? 65536.0 : 256.0;
        t.start[i] = static_cast<uint32_t>(static_cast<int64_t>(start[i] * scale));
        t.dx[i] = static_cast<uint32_t>(static_cast<int64_t>(gx[i] * scale));
        t.dy[i] = static_cast<uint32_t>(static_cast<int64_t>(gy[i] * scale));
    }
    return true;
}
}  // namespace sse2
}  // namespace

// Clang takes the target from an attribute on every function instead of GCC's pragma. No "fma": nothing
// here may be contracted (the walkers are integer-only, but keep it so).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace
{
namespace avx2
{
// Two rows at once: 16-bit lanes 0..7 are a row's eight columns, 8..15 the next row's. Depth takes two
// registers of 32-bit lanes, the first holding columns 0..3 of both rows, the second columns 4..7, so that
// packing them gives the 16-bit lanes in order. Every lane holds the value the SSE2 walker holds for that
// pixel: the same start + column x dx + row x dy, wrapping. A ramp's start and steps are the words at byte
// kAt of start and dy and at kAt + kDxAt of dx.
template <int kAt, int kDxAt = 0>
[[gnu::always_inline]] inline __m256i Ramp16x2(__m128i start, __m128i dx, __m128i dy)
{
    const __m256i column = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i second = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_add_epi16(
        _mm256_add_epi16(
            _mm256_broadcastw_epi16(_mm_srli_si128(start, kAt)),
            _mm256_mullo_epi16(_mm256_broadcastw_epi16(_mm_srli_si128(dx, kAt + kDxAt)), column)),
        _mm256_and_si256(_mm256_broadcastw_epi16(_mm_srli_si128(dy, kAt)), second));
}

inline __m256i Join(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

inline __m256i Load2(const uint8_t* p, long pitch)
{
    return Join(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pitch)));
}

inline void Store2(uint8_t* p, long pitch, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + pitch), _mm256_extracti128_si256(v, 1));
}

template <int kZMode, PixelFormat kFormat>
[[gnu::always_inline]] inline void Rows(uint8_t* target, long targetPitch, uint8_t* depth, long depthPitch,
                                        __m256i reject, __m256i za, __m256i zb, __m256i r, __m256i g,
                                        __m256i b)
{
    if constexpr (kZMode != 0)
    {
        const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
        const __m256i z = _mm256_packs_epi32(_mm256_srai_epi32(za, 16), _mm256_srai_epi32(zb, 16));
        const __m256i old = Load2(depth, depthPitch);
        const __m256i stored = _mm256_xor_si256(old, bias);
        if constexpr (kZMode == 1)
            reject = _mm256_or_si256(reject, _mm256_cmpgt_epi16(z, stored));
        else
            reject = _mm256_or_si256(reject,
                                     _mm256_xor_si256(_mm256_cmpgt_epi16(stored, z), _mm256_set1_epi16(-1)));
        const __m256i fresh = _mm256_xor_si256(z, bias);
        Store2(depth, depthPitch, _mm256_blendv_epi8(fresh, old, reject));
    }
    __m256i packed;
    if constexpr (kFormat == PixelFormat::Rgb565)
        packed = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(r, _mm256_set1_epi16(static_cast<int16_t>(0xF800))),
                            _mm256_and_si256(_mm256_srli_epi16(g, 5), _mm256_set1_epi16(0x07E0))),
            _mm256_srli_epi16(b, 11));
    else
        packed = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(r, 1), _mm256_set1_epi16(0x7C00)),
                            _mm256_and_si256(_mm256_srli_epi16(g, 6), _mm256_set1_epi16(0x03E0))),
            _mm256_srli_epi16(b, 11));
    const __m256i old = Load2(target, targetPitch);
    Store2(target, targetPitch, _mm256_blendv_epi8(packed, old, reject));
}

// Two rows a step. start, dx and dy hold depth and the colours in 32-bit lanes, `edges` the edges and their
// column steps in words 0..3 and 4..7, edgeDy their row steps; `banded`, if not null, is the triangle whose
// owned rows are drawn.
template <int kZMode, PixelFormat kFormat>
[[gnu::always_inline]] inline void Walk(__m128i start, __m128i dx, __m128i dy, __m128i edges, __m128i edgeDy,
                                        int columns, uint8_t* target, long targetPitch, uint8_t* depth,
                                        long depthPitch, int rows, const SmallTriangle* banded)
{
    __m256i e0 = Ramp16x2<0, 8>(edges, edges, edgeDy);
    __m256i e1 = Ramp16x2<2, 8>(edges, edges, edgeDy);
    __m256i e2 = Ramp16x2<4, 8>(edges, edges, edgeDy);
    const __m128i edgeDy2 = _mm_add_epi16(edgeDy, edgeDy);
    const __m256i e0y = _mm256_broadcastw_epi16(edgeDy2);
    const __m256i e1y = _mm256_broadcastw_epi16(_mm_srli_si128(edgeDy2, 2));
    const __m256i e2y = _mm256_broadcastw_epi16(_mm_srli_si128(edgeDy2, 4));
    const __m256i past = _mm256_cmpgt_epi16(_mm256_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8),
                                            _mm256_set1_epi16(static_cast<int16_t>(columns)));
    const __m256i zDx = _mm256_broadcastd_epi32(dx);
    const __m256i zDy = _mm256_broadcastd_epi32(dy);
    const __m256i zx = _mm256_mullo_epi32(zDx, _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
    const __m256i zSecond = _mm256_and_si256(zDy, _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1));
    __m256i za = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_broadcastd_epi32(_mm_xor_si128(start, _mm_cvtsi32_si128(INT32_MIN))), zx),
        zSecond);
    __m256i zb = _mm256_add_epi32(za, _mm256_slli_epi32(zDx, 2));
    __m256i r = Ramp16x2<4>(start, dx, dy);
    __m256i g = Ramp16x2<8>(start, dx, dy);
    __m256i b = Ramp16x2<12>(start, dx, dy);
    const __m256i zy = _mm256_add_epi32(zDy, zDy);
    const __m256i ry = _mm256_broadcastw_epi16(_mm_slli_epi16(_mm_srli_si128(dy, 4), 1));
    const __m256i gy = _mm256_broadcastw_epi16(_mm_slli_epi16(_mm_srli_si128(dy, 8), 1));
    const __m256i by = _mm256_broadcastw_epi16(_mm_slli_epi16(_mm_srli_si128(dy, 12), 1));
    if constexpr (kZMode == 0)
        depthPitch = 0;  // no depth buffer to step through
    int row = 0;
    for (; row + 2 <= rows; row += 2)
    {
        const __m256i reject =
            _mm256_srai_epi16(_mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, past)), 15);
        if (_mm256_movemask_epi8(reject) != -1)
        {
            const bool first = !banded || OwnsRow(*banded, row);
            const bool second = !banded || OwnsRow(*banded, row + 1);
            if (first && second)
            {
                Rows<kZMode, kFormat>(target, targetPitch, depth, depthPitch, reject, za, zb, r, g, b);
            }
            else if (first)
            {
                SmallRow<kZMode, kFormat>(target, depth, _mm256_castsi256_si128(reject),
                                          _mm256_castsi256_si128(za), _mm256_castsi256_si128(zb),
                                          _mm256_castsi256_si128(r), _mm256_castsi256_si128(g),
                                          _mm256_castsi256_si128(b));
            }
            else if (second)
            {
                SmallRow<kZMode, kFormat>(target + targetPitch, depth + depthPitch,
                                          _mm256_extracti128_si256(reject, 1),
                                          _mm256_extracti128_si256(za, 1), _mm256_extracti128_si256(zb, 1),
                                          _mm256_extracti128_si256(r, 1), _mm256_extracti128_si256(g, 1),
                                          _mm256_extracti128_si256(b, 1));
            }
        }
        e0 = _mm256_add_epi16(e0, e0y);
        e1 = _mm256_add_epi16(e1, e1y);
        e2 = _mm256_add_epi16(e2, e2y);
        za = _mm256_add_epi32(za, zy), zb = _mm256_add_epi32(zb, zy);
        r = _mm256_add_epi16(r, ry);
        g = _mm256_add_epi16(g, gy);
        b = _mm256_add_epi16(b, by);
        target += 2 * targetPitch;
        depth += 2 * depthPitch;
    }
    if (row < rows)
    {
        // The last of an odd count: the first row's lanes, alone (the row after it may not exist).
        const __m128i reject = _mm_srai_epi16(
            _mm_or_si128(_mm_or_si128(_mm256_castsi256_si128(e0), _mm256_castsi256_si128(e1)),
                         _mm_or_si128(_mm256_castsi256_si128(e2), _mm256_castsi256_si128(past))),
            15);
        if (_mm_movemask_epi8(reject) != 0xFFFF && (!banded || OwnsRow(*banded, row)))
            SmallRow<kZMode, kFormat>(target, depth, reject, _mm256_castsi256_si128(za),
                                      _mm256_castsi256_si128(zb), _mm256_castsi256_si128(r),
                                      _mm256_castsi256_si128(g), _mm256_castsi256_si128(b));
    }
}

template <int kZMode, PixelFormat kFormat>
void WalkSmall(const SmallTriangle& t)
{
    Walk<kZMode, kFormat>(_mm_load_si128(reinterpret_cast<const __m128i*>(t.start)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(t.dx)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(t.dy)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.edge)),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.edgeDy)), t.columns, t.target,
                          t.targetPitch, t.depth, t.depthPitch, t.rows, t.owned ? &t : nullptr);
}

// Straight from the record: nothing is stored for the walk to load again.
template <int kZMode, PixelFormat kFormat>
void WalkPacked(const PackedSmall& p, int skip, int rows, uint8_t* target, long targetPitch, uint8_t* depth,
                long depthPitch)
{
    __m128i start, dx, dy, edges, edgeDy;
    UnpackLanes(p, skip, start, dx, dy, edges, edgeDy);
    Walk<kZMode, kFormat>(start, dx, dy, edges, edgeDy, p.columns, target, targetPitch, depth, depthPitch,
                          rows, nullptr);
}

// int64_t(x) mod 2^32 for whole-valued x below 2^51 in magnitude, as four 32-bit lanes: x + 1.5 x 2^52 is
// exact (its unit in the last place is 1) and a multiple of 2^32 away from x, so its low word is the answer.
inline __m128i Wrap32(__m256d whole)
{
    const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(0x1.8p52)));
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(bits, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// The SSE2 set-up with depth, red, green and blue in the four lanes of one register: lane by lane the same
// IEEE operations in the same order (no fused multiply-add: "fma" is never a target here), so the same
// values, and the same conversions (truncation, then the low 32 bits).
bool SetUpSmall(SmallTriangle& t, const SmallPlanes& p)
{
    const __m256d v0 = _mm256_loadu_pd(p.values[0]);
    const __m256d d1 = _mm256_sub_pd(_mm256_loadu_pd(p.values[1]), v0);
    const __m256d d2 = _mm256_sub_pd(_mm256_loadu_pd(p.values[2]), v0);
    const __m256d inverse = _mm256_set1_pd(p.inverseArea);
    const __m256d gx = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_mul_pd(d1, _mm256_set1_pd(p.ey2)), _mm256_mul_pd(d2, _mm256_set1_pd(p.ey1))),
        inverse);
    const __m256d gy = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_mul_pd(d2, _mm256_set1_pd(p.ex1)), _mm256_mul_pd(d1, _mm256_set1_pd(p.ex2))),
        inverse);
    const __m256d start =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(v0, _mm256_mul_pd(gx, _mm256_set1_pd(p.ox))),
                                    _mm256_mul_pd(gy, _mm256_set1_pd(p.oy))),
                      _mm256_setr_pd(0.0, kSmallColorBias, kSmallColorBias, kSmallColorBias));
    const __m256d magnitude = _mm256_set1_pd(-0.0);
    const __m256d gradientLimit = _mm256_set1_pd(kSmallGradientLimit);
    // Ordered compares: NaN is out of range, as with the scalar compares.
    const __m256d within = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(magnitude, gx), gradientLimit, _CMP_LT_OQ),
                      _mm256_cmp_pd(_mm256_andnot_pd(magnitude, gy), gradientLimit, _CMP_LT_OQ)),
        _mm256_cmp_pd(_mm256_andnot_pd(magnitude, start), _mm256_set1_pd(kSmallValueLimit), _CMP_LT_OQ));
    if (_mm256_movemask_pd(within) != 0xF)
        return false;
    const __m256d scale = _mm256_setr_pd(65536.0, 256.0, 256.0, 256.0);
    constexpr int kTruncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const auto fixed = [&scale](__m256d v)
    { return Wrap32(_mm256_round_pd(_mm256_mul_pd(v, scale), kTruncate)); };
    _mm_store_si128(reinterpret_cast<__m128i*>(t.start), fixed(start));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.dx), fixed(gx));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.dy), fixed(gy));
    return true;
}
}  // namespace avx2
}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace
{
template <PixelFormat kFormat>
constexpr SmallWalkFunction kWalks[2][3] = {
    {sse2::WalkSmall<0, kFormat>, sse2::WalkSmall<1, kFormat>, sse2::WalkSmall<2, kFormat>},
    {avx2::WalkSmall<0, kFormat>, avx2::WalkSmall<1, kFormat>, avx2::WalkSmall<2, kFormat>},
};
template <PixelFormat kFormat>
constexpr PackedWalkFunction kPackedWalks[2][3] = {
    {sse2::WalkPacked<0, kFormat>, sse2::WalkPacked<1, kFormat>, sse2::WalkPacked<2, kFormat>},
    {avx2::WalkPacked<0, kFormat>, avx2::WalkPacked<1, kFormat>, avx2::WalkPacked<2, kFormat>},
};
constexpr SmallSetUpFunction kSetUps[2] = {sse2::SetUpSmall, avx2::SetUpSmall};
}  // namespace
#endif

SmallFunctions SimdSmallFunctions(SimdLevel level, int zmode, PixelFormat format)
{
#if defined(QUORRIN_SMALL_X86)
    if (level == SimdLevel::None || zmode < 0 || zmode > 2)
        return {};
    const int isa = level == SimdLevel::Avx2 && SupportedSimdLevel() == SimdLevel::Avx2 ? 1 : 0;
    if (format == PixelFormat::Rgb565)
        return {kSetUps[isa], kWalks<PixelFormat::Rgb565>[isa][zmode],
                kPackedWalks<PixelFormat::Rgb565>[isa][zmode]};
    if (format == PixelFormat::Xrgb1555)
        return {kSetUps[isa], kWalks<PixelFormat::Xrgb1555>[isa][zmode],
                kPackedWalks<PixelFormat::Xrgb1555>[isa][zmode]};
    return {};
#else
    (void)level, (void)zmode, (void)format;
    return {};
#endif
}
}  // namespace platform::gfx::raster::detail
