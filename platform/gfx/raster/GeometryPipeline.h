// Transforms, clips, culls and assembles primitives of lit or pre-transformed vertices for the rasterizer.
#pragma once

#include "platform/gfx/raster/Rasterizer.h"
#include "platform/gfx/raster/Vertices.h"

#include <cstdint>
#include <vector>

namespace platform::gfx::raster
{
class GeometryPipeline
{
public:
    static constexpr int kMaxVertexCount = 65535;

    struct Counts
    {
        uint32_t triangles = 0;
        uint32_t vertices = 0;
    };

    explicit GeometryPipeline(Rasterizer& rasterizer) : mRasterizer(rasterizer) {}

    void SetWorld(const Matrix4& m);
    void SetView(const Matrix4& m);
    void SetProjection(const Matrix4& m);
    const Matrix4& World() const { return mWorld; }
    const Matrix4& View() const { return mView; }
    const Matrix4& Projection() const { return mProjection; }
    // Also limits the rasterizer to the viewport's rectangle.
    void SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return mViewport; }
    // Linear fog on eye depth, used while the rasterizer's fog is on.
    void SetFogRange(float start, float end);

    // Whether every point of the box [low, high] (model space), through the current world, view and
    // projection, lies beyond one and the same side of the view volume, so that DrawLit would drop every
    // triangle of vertices within it; false where that is not sure (near a side, a box not finite).
    bool IsBoxOutside(const float low[3], const float high[3]);

    // False, drawing nothing, for a bad argument (a null array, too many vertices, an index out of range).
    // Indices are optional; without them the vertices are taken in order.
    bool DrawLit(PrimitiveType type, const LitVertex* vertices, int vertexCount, const uint16_t* indices,
                 int indexCount);
    bool DrawTransformed(PrimitiveType type, const TransformedVertex* vertices, int vertexCount,
                         const uint16_t* indices, int indexCount);

    // Vertex i (below the call's vertex count) of the last DrawLit call transformed on the calling thread, in
    // clip space, and on the screen where it was projected; for tests. A list without indices is made a run
    // of vertices at a time, every run into the same slots: past its first run, LastVertex answers it only
    // with every vertex kept.
    void KeepEveryVertex(bool keep) { mbKeepEveryVertex = keep; }
    struct VertexResult
    {
        float x, y, z, w;
        uint32_t outcode;
        bool projected;
        RasterVertex screen;
    };
    VertexResult LastVertex(int i) const;

    const Counts& GetCounts() const { return mCounts; }
    // Grows the per-call scratch to hold a call of this many vertices.
    void Reserve(int vertexCount);
    void ResetCounts() { mCounts = {}; }

    struct ClipVertex
    {
        float x, y, z, w;
        uint32_t diffuse, specular;
        float u, v, fog;
        uint32_t outcode;
    };

private:
    void UpdateMatrices();
    void UpdateGuard();
    uint32_t Outcode(const ClipVertex& v) const;
    // Signed distance of v inside clip plane `plane` (near, far, then the guard band sides); negative is out.
    float PlaneDistance(int plane, const ClipVertex& v) const;
    RasterVertex Project(const ClipVertex& v) const;
    // `values`: whether the prepared vertices take their values (Rasterizer::TakesPreparedValues).
    template <typename Finish>
    int TransformLanes(const LitVertex* vertices, int first, int end, Finish& finish, bool values);
    void DrawTriangle(int i0, int i1, int i2);
    // A triangle crossing a clip plane; kept out of line so that the common case needs no clip buffers.
    [[gnu::noinline]] void DrawClipped(int i0, int i1, int i2);
    void DrawLine(int i0, int i1);
    void DrawPoint(int i0);
    [[gnu::noinline]] void DrawPolygon(const RasterVertex* polygon, int count);
    // Primitives of `count` indices, or without indices of the vertices from `first` on.
    void Assemble(PrimitiveType type, const uint16_t* indices, int first, int count);
    bool Validate(const void* vertices, int vertexCount, const uint16_t* indices, int indexCount) const;

    Rasterizer& mRasterizer;
    Matrix4 mWorld;
    Matrix4 mView;
    Matrix4 mProjection;
    Matrix4 mWorldViewProjection;
    Matrix4 mWorldView;
    bool mbMatricesDirty = false;
    bool mbKeepEveryVertex = false;
    Viewport mViewport;
    float mGuard[4] = {};  // x min, x max, y min, y max of the guard band in clip-space x/w, y/w
    float mFogStart = 0;
    float mFogEnd = 1;
    Counts mCounts;

    // Per-call scratch; grows to the largest call and is then reused.
    std::vector<ClipVertex> mClip;
    std::vector<RasterVertex> mScreen;
    std::vector<Rasterizer::PreparedVertex> mPrepared;  // for each vertex in mScreen
};
}  // namespace platform::gfx::raster
