/*
 * Carries vertices from a caller's arrays to the rasterizer. Lit vertices are transformed by the
 * combined matrix, given an outcode and, unless a clip plane cuts them off, projected and
 * prepared; vertices that come in screen coordinates enter at that last stage. The results sit in
 * parallel scratch arrays under one shared slot number, and assembly reads them back by primitive
 * type to drop, cull, clip or hand on each primitive. The combined matrices must be up to date,
 * and the guard derived from the current viewport, before outcodes are made. The SIMD forms repeat
 * the scalar arithmetic lane by lane.
 */
#include "platform/gfx/raster/GeometryPipeline.h"

#include "platform/gfx/raster/BandPool.h"
#include "platform/gfx/raster/SnapLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform::gfx::raster
{
namespace
{
// Outcode bits, one for each side a vertex lies beyond. The first six stand in the order of the
// planes in PlaneDistance, because the clip loops test plane n with 1u << n; the two orders have
// to change together.
enum : uint32_t
{
    kNear = 1u << 0,
    kFar = 1u << 1,
    kGuardLeft = 1u << 2,
    kGuardRight = 1u << 3,
    kGuardBottom = 1u << 4,
    kGuardTop = 1u << 5,
    // The six low bits. A vertex with none of them set and without kInvalid has a filled screen
    // slot, and this pair of tests recurs wherever mScreen is about to be read.
    kClipPlanes = 0x3F,
    // Outside the viewport: enough to drop a primitive, never clipped against.
    kViewLeft = 1u << 6,
    kViewRight = 1u << 7,
    kViewBottom = 1u << 8,
    kViewTop = 1u << 9,
    // Stands alone in a code, in place of the side bits. One vertex carrying it drops the whole
    // primitive.
    kInvalid = 1u << 10,
};
constexpr int kPlaneCount = 6;
// Cutting a convex polygon with a plane adds at most one corner, so a triangle cut by six planes
// has at most 3 + 6 = 9. The clip buffers are sized by this, and a further plane has to be counted
// in kPlaneCount.
constexpr int kMaxPolygon = 3 + kPlaneCount;
// Screen coordinates kept within this many pixels of the origin.
constexpr float kGuardPixels = Rasterizer::kMaxCoordinate / 2;

using ClipVertex = GeometryPipeline::ClipVertex;

// Mixes the four bytes separately, so the order of the channels does not matter. A byte going from
// 16 to 32 at t = 0.25 becomes 20.
uint32_t LerpColor(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        // Rounded to nearest and held to one byte, since a value outside 0 to 255 would spill into
        // the neighbouring channels when shifted into place.
        const int c = std::clamp(static_cast<int>(std::lround(ca + (cb - ca) * t)), 0, 255);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

// Mixes every attribute linearly in clip space, before the division by w, because that is where
// attributes run linearly along an edge. t = 0 gives a and t = 1 gives b, up to rounding.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t)
{
    ClipVertex out;
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.z = a.z + (b.z - a.z) * t;
    out.w = a.w + (b.w - a.w) * t;
    out.diffuse = LerpColor(a.diffuse, b.diffuse, t);
    out.specular = LerpColor(a.specular, b.specular, t);
    out.u = a.u + (b.u - a.u) * t;
    out.v = a.v + (b.v - a.v) * t;
    out.fog = a.fog + (b.fog - a.fog) * t;
    // The clip loops measure a made vertex against each plane by distance and do not read its
    // code.
    out.outcode = 0;
    return out;
}

// Triangles a draw counts for the statistics, before any is culled or clipped. Seven vertices make
// two triangles in a list and five in a strip; a strip of one vertex is held at 0 instead of going
// to -1. Points and lines count none.
int TriangleCount(PrimitiveType type, int count)
{
    switch (type)
    {
        case PrimitiveType::TriangleList:
            return count / 3;
        case PrimitiveType::TriangleStrip:
        case PrimitiveType::TriangleFan:
            return std::max(count - 2, 0);
        default:
            return 0;
    }
}
}  // namespace

// The setters only mark the products as stale. UpdateMatrices multiplies once for however many of
// them were called since the last draw.
void GeometryPipeline::SetWorld(const Matrix4& m)
{
    mWorld = m;
    mbMatricesDirty = true;
}

void GeometryPipeline::SetView(const Matrix4& m)
{
    mView = m;
    mbMatricesDirty = true;
}

void GeometryPipeline::SetProjection(const Matrix4& m)
{
    mProjection = m;
    mbMatricesDirty = true;
}

// Has to run before mWorldView or mWorldViewProjection is read; DrawLit and IsBoxOutside both call
// it first.
void GeometryPipeline::UpdateMatrices()
{
    if (!mbMatricesDirty) return;
    // Vertices are row vectors, multiplied from the left, so the world matrix comes first and the
    // projection last. The product without the projection is kept because fog needs the depth in
    // view space.
    mWorldView = mWorld * mView;
    mWorldViewProjection = mWorldView * mProjection;
    mbMatricesDirty = false;
}

// Tells whether all eight corners of a box lie beyond one and the same side of the view. Each side
// is linear in clip space, so what holds for the corners holds for every point between them. False
// is no proof that the box can be seen: a box that passes diagonally outside a corner of the view
// has no single side with all its corners beyond it.
bool GeometryPipeline::IsBoxOutside(const float low[3], const float high[3])
{
    UpdateMatrices();
    const auto& m = mWorldViewProjection.m;
    // The sides as Outcode tests them, each a linear function of clip space that is positive beyond it:
    // a x + b y + c z + d w, the viewport's bounds taken as Outcode takes them.
    const Viewport& vp = mViewport;
    const double right = vp.clipX + vp.clipWidth;
    const double bottom = vp.clipY - vp.clipHeight;
    const double top = vp.clipY;
    // The entry {1, 0, 0, -right} reads x - right * w > 0, which is Outcode's x > right * w with
    // everything moved to one side. The near side is -z > 0 and the far side z - w > 0.
    const double sides[6][4] = {{0, 0, -1, 0},     {0, 0, 1, -1},      {-1, 0, 0, vp.clipX},
                                {1, 0, 0, -right}, {0, -1, 0, bottom}, {0, 1, 0, -top}};
    // Each clip coordinate at the corners, and the largest sum of the magnitudes of its terms over the box,
    // which bounds the rounding of the float transform at any vertex within.
    double clip[8][4];
    double magnitude[4];
    for (int j = 0; j < 4; ++j)
    {
        // The translation row enters whole because a vertex's own w is taken as 1.
        magnitude[j] = std::fabs(m[3][j]);
        for (int k = 0; k < 3; ++k)
            magnitude[j] += std::max(std::fabs(low[k]), std::fabs(high[k])) * std::fabs(m[k][j]);
        for (int corner = 0; corner < 8; ++corner)
        {
            // Bits 0, 1 and 2 of the corner number pick the high bound for x, y and z: corner 5
            // takes high x, low y and high z.
            const double x = (corner & 1) ? high[0] : low[0];
            const double y = (corner & 2) ? high[1] : low[1];
            const double z = (corner & 4) ? high[2] : low[2];
            clip[corner][j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
        }
    }
    for (const auto& side : sides)
    {
        // Far beyond what the float transform and test can round by (a few units in the last place).
        double margin = 0;
        for (int j = 0; j < 4; ++j)
            margin += std::fabs(side[j]) * magnitude[j];
        // Where the terms of a side add up to 1000, the corners have to lie more than 0.01 beyond
        // it.
        margin *= 1e-5;
        // An infinite or NaN bound or matrix entry makes the margin non-finite. The side then
        // proves nothing, and the box counts as not outside.
        bool beyond = std::isfinite(margin);
        for (int corner = 0; corner < 8 && beyond; ++corner)
        {
            const double* c = clip[corner];
            beyond = side[0] * c[0] + side[1] * c[1] + side[2] * c[2] + side[3] * c[3] > margin;
        }
        if (beyond)
            return true;
    }
    return false;
}

// Sets the scissor as well as the projection rectangle. A negative width or height is treated as
// zero, which keeps the scissor's right and bottom edges from falling before its left and top. The
// guard depends on this rectangle and is recomputed here.
void GeometryPipeline::SetViewport(const Viewport& viewport)
{
    mViewport = viewport;
    mRasterizer.SetScissor(viewport.x, viewport.y, viewport.x + std::max(viewport.width, 0),
                           viewport.y + std::max(viewport.height, 0));
    UpdateGuard();
}

// Finds the values of x / w and y / w that Project would send to kGuardPixels on either side of
// the screen's origin, by solving its formula backwards. With clipX -1, clipWidth 2, x 0 and width
// 640, one pixel is 0.003125; if kGuardPixels were 1024, the right guard would be -1 + 3.2 = 2.2,
// and Project takes 2.2 back to pixel 1024.
void GeometryPipeline::UpdateGuard()
{
    const Viewport& vp = mViewport;
    // The negated compares refuse NaN along with zero and negative sizes, ahead of the divisions
    // by width and height.
    if (vp.width <= 0 || vp.height <= 0 || !(vp.clipWidth > 0) || !(vp.clipHeight > 0))
    {
        mGuard[0] = mGuard[1] = mGuard[2] = mGuard[3] = 0;
        return;
    }
    const float perPixelX = vp.clipWidth / static_cast<float>(vp.width);
    const float perPixelY = vp.clipHeight / static_cast<float>(vp.height);
    mGuard[0] = vp.clipX + (-kGuardPixels - static_cast<float>(vp.x)) * perPixelX;
    mGuard[1] = vp.clipX + (kGuardPixels - static_cast<float>(vp.x)) * perPixelX;
    // Screen y grows downwards and clip y upwards, so the largest screen y gives the lower guard
    // and the most negative one the upper guard.
    mGuard[2] = vp.clipY - (kGuardPixels - static_cast<float>(vp.y)) * perPixelY;
    mGuard[3] = vp.clipY + (kGuardPixels + static_cast<float>(vp.y)) * perPixelY;
}

// An end at or before the start is accepted; DrawLit then turns the fog into a hard step at the
// end distance.
void GeometryPipeline::SetFogRange(float start, float end)
{
    mFogStart = start;
    mFogEnd = end;
}

// Signed distance to a clip plane, zero or positive inside: the counterpart of the first six tests
// in Outcode. It is not scaled to a true length, which does no harm because callers use only its
// sign and the ratio da / (da - db), where the scale cancels.
float GeometryPipeline::PlaneDistance(int plane, const ClipVertex& v) const
{
    switch (plane)
    {
    case 0: return v.z;
    case 1: return v.w - v.z;
    case 2: return v.x - mGuard[0] * v.w;
    case 3: return mGuard[1] * v.w - v.x;
    case 4: return v.y - mGuard[2] * v.w;
    default: return mGuard[3] * v.w - v.y;
    }
}

// Compares against bounds multiplied by w instead of dividing, so it works for a w of any sign. A
// negative w is always caught by depth: at w = -1, a z below 0 is beyond the near plane and any
// other z is above w, beyond the far one. The SIMD forms repeat these tests and have to be changed
// with them.
[[gnu::always_inline]] inline uint32_t GeometryPipeline::Outcode(const ClipVertex& v) const
{
    // Tested first because every comparison with NaN is false, and a NaN vertex would otherwise
    // come out with code 0, as if it were inside.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w))
        return kInvalid;
    uint32_t code = 0;
    if (v.z < 0) code |= kNear;
    if (v.z > v.w) code |= kFar;
    if (v.x < mGuard[0] * v.w) code |= kGuardLeft;
    if (v.x > mGuard[1] * v.w) code |= kGuardRight;
    if (v.y < mGuard[2] * v.w) code |= kGuardBottom;
    if (v.y > mGuard[3] * v.w) code |= kGuardTop;
    const Viewport& vp = mViewport;
    // These four bits do not stop a vertex from being projected. They let a primitive be dropped
    // when all its vertices share one.
    if (v.x < vp.clipX * v.w) code |= kViewLeft;
    if (v.x > (vp.clipX + vp.clipWidth) * v.w) code |= kViewRight;
    if (v.y < (vp.clipY - vp.clipHeight) * v.w) code |= kViewBottom;
    if (v.y > vp.clipY * v.w) code |= kViewTop;
    return code;
}

// Maps clip space to the viewport: divides by w, then scales x and y to pixels and z to the depth
// range. With clipX -1, clipWidth 2, x 0 and width 640, a vertex at x = 0, w = 1 lands on pixel
// 320. The caller must make sure that w is not zero. The lanes repeat this order of operations,
// and regrouping the terms here alone would make their results differ.
RasterVertex GeometryPipeline::Project(const ClipVertex& v) const
{
    const Viewport& vp = mViewport;
    const float rhw = 1.0f / v.w;
    RasterVertex out;
    out.x = static_cast<float>(vp.x) + (v.x * rhw - vp.clipX) / vp.clipWidth * static_cast<float>(vp.width);
    out.y = static_cast<float>(vp.y) + (vp.clipY - v.y * rhw) / vp.clipHeight * static_cast<float>(vp.height);
    out.z = vp.minZ + v.z * rhw * (vp.maxZ - vp.minZ);
    out.rhw = rhw;
    out.diffuse = v.diffuse;
    out.specular = v.specular;
    out.u = v.u;
    out.v = v.v;
    out.fog = v.fog;
    return out;
}

#if defined(__SSE2__)
// The lanes load and store x, y, z and the fourth float as one 16-byte unit, so the four must lie
// next to each other in both structures.
static_assert(offsetof(ClipVertex, w) == offsetof(ClipVertex, x) + 12 &&
              offsetof(RasterVertex, rhw) == offsetof(RasterVertex, x) + 12);
// The same for the 16 bytes from diffuse to v, which are copied together. A prepared vertex takes
// x, y, refused and one more word in a single store, so the structure must have room for that
// fourth word after refused.
static_assert(offsetof(ClipVertex, v) == offsetof(ClipVertex, diffuse) + 12 &&
              offsetof(RasterVertex, v) == offsetof(RasterVertex, diffuse) + 12 &&
              offsetof(LitVertex, v) == offsetof(LitVertex, diffuse) + 12 &&
              offsetof(Rasterizer::PreparedVertex, y) == offsetof(Rasterizer::PreparedVertex, x) + 4 &&
              offsetof(Rasterizer::PreparedVertex, refused) == offsetof(Rasterizer::PreparedVertex, x) + 8 &&
              sizeof(Rasterizer::PreparedVertex) >= offsetof(Rasterizer::PreparedVertex, x) + 16);

// Transform, Outcode and Project for four vertices at a time: lane by lane the same float operations in the
// same order (no fused multiply-add), so the same values as one vertex at a time. Does vertices from `first`
// on while four remain before `end`, and returns where it stopped; `finish` copies the rest of a vertex over.
namespace
{
// What the lanes read and write: the pipeline's matrices, viewport and scratch, held here as locals so that
// the stores to the scratch do not make the compiler read them again.
struct LaneJob
{
    const Matrix4* matrix;
    const Viewport* viewport;
    const float* guard;
    ClipVertex* clip;
    RasterVertex* screen;
    Rasterizer::PreparedVertex* prepared;
    const LitVertex* vertices;
    // One range for all the arrays: vertex i of the input goes to slot i of clip, screen and
    // prepared.
    int first, end;
    // True when the rasterizer wants more than positions in the prepared vertices. Prepare4 then
    // fills them, and the eight-lane form is not used.
    bool values;
};

// Forced inline so that the body is compiled with the instruction set of the function it lands in:
// once under the avx2 target and once without it.
template <typename Finish>
[[gnu::always_inline]] inline int TransformLaneJob(const LaneJob& job, Finish& finish)
{
    const auto& m = job.matrix->m;
    const Viewport& vp = *job.viewport;
    const float* const guardSides = job.guard;
    ClipVertex* const clipOut = job.clip;
    RasterVertex* const screenOut = job.screen;
    Rasterizer::PreparedVertex* const preparedOut = job.prepared;
    const LitVertex* const vertices = job.vertices;
    const int first = job.first, end = job.end;
    const bool values = job.values;
    __m128 row[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            row[r][c] = _mm_set1_ps(m[r][c]);
    const __m128 guard[4] = {_mm_set1_ps(guardSides[0]), _mm_set1_ps(guardSides[1]), _mm_set1_ps(guardSides[2]),
                             _mm_set1_ps(guardSides[3])};
    const __m128 viewLeft = _mm_set1_ps(vp.clipX);
    const __m128 viewRight = _mm_set1_ps(vp.clipX + vp.clipWidth);
    const __m128 viewBottom = _mm_set1_ps(vp.clipY - vp.clipHeight);
    const __m128 viewTop = _mm_set1_ps(vp.clipY);
    const __m128 clipWidth = _mm_set1_ps(vp.clipWidth);
    const __m128 clipHeight = _mm_set1_ps(vp.clipHeight);
    const __m128 left = _mm_set1_ps(static_cast<float>(vp.x));
    const __m128 top = _mm_set1_ps(static_cast<float>(vp.y));
    const __m128 width = _mm_set1_ps(static_cast<float>(vp.width));
    const __m128 height = _mm_set1_ps(static_cast<float>(vp.height));
    const __m128 minZ = _mm_set1_ps(vp.minZ);
    const __m128 depthRange = _mm_set1_ps(vp.maxZ - vp.minZ);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 zero = _mm_setzero_ps();
    // A compare leaves each lane all ones or all zeros, so the AND yields the code bit or nothing.
    auto bit = [](__m128 mask, uint32_t code)
    { return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(code)); };
    int i = first;
    // Takes whole groups only. A range of seven vertices gives one group and leaves three for the
    // caller.
    for (; i + 4 <= end; i += 4)
    {
        // x, y and z of the four vertices in lanes (the fourth float loaded is the vertex's reserved word).
        __m128 px = _mm_loadu_ps(&vertices[i].x);
        __m128 py = _mm_loadu_ps(&vertices[i + 1].x);
        __m128 pz = _mm_loadu_ps(&vertices[i + 2].x);
        __m128 pw = _mm_loadu_ps(&vertices[i + 3].x);
        // After this px, py and pz each hold one coordinate of four vertices. pw holds the
        // reserved words and is not used; the input's w counts as 1, which is why row 3 is added
        // below without a multiply.
        _MM_TRANSPOSE4_PS(px, py, pz, pw);
        __m128 clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, row[0][c]), _mm_mul_ps(py, row[1][c])),
                                            _mm_mul_ps(pz, row[2][c])),
                                 row[3][c]);
        const __m128 x = clip[0], y = clip[1], z = clip[2], w = clip[3];
        // Ordered compares: NaN is not finite.
        const __m128 finite = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, magnitude), infinity),
                                                    _mm_cmplt_ps(_mm_and_ps(y, magnitude), infinity)),
                                         _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(z, magnitude), infinity),
                                                    _mm_cmplt_ps(_mm_and_ps(w, magnitude), infinity)));
        __m128i code = _mm_or_si128(bit(_mm_cmplt_ps(z, zero), kNear), bit(_mm_cmpgt_ps(z, w), kFar));
        code = _mm_or_si128(code, bit(_mm_cmplt_ps(x, _mm_mul_ps(guard[0], w)), kGuardLeft));
        code = _mm_or_si128(code, bit(_mm_cmpgt_ps(x, _mm_mul_ps(guard[1], w)), kGuardRight));
        code = _mm_or_si128(code, bit(_mm_cmplt_ps(y, _mm_mul_ps(guard[2], w)), kGuardBottom));
        code = _mm_or_si128(code, bit(_mm_cmpgt_ps(y, _mm_mul_ps(guard[3], w)), kGuardTop));
        code = _mm_or_si128(code, bit(_mm_cmplt_ps(x, _mm_mul_ps(viewLeft, w)), kViewLeft));
        code = _mm_or_si128(code, bit(_mm_cmpgt_ps(x, _mm_mul_ps(viewRight, w)), kViewRight));
        code = _mm_or_si128(code, bit(_mm_cmplt_ps(y, _mm_mul_ps(viewBottom, w)), kViewBottom));
        code = _mm_or_si128(code, bit(_mm_cmpgt_ps(y, _mm_mul_ps(viewTop, w)), kViewTop));
        const __m128i fin = _mm_castps_si128(finite);
        // A lane that is not finite loses its side bits and keeps kInvalid alone, as Outcode's
        // early return gives.
        code = _mm_or_si128(_mm_and_si128(fin, code), _mm_andnot_si128(fin, _mm_set1_epi32(kInvalid)));
        // Projection is computed for all four lanes without a test. The codes decide further down
        // which of the results are stored.
        const __m128 rhw = _mm_div_ps(_mm_set1_ps(1.0f), w);
        const __m128 sx = _mm_add_ps(
            left, _mm_mul_ps(_mm_div_ps(_mm_sub_ps(_mm_mul_ps(x, rhw), viewLeft), clipWidth), width));
        const __m128 sy = _mm_add_ps(
            top, _mm_mul_ps(_mm_div_ps(_mm_sub_ps(viewTop, _mm_mul_ps(y, rhw)), clipHeight), height));
        const __m128 sz = _mm_add_ps(minZ, _mm_mul_ps(_mm_mul_ps(z, rhw), depthRange));
        // Back to one vertex a register: clip x, y, z, w and screen x, y, z, 1 / w.
        __m128 clipped[4] = {x, y, z, w};
        __m128 screened[4] = {sx, sy, sz, rhw};
        _MM_TRANSPOSE4_PS(clipped[0], clipped[1], clipped[2], clipped[3]);
        _MM_TRANSPOSE4_PS(screened[0], screened[1], screened[2], screened[3]);
        alignas(16) uint32_t codes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(codes), code);
        int projected = 0;
        for (int k = 0; k < 4; ++k)
        {
            ClipVertex& out = clipOut[i + k];
            _mm_storeu_ps(&out.x, clipped[k]);
            // Has to come before the screen vertex is filled, as the colours, texture coordinates
            // and fog are copied from what it writes into out.
            finish(vertices[i + k], out);
            out.outcode = codes[k];
            // A vertex that fails this keeps whatever its screen slot held before, so readers of
            // mScreen must check the outcode first.
            if ((codes[k] & (kClipPlanes | kInvalid)) == 0)
            {
                RasterVertex& screen = screenOut[i + k];
                _mm_storeu_ps(&screen.x, screened[k]);
                // Diffuse, specular, u and v together.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&screen.diffuse),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(&out.diffuse)));
                screen.fog = out.fog;
                projected |= 1 << k;
            }
        }
        // All four vertices are projected and only positions are wanted. A group with a gap cannot
        // take this path, because the stores below write four prepared vertices in a row.
        if (projected == 0xF && !values)
        {
            // The positions are in lanes already: snapped here as Prepare4 snaps them. Each vertex's x, y and
            // refused go in one store, with the padding after them.
            const detail::SnappedLanes snapped = detail::SnapLanes(sx, sy);
            const __m128 fogs = _mm_setr_ps(screenOut[i].fog, screenOut[i + 1].fog, screenOut[i + 2].fog, screenOut[i + 3].fog);
            // A value compares as unordered with itself only if it is NaN, so this adds kNoFog for
            // a vertex whose fog is not a number, on top of what the snapping refused.
            const __m128i refused = _mm_or_si128(
                snapped.refused,
                _mm_and_si128(_mm_castps_si128(_mm_cmpunord_ps(fogs, fogs)), _mm_set1_epi32(Rasterizer::kNoFog)));
            const __m128i zero = _mm_setzero_si128();
            const __m128i xyLow = _mm_unpacklo_epi32(snapped.x, snapped.y);
            const __m128i xyHigh = _mm_unpackhi_epi32(snapped.x, snapped.y);
            const __m128i refusedLow = _mm_unpacklo_epi32(refused, zero);
            const __m128i refusedHigh = _mm_unpackhi_epi32(refused, zero);
            // The interleaving turns lanes of x, y and refused into one register a vertex: xyLow
            // holds x0 y0 x1 y1 and refusedLow holds r0 0 r1 0, and their low halves join to x0 y0
            // r0 0. The zero falls on the word after refused.
            const __m128i words[4] = {
                _mm_unpacklo_epi64(xyLow, refusedLow), _mm_unpackhi_epi64(xyLow, refusedLow),
                _mm_unpacklo_epi64(xyHigh, refusedHigh), _mm_unpackhi_epi64(xyHigh, refusedHigh)};
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&preparedOut[i + k].x), words[k]);
        }
        else if (projected == 0xF)
        {
            const RasterVertex* const screens[4] = {&screenOut[i], &screenOut[i + 1], &screenOut[i + 2], &screenOut[i + 3]};
            Rasterizer::PreparedVertex* const prepared[4] = {&preparedOut[i], &preparedOut[i + 1], &preparedOut[i + 2],
                                                             &preparedOut[i + 3]};
            Rasterizer::Prepare4(screens, prepared, values);
        }
        else
        {
            // A mixed group is prepared one vertex at a time, passing over those that have no
            // screen position to prepare from.
            for (int k = 0; k < 4; ++k)
                if (projected & (1 << k))
                    Rasterizer::Prepare(screenOut[i + k], preparedOut[i + k]);
        }
    }
    // The first vertex not yet done; fewer than four remain from here to the end.
    return i;
}

// Clang takes the target from an attribute on every function instead of GCC's pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
// A code bit in the lanes of a compare's mask.
[[gnu::always_inline]] inline __m256i CodeBit(__m256 mask, uint32_t code)
{
    return _mm256_and_si256(_mm256_castps_si256(mask), _mm256_set1_epi32(static_cast<int>(code)));
}

// Four rows of four transposed in each half at once.
[[gnu::always_inline]] inline void Transpose(__m256& a, __m256& b, __m256& c, __m256& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
    const __m256 t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
    // t0 holds a0 b0 a1 b1 and t1 holds c0 d0 c1 d1 in each half, so joining their low pairs gives
    // a0 b0 c0 d0, the first column, and their high pairs the second. t2 and t3 give the third and
    // fourth in the same way.
    a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// Eight vertices at a time in AVX2 lanes, lane by lane the operations of TransformLaneJob (no fused
// multiply-add), for lists whose vertices all project and whose prepared vertices take positions alone;
// returns where it stopped, at the first group that is not so, for the four-lane form to go on from.
template <typename Finish>
int TransformEight(const LaneJob& job, Finish& finish)
{
    const auto& m = job.matrix->m;
    const Viewport& vp = *job.viewport;
    ClipVertex* const clipOut = job.clip;
    RasterVertex* const screenOut = job.screen;
    Rasterizer::PreparedVertex* const preparedOut = job.prepared;
    const LitVertex* const vertices = job.vertices;
    __m256 row[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            row[r][c] = _mm256_set1_ps(m[r][c]);
    const __m256 guard[4] = {_mm256_set1_ps(job.guard[0]), _mm256_set1_ps(job.guard[1]),
                             _mm256_set1_ps(job.guard[2]), _mm256_set1_ps(job.guard[3])};
    const __m256 viewLeft = _mm256_set1_ps(vp.clipX);
    const __m256 viewRight = _mm256_set1_ps(vp.clipX + vp.clipWidth);
    const __m256 viewBottom = _mm256_set1_ps(vp.clipY - vp.clipHeight);
    const __m256 viewTop = _mm256_set1_ps(vp.clipY);
    const __m256 clipWidth = _mm256_set1_ps(vp.clipWidth);
    const __m256 clipHeight = _mm256_set1_ps(vp.clipHeight);
    const __m256 left = _mm256_set1_ps(static_cast<float>(vp.x));
    const __m256 top = _mm256_set1_ps(static_cast<float>(vp.y));
    const __m256 width = _mm256_set1_ps(static_cast<float>(vp.width));
    const __m256 height = _mm256_set1_ps(static_cast<float>(vp.height));
    const __m256 minZ = _mm256_set1_ps(vp.minZ);
    const __m256 depthRange = _mm256_set1_ps(vp.maxZ - vp.minZ);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 limit = _mm256_set1_ps(Rasterizer::kMaxCoordinate);
    const __m256 zero = _mm256_setzero_ps();
    // Counted in steps of eight from the start of the part it is given, which TransformLaneJobAvx2
    // moves on after each stop.
    int i = job.first;
    for (; i + 8 <= job.end; i += 8)
    {
        // Vertex k in the low half of register k & 3 and vertex k + 4 in its high half, so that the
        // transposed lanes hold the vertices in order.
        __m256 p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&vertices[i + k].x)),
                                        _mm_loadu_ps(&vertices[i + k + 4].x), 1);
        // px now holds x0 to x3 in its low half and x4 to x7 in its high half, so lane k belongs
        // to vertex i + k in everything computed from here.
        Transpose(p[0], p[1], p[2], p[3]);
        const __m256 px = p[0], py = p[1], pz = p[2];
        __m256 clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, row[0][c]), _mm256_mul_ps(py, row[1][c])),
                              _mm256_mul_ps(pz, row[2][c])),
                row[3][c]);
        const __m256 x = clip[0], y = clip[1], z = clip[2], w = clip[3];
        // Ordered compares, as the four-lane form's: NaN is not finite and passes no side.
#define QUORRIN_BELOW(v, bound) _mm256_cmp_ps(v, bound, _CMP_LT_OQ)
#define QUORRIN_ABOVE(v, bound) _mm256_cmp_ps(v, bound, _CMP_GT_OQ)
        const __m256 finite =
            _mm256_and_ps(_mm256_and_ps(QUORRIN_BELOW(_mm256_and_ps(x, magnitude), infinity),
                                        QUORRIN_BELOW(_mm256_and_ps(y, magnitude), infinity)),
                          _mm256_and_ps(QUORRIN_BELOW(_mm256_and_ps(z, magnitude), infinity),
                                        QUORRIN_BELOW(_mm256_and_ps(w, magnitude), infinity)));
        __m256i code = _mm256_or_si256(CodeBit(QUORRIN_BELOW(z, zero), kNear), CodeBit(QUORRIN_ABOVE(z, w), kFar));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_BELOW(x, _mm256_mul_ps(guard[0], w)), kGuardLeft));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_ABOVE(x, _mm256_mul_ps(guard[1], w)), kGuardRight));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_BELOW(y, _mm256_mul_ps(guard[2], w)), kGuardBottom));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_ABOVE(y, _mm256_mul_ps(guard[3], w)), kGuardTop));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_BELOW(x, _mm256_mul_ps(viewLeft, w)), kViewLeft));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_ABOVE(x, _mm256_mul_ps(viewRight, w)), kViewRight));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_BELOW(y, _mm256_mul_ps(viewBottom, w)), kViewBottom));
        code = _mm256_or_si256(code, CodeBit(QUORRIN_ABOVE(y, _mm256_mul_ps(viewTop, w)), kViewTop));
#undef QUORRIN_BELOW
#undef QUORRIN_ABOVE
        const __m256i fin = _mm256_castps_si256(finite);
        code = _mm256_or_si256(_mm256_and_si256(fin, code),
                               _mm256_andnot_si256(fin, _mm256_set1_epi32(static_cast<int>(kInvalid))));
        // Every vertex projected, or the four-lane form takes the group.
        const __m256i off = _mm256_and_si256(code, _mm256_set1_epi32(static_cast<int>(kClipPlanes | kInvalid)));
        // Leaves before anything of this group is stored, with i still at its first vertex, so
        // that the four-lane form can do all eight from the start.
        if (!_mm256_testz_si256(off, off))
            break;
        const __m256 rhw = _mm256_div_ps(_mm256_set1_ps(1.0f), w);
        const __m256 sx = _mm256_add_ps(
            left, _mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(x, rhw), viewLeft), clipWidth), width));
        const __m256 sy = _mm256_add_ps(
            top, _mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(viewTop, _mm256_mul_ps(y, rhw)), clipHeight), height));
        const __m256 sz = _mm256_add_ps(minZ, _mm256_mul_ps(_mm256_mul_ps(z, rhw), depthRange));
        __m256 clipped[4] = {x, y, z, w};
        __m256 screened[4] = {sx, sy, sz, rhw};
        // Each half is transposed on its own, so register k comes back with vertex k below and
        // vertex k + 4 above.
        Transpose(clipped[0], clipped[1], clipped[2], clipped[3]);
        Transpose(screened[0], screened[1], screened[2], screened[3]);
        alignas(32) uint32_t codes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(codes), code);
        // Vertex k from the low halves, vertex k + 4 from the high ones.
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            const __m128 clipLanes = k >= 4 ? _mm256_extractf128_ps(clipped[k & 3], 1)
                                            : _mm256_castps256_ps128(clipped[k & 3]);
            const __m128 screenLanes = k >= 4 ? _mm256_extractf128_ps(screened[k & 3], 1)
                                              : _mm256_castps256_ps128(screened[k & 3]);
            ClipVertex& out = clipOut[i + k];
            _mm_storeu_ps(&out.x, clipLanes);
            // The same order as in the four-lane form: position first, then finish, and the screen
            // vertex last, from what finish wrote.
            finish(vertices[i + k], out);
            out.outcode = codes[k];
            RasterVertex& screen = screenOut[i + k];
            _mm_storeu_ps(&screen.x, screenLanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&screen.diffuse),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(&out.diffuse)));
            screen.fog = out.fog;
        }
        // Snapped as SnapLanes snaps; each vertex's x, y and refused in one store, with the padding after.
        const __m256 drawable = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(sx, magnitude), limit, _CMP_LE_OQ),
                                              _mm256_cmp_ps(_mm256_and_ps(sy, magnitude), limit, _CMP_LE_OQ));
        __m256i snapped[2];
        for (int c = 0; c < 2; ++c)
        {
            const __m256 scaled = _mm256_mul_ps(c ? sy : sx, _mm256_set1_ps(16.0f));
            // Puts the sign of the value on 0.5, so that the truncation after it rounds to the
            // nearest sixteenth of a pixel, with halves going away from zero. A scaled value of
            // 160.48 becomes 160.98 and snaps to 160; -2.5 becomes -3.0 and snaps to -3. Lanes
            // that are not drawable are masked to 0.
            const __m256 half = _mm256_or_ps(_mm256_andnot_ps(magnitude, scaled), _mm256_set1_ps(0.5f));
            snapped[c] =
                _mm256_and_si256(_mm256_cvttps_epi32(_mm256_add_ps(scaled, half)), _mm256_castps_si256(drawable));
        }
        const __m256 fogs = _mm256_setr_ps(screenOut[i].fog, screenOut[i + 1].fog, screenOut[i + 2].fog,
                                           screenOut[i + 3].fog, screenOut[i + 4].fog, screenOut[i + 5].fog,
                                           screenOut[i + 6].fog, screenOut[i + 7].fog);
        // Both reasons can be set for one vertex, as each is kept under its own constant and the
        // two are ORed.
        const __m256i refused = _mm256_or_si256(
            _mm256_andnot_si256(_mm256_castps_si256(drawable), _mm256_set1_epi32(Rasterizer::kNotDrawable)),
            _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(fogs, fogs, _CMP_UNORD_Q)),
                             _mm256_set1_epi32(Rasterizer::kNoFog)));
        const __m256i sxi = snapped[0], syi = snapped[1];
        const __m256i xyLow = _mm256_unpacklo_epi32(sxi, syi), xyHigh = _mm256_unpackhi_epi32(sxi, syi);
        const __m256i refusedLow = _mm256_unpacklo_epi32(refused, _mm256_setzero_si256());
        const __m256i refusedHigh = _mm256_unpackhi_epi32(refused, _mm256_setzero_si256());
        // The unpacks work within each half, so words[0] ends as x0 y0 r0 0 below and x4 y4 r4 0
        // above. That is why the loop after it writes slots k and k + 4 from one register.
        const __m256i words[4] = {
            _mm256_unpacklo_epi64(xyLow, refusedLow), _mm256_unpackhi_epi64(xyLow, refusedLow),
            _mm256_unpacklo_epi64(xyHigh, refusedHigh), _mm256_unpackhi_epi64(xyHigh, refusedHigh)};
        for (int k = 0; k < 4; ++k)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&preparedOut[i + k].x), _mm256_castsi256_si128(words[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&preparedOut[i + k + 4].x),
                             _mm256_extracti128_si256(words[k], 1));
        }
    }
    // Either the start of a group with a vertex that does not project, or the point where fewer
    // than eight vertices remain.
    return i;
}

// Eight lanes where they apply, and the four-lane form built for AVX2 (three-operand forms of the same
// operations) for the groups they leave and the rest.
template <typename Finish>
int TransformLaneJobAvx2(const LaneJob& job, Finish& finish)
{
    LaneJob part = job;
    if (!job.values)
    {
        // Alternates the two forms. With 32 vertices and a clipped one in the second group, the
        // eight lanes stop at 8, the four lanes do 8 to 16, and the eight lanes take up again from
        // 16 and finish at 32.
        while (part.first + 8 <= job.end)
        {
            part.first = TransformEight(part, finish);
            if (part.first + 8 > job.end)
                break;
            // Limits the four-lane form to the group that was refused; without this it would run
            // on to the end of the list. Eight is two whole groups of four, so it stops exactly at
            // the new end, and the full end is put back afterwards.
            part.end = part.first + 8;
            part.first = TransformLaneJob(part, finish);
            part.end = job.end;
        }
    }
    // Does what is left: fewer than eight vertices after the loop, or the whole range if prepared
    // values are wanted.
    return TransformLaneJob(part, finish);
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Stands outside the avx2 region, so the inlined body uses only the instructions the file as a
// whole is built for.
template <typename Finish>
int TransformLaneJobSse2(const LaneJob& job, Finish& finish)
{
    return TransformLaneJob(job, finish);
}
}  // namespace

template <typename Finish>
int GeometryPipeline::TransformLanes(const LitVertex* vertices, int first, int end, Finish& finish,
                                     bool values)
{
    // Filled by position, so the order has to follow the fields of LaneJob. The data pointers are
    // taken here, after Reserve, since growing the arrays may move them.
    const LaneJob job{&mWorldViewProjection, &mViewport, mGuard,    mClip.data(), mScreen.data(),
                      mPrepared.data(),      vertices,   first, end, values};
    // Both the level chosen for the rasterizer and the one the processor supports must be Avx2,
    // because the AVX2 build cannot run on a processor without it.
    if (mRasterizer.GetSimdLevel() == SimdLevel::Avx2 && SupportedSimdLevel() == SimdLevel::Avx2)
        return TransformLaneJobAvx2(job, finish);
    return TransformLaneJobSse2(job, finish);
}
#endif

// Reads back slot i of the scratch. The slot number equals the vertex number only if the draw did
// not reuse slots, which for a triangle list without indices in DrawLit takes mbKeepEveryVertex.
GeometryPipeline::VertexResult GeometryPipeline::LastVertex(int i) const
{
    const ClipVertex& v = mClip[i];
    // The screen slot of a vertex that was not projected may hold an earlier draw's values, so an
    // empty vertex is returned in its place.
    const bool projected = (v.outcode & (kClipPlanes | kInvalid)) == 0;
    return {v.x, v.y, v.z, v.w, v.outcode, projected, projected ? mScreen[i] : RasterVertex{}};
}

// Decides whether a draw may read its arrays. Null indices mean that the vertices are used in
// order, and the index count is then ignored; a null vertex array is refused even with a count of
// zero.
bool GeometryPipeline::Validate(const void* vertices, int vertexCount, const uint16_t* indices,
                                int indexCount) const
{
    if (vertices == nullptr || vertexCount < 0 || vertexCount > kMaxVertexCount) return false;
    if (indices == nullptr) return true;
    if (indexCount < 0) return false;
    // The highest index, found without a branch an index so that the search runs in vector lanes.
    uint16_t highest = 0;
    for (int i = 0; i < indexCount; ++i)
        highest = std::max(highest, indices[i]);
    // With four vertices, index 3 passes and index 4 is refused. An empty index list is accepted
    // separately, since highest would stay 0 and fail against a vertex count of 0.
    return indexCount == 0 || highest < vertexCount;
}

// Grows the three scratch arrays together and never shrinks them, so the size of mClip can stand
// for all three. Pointers into them must be taken after this call.
void GeometryPipeline::Reserve(int vertexCount)
{
    if (static_cast<int>(mClip.size()) < vertexCount)
    {
        mClip.resize(vertexCount);
        mScreen.resize(vertexCount);
        mPrepared.resize(vertexCount);
    }
}

// Transforms and draws vertices given in model space. False comes from Validate alone, before
// anything is counted or drawn; a list with every triangle clipped away still returns true.
bool GeometryPipeline::DrawLit(PrimitiveType type, const LitVertex* vertices, int vertexCount,
                               const uint16_t* indices, int indexCount)
{
    if (!Validate(vertices, vertexCount, indices, indexCount)) return false;
    if (BandPool* pool = mRasterizer.Pool(); pool && type == PrimitiveType::TriangleList)
    {
        // Long lists are transformed and set up by the rasterizer's threads.
        const BandPool::LitList list{vertices, vertexCount, indices, indexCount, mWorld,    mView,
                                     mProjection, mViewport, mFogStart,  mFogEnd};
        // The list carries the three matrices separately, so UpdateMatrices is not needed on this
        // path. If the pool does not take the list, the draw carries on here as if there were no
        // pool.
        if (pool->AddLitList(list, mRasterizer.State(), mRasterizer.Texture(), mRasterizer.RequestedScissor()))
        {
            // Counted here because Assemble, which counts the triangles otherwise, is not called
            // for a list the pool took.
            mCounts.triangles += static_cast<uint32_t>(TriangleCount(type, indices ? indexCount : vertexCount));
            mCounts.vertices += static_cast<uint32_t>(vertexCount);
            return true;
        }
    }
    UpdateMatrices();
    // Triangles of their own vertices are drawn a run at a time as soon as their vertices are made, while
    // those are still in the cache. Every run is made into the same slots, so that a long list does not
    // stream its made vertices through the cache (unless every vertex is kept for LastVertex).
    constexpr int kRun = 96;
    // Cutting the list into runs depends on kRun being a multiple of three: 96 vertices are 32
    // whole triangles, so none straddles two runs. With indices a triangle may use any vertex, and
    // the whole array has to be made first.
    const bool runs = !indices && type == PrimitiveType::TriangleList;
    // A list of 1000 vertices needs 96 slots when they are reused, and 1000 when every vertex is
    // kept.
    Reserve(runs && !mbKeepEveryVertex ? std::min(vertexCount, kRun) : vertexCount);
    const auto& m = mWorldViewProjection.m;
    const auto& wv = mWorldView.m;
    const bool fog = mRasterizer.State().fogEnable;
    const float fogRange = mFogEnd - mFogStart;
    const float fogEnd = mFogEnd;
    // Fills in everything but the position and the outcode. The scalar loop and both SIMD forms
    // call this one function, so colours and fog cannot differ between them. It must leave the
    // position alone, as that is already stored when it runs.
    auto finish = [&, fog](const LitVertex& in, ClipVertex& out)
    {
        // Diffuse, specular, u and v together.
        std::memcpy(&out.diffuse, &in.diffuse, 16);
        out.fog = 1.0f;
        if (fog)
        {
            // Depth in view space, from the third column of the world-view matrix. With a fog
            // range of 10 to 50, a depth of 20 gives (50 - 20) / 40 = 0.75; 1 is no fog and 0 is
            // full fog.
            const float eyeZ = in.x * wv[0][2] + in.y * wv[1][2] + in.z * wv[2][2] + wv[3][2];
            // A range of zero or less would divide by zero or turn the ramp round, so the fog
            // becomes a step at the end distance instead.
            if (fogRange > 0)
                out.fog = std::clamp((fogEnd - eyeZ) / fogRange, 0.0f, 1.0f);
            else
                out.fog = eyeZ < fogEnd ? 1.0f : 0.0f;
        }
    };
    const bool values = mRasterizer.TakesPreparedValues();
    // Vertex i read from from[i], made into slot i.
    auto transform = [&](const LitVertex* from, int first, int end)
    {
        // The lanes do whole groups and say where they stopped; the scalar loop does the rest, or
        // everything where SSE2 is not there.
        int i = first;
#if defined(__SSE2__)
        i = TransformLanes(from, first, end, finish, values);
#endif
        for (; i < end; ++i)
        {
            const LitVertex& in = from[i];
            ClipVertex& out = mClip[i];
            // The terms are added in the same order as in the lanes, since float sums depend on
            // it. A vertex must come out the same whichever form makes it, or edges shared between
            // triangles could open.
            out.x = in.x * m[0][0] + in.y * m[1][0] + in.z * m[2][0] + m[3][0];
            out.y = in.x * m[0][1] + in.y * m[1][1] + in.z * m[2][1] + m[3][1];
            out.z = in.x * m[0][2] + in.y * m[1][2] + in.z * m[2][2] + m[3][2];
            out.w = in.x * m[0][3] + in.y * m[1][3] + in.z * m[2][3] + m[3][3];
            finish(in, out);
            out.outcode = Outcode(out);
            if (out.outcode == 0 || (out.outcode & (kClipPlanes | kInvalid)) == 0)
            {
                // Also done for a vertex with view bits only, because a triangle that reaches into
                // the view from outside needs that corner's screen position.
                mScreen[i] = Project(out);
                Rasterizer::Prepare(mScreen[i], mPrepared[i]);
            }
        }
    };
    if (runs)
    {
        for (int first = 0; first < vertexCount; first += kRun)
        {
            const int slot = mbKeepEveryVertex ? first : 0;
            const int count = std::min(kRun, vertexCount - first);
            // The pointer is moved back by the slot, so that from[slot] is vertices[first]. For
            // the second run with reused slots, first is 96 and slot 0, and reading starts at
            // vertices + 96; with every vertex kept both are 96 and the pointer is vertices
            // itself.
            transform(vertices + first - slot, slot, slot + count);
            // Has to follow its run directly, as the next one may overwrite the same slots. The
            // batch opened inside ends when the call returns.
            Assemble(type, nullptr, slot, count);
        }
    }
    else
    {
        // Makes every vertex of the array once, including any that no index refers to, so an index
        // can be used directly as a slot number.
        transform(vertices, 0, vertexCount);
        Assemble(type, indices, 0, indices ? indexCount : vertexCount);
    }
    mCounts.vertices += static_cast<uint32_t>(vertexCount);
    return true;
}

// Takes vertices already in screen coordinates, so nothing is transformed or clipped. Outcodes
// here are either 0 or kInvalid, which means that assembly never sends these primitives down the
// clip path: one bad vertex drops its primitive whole.
bool GeometryPipeline::DrawTransformed(PrimitiveType type, const TransformedVertex* vertices, int vertexCount,
                                       const uint16_t* indices, int indexCount)
{
    if (!Validate(vertices, vertexCount, indices, indexCount)) return false;
    Reserve(vertexCount);
    for (int i = 0; i < vertexCount; ++i)
    {
        const TransformedVertex& in = vertices[i];
        RasterVertex& out = mScreen[i];
        out.x = in.sx;
        out.y = in.sy;
        out.z = in.sz;
        out.rhw = in.rhw;
        out.diffuse = in.diffuse;
        out.specular = in.specular;
        out.u = in.u;
        out.v = in.v;
        // The top byte of the specular colour carries the fog factor: 255 gives 1, and 128 gives
        // about 0.502.
        out.fog = static_cast<float>(in.specular >> 24) / 255.0f;
        // Vertices past kMaxCoordinate are refused, as there is no clip-space position from which
        // they could be cut back.
        const bool valid = std::isfinite(in.sx) && std::isfinite(in.sy) && std::isfinite(in.sz) &&
                           std::isfinite(in.rhw) && std::fabs(in.sx) <= Rasterizer::kMaxCoordinate &&
                           std::fabs(in.sy) <= Rasterizer::kMaxCoordinate;
        mClip[i].outcode = valid ? 0u : static_cast<uint32_t>(kInvalid);
        if (valid)
            Rasterizer::Prepare(out, mPrepared[i]);
    }
    Assemble(type, indices, 0, indices ? indexCount : vertexCount);
    mCounts.vertices += static_cast<uint32_t>(vertexCount);
    return true;
}

// Walks the vertices in the order of the primitive type and hands slot numbers to the draw
// functions. The scratch must be filled first. Vertices left over at the end that do not complete
// a primitive are ignored by the loop bounds.
void GeometryPipeline::Assemble(PrimitiveType type, const uint16_t* indices, int first, int count)
{
    // An index is a slot number already, so first is added only when there are no indices.
    auto at = [indices, first](int i) { return indices ? static_cast<int>(indices[i]) : first + i; };
    mCounts.triangles += static_cast<uint32_t>(TriangleCount(type, count));
    // Small triangles are set up a few ahead of their drawing.
    struct Batch
    {
        Rasterizer& r;
        explicit Batch(Rasterizer& rasterizer) : r(rasterizer) { r.BeginBatch(); }
        // Ending the batch in the destructor covers every way out of the function, so no triangle
        // is left waiting when the slots are written again.
        ~Batch() { r.EndBatch(); }
    } batch(mRasterizer);
    switch (type)
    {
        case PrimitiveType::PointList:
            for (int i = 0; i < count; ++i) DrawPoint(at(i));
            break;
        case PrimitiveType::LineList:
            for (int i = 0; i + 1 < count; i += 2) DrawLine(at(i), at(i + 1));
            break;
        case PrimitiveType::LineStrip:
            for (int i = 0; i + 1 < count; ++i) DrawLine(at(i), at(i + 1));
            break;
        case PrimitiveType::TriangleList:
            for (int i = 0; i + 2 < count; i += 3) DrawTriangle(at(i), at(i + 1), at(i + 2));
            break;
        case PrimitiveType::TriangleStrip:
            // Every other triangle is reversed so that all keep the winding of the first.
            for (int i = 0; i + 2 < count; ++i)
            {
                // For vertices 0 to 3 the first triangle is 0, 1, 2 and the second 2, 1, 3, which
                // turns the same way.
                if (i & 1)
                    DrawTriangle(at(i + 1), at(i), at(i + 2));
                else
                    DrawTriangle(at(i), at(i + 1), at(i + 2));
            }
            break;
        case PrimitiveType::TriangleFan:
            // Each triangle starts at the first vertex: five vertices give 0 1 2, 0 2 3 and 0 3 4.
            for (int i = 1; i + 1 < count; ++i) DrawTriangle(at(0), at(i), at(i + 1));
            break;
    }
}

// Sorts a triangle by its outcodes: dropped, drawn straight from the scratch, or sent to be
// clipped.
void GeometryPipeline::DrawTriangle(int i0, int i1, int i2)
{
    const uint32_t c0 = mClip[i0].outcode;
    const uint32_t c1 = mClip[i1].outcode;
    const uint32_t c2 = mClip[i2].outcode;
    // A bit common to all three codes means that all three corners lie beyond the same side, so no
    // part can be seen. Corners beyond the left and the right share no bit and go on, since the
    // triangle may cross the view between them.
    if (((c0 | c1 | c2) & kInvalid) != 0 || (c0 & c1 & c2) != 0) return;
    // No corner is beyond a clip plane, so all three screen and prepared slots were filled and can
    // be read.
    if (((c0 | c1 | c2) & kClipPlanes) == 0)
    {
        const RasterState& s = mRasterizer.State();
        if (s.fillMode != FillMode::Solid)
        {
            const RasterVertex polygon[3] = {mScreen[i0], mScreen[i1], mScreen[i2]};
            DrawPolygon(polygon, 3);
            return;
        }
        // Solid and inside the guard band: cull as DrawPolygon does and hand the vertices on in place.
        const RasterVertex& a = mScreen[i0];
        const RasterVertex& b = mScreen[i1];
        const RasterVertex& c = mScreen[i2];
        if (s.cullMode != CullMode::None)
        {
            // Twice the signed area, summed in the same order as DrawPolygon so that both reach
            // the same verdict. Doubles hold the product of two floats exactly. The corners (0,0),
            // (10,0), (0,10) give 100, clockwise on screen. An area of exactly zero is not culled
            // here.
            double area = 0;
            area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
            area += static_cast<double>(b.x) * c.y - static_cast<double>(c.x) * b.y;
            area += static_cast<double>(c.x) * a.y - static_cast<double>(a.x) * c.y;
            if ((s.cullMode == CullMode::Clockwise && area > 0) ||
                (s.cullMode == CullMode::CounterClockwise && area < 0))
                return;
        }
        mRasterizer.DrawTriangle(a, b, c, mPrepared[i0], mPrepared[i1], mPrepared[i2]);
        return;
    }
    DrawClipped(i0, i1, i2);
}

// Cuts a triangle down to the clip planes and draws the polygon that is left. It works on copies,
// because other triangles may share the same vertex slots.
void GeometryPipeline::DrawClipped(int i0, int i1, int i2)
{
    const uint32_t c0 = mClip[i0].outcode;
    const uint32_t c1 = mClip[i1].outcode;
    const uint32_t c2 = mClip[i2].outcode;
    // Sutherland-Hodgman against each plane the triangle crosses, in clip space.
    ClipVertex buffers[2][kMaxPolygon];
    ClipVertex* in = buffers[0];
    ClipVertex* out = buffers[1];
    in[0] = mClip[i0];
    in[1] = mClip[i1];
    in[2] = mClip[i2];
    int count = 3;
    // Only planes with a corner beyond them need work, as points made between corners inside a
    // plane are inside it too. The view bits are masked out: what reaches past the viewport but
    // stays within the guard is not cut here.
    const uint32_t crossing = (c0 | c1 | c2) & kClipPlanes;
    for (int plane = 0; plane < kPlaneCount && count > 0; ++plane)
    {
        if ((crossing & (1u << plane)) == 0) continue;
        auto distance = [this, plane](const ClipVertex& v) { return PlaneDistance(plane, v); };
        int outCount = 0;
        for (int i = 0; i < count; ++i)
        {
            const ClipVertex& a = in[i];
            const ClipVertex& b = in[(i + 1) % count];
            const float da = distance(a);
            const float db = distance(b);
            if (da >= 0) out[outCount++] = a;
            // The edge changes sides, so the distances differ in sign and da - db cannot be zero.
            // With da = 3 and db = -1 the new point lies at t = 0.75. Keeping a when it is inside
            // and then adding the crossing preserves the order of the corners.
            if ((da >= 0) != (db >= 0)) out[outCount++] = Lerp(a, b, da / (da - db));
        }
        count = outCount;
        // The polygon just made becomes the input of the next plane, so after the loop the result
        // is in `in`, whichever buffer that is.
        std::swap(in, out);
    }
    // Clipping can use up a triangle whose corners shared no outcode bit, such as one that passes
    // outside a corner of the view volume.
    if (count < 3) return;
    RasterVertex polygon[kMaxPolygon];
    for (int i = 0; i < count; ++i)
    {
        // The near and far planes allow w to be exactly zero, and Project would divide by it. The
        // negated compare drops the polygon for NaN as well.
        if (!(in[i].w > 0)) return;
        polygon[i] = Project(in[i]);
    }
    // Clipping mixed the colours along the edges and may have removed the first corner, so the
    // flat colour is taken from the original vertex and not from polygon[0].
    if (mRasterizer.State().shadeMode == ShadeMode::Flat)
    {
        for (int i = 0; i < count; ++i)
        {
            polygon[i].diffuse = mClip[i0].diffuse;
            polygon[i].specular = mClip[i0].specular;
        }
    }
    DrawPolygon(polygon, count);
}

// Culls, then draws a projected convex polygon of three to kMaxPolygon corners in the current fill
// mode. Culling looks at the polygon as a whole, so its triangles are kept or dropped together.
void GeometryPipeline::DrawPolygon(const RasterVertex* polygon, int count)
{
    // Screen y grows downwards, so a positive area is clockwise as seen.
    double area = 0;
    // The remainder joins the last corner to the first, which closes the outline and makes the sum
    // twice the area.
    for (int i = 0; i < count; ++i)
    {
        const RasterVertex& a = polygon[i];
        const RasterVertex& b = polygon[(i + 1) % count];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    const RasterState& s = mRasterizer.State();
    if ((s.cullMode == CullMode::Clockwise && area > 0) ||
        (s.cullMode == CullMode::CounterClockwise && area < 0))
        return;
    RasterVertex flatCopy[kMaxPolygon];
    // Solid fill needs no copy, since each triangle of the fan below starts with polygon[0]. The
    // other modes draw corners and edges separately and would show each one's own colours.
    if (s.shadeMode == ShadeMode::Flat && s.fillMode != FillMode::Solid)
    {
        // Points and edges all take the first vertex's colours.
        for (int i = 0; i < count; ++i)
        {
            flatCopy[i] = polygon[i];
            flatCopy[i].diffuse = polygon[0].diffuse;
            flatCopy[i].specular = polygon[0].specular;
        }
        polygon = flatCopy;
    }
    switch (s.fillMode)
    {
        case FillMode::Point:
            for (int i = 0; i < count; ++i) mRasterizer.DrawPoint(polygon[i]);
            break;
        case FillMode::Wireframe:
            for (int i = 0; i < count; ++i) mRasterizer.DrawLine(polygon[i], polygon[(i + 1) % count]);
            break;
        default:
            // A fan from the first corner covers a convex polygon: five corners make three
            // triangles.
            for (int i = 1; i + 1 < count; ++i)
                mRasterizer.DrawTriangle(polygon[0], polygon[i], polygon[i + 1]);
            break;
    }
}

// The same sorting by outcodes as for triangles. A line that crosses a clip plane is shortened at
// each plane in turn, on copies of its two ends.
void GeometryPipeline::DrawLine(int i0, int i1)
{
    const uint32_t c0 = mClip[i0].outcode;
    const uint32_t c1 = mClip[i1].outcode;
    if (((c0 | c1) & kInvalid) != 0 || (c0 & c1) != 0) return;
    if (((c0 | c1) & kClipPlanes) == 0)
    {
        mRasterizer.DrawLine(mScreen[i0], mScreen[i1]);
        return;
    }
    ClipVertex a = mClip[i0];
    ClipVertex b = mClip[i1];
    const uint32_t crossing = (c0 | c1) & kClipPlanes;
    for (int plane = 0; plane < kPlaneCount; ++plane)
    {
        if ((crossing & (1u << plane)) == 0) continue;
        auto distance = [this, plane](const ClipVertex& v) { return PlaneDistance(plane, v); };
        const float da = distance(a);
        const float db = distance(b);
        // Can happen although the two codes share no bit: an earlier plane may have moved an end
        // to a point that lies beyond this one.
        if (da < 0 && db < 0) return;
        // In both cases t is measured from a towards b. With da = -1 and db = 3, t is -1 / -4 =
        // 0.25, so a moves a quarter of the way along; with the signs exchanged b moves back to
        // the same point.
        if (da < 0)
            a = Lerp(a, b, da / (da - db));
        else if (db < 0)
            b = Lerp(a, b, da / (da - db));
    }
    // An end left at w = 0 cannot be projected, so the line is dropped.
    if (!(a.w > 0) || !(b.w > 0)) return;
    RasterVertex ra = Project(a);
    RasterVertex rb = Project(b);
    if (mRasterizer.State().shadeMode == ShadeMode::Flat)
    {
        // Read from the scratch because a may have been replaced by a point with mixed colours.
        rb.diffuse = ra.diffuse = mClip[i0].diffuse;
        rb.specular = ra.specular = mClip[i0].specular;
    }
    mRasterizer.DrawLine(ra, rb);
}

// A point is drawn whole or not at all: beyond any clip plane it is dropped. One that is only
// outside the viewport still goes to the rasterizer.
void GeometryPipeline::DrawPoint(int i0)
{
    if ((mClip[i0].outcode & (kClipPlanes | kInvalid)) != 0) return;
    mRasterizer.DrawPoint(mScreen[i0]);
}
}  // namespace platform::gfx::raster
