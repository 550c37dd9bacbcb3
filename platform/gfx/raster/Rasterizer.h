// Draws screen-space triangles, lines and points into a 16-bit target with a 16-bit z-buffer.
// Triangles follow the top-left fill rule on a 1/16-pixel grid: a pixel centre on an edge shared by two
// triangles belongs to exactly one of them.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/SampledTexture.h"
#include "platform/gfx/raster/SmallWalk.h"
#include "platform/gfx/raster/TexturedSpan.h"

#include <cstdint>
#include <memory>

namespace platform::gfx::raster
{
class BandPool;

class Rasterizer
{
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    static constexpr int kSubPixelBits = 4;
    // Screen coordinates beyond this many pixels from the origin are not drawn; geometry clips to it first.
    static constexpr float kMaxCoordinate = 1 << 20;
    // Larger targets and depth buffers are refused.
    static constexpr int kMaxTargetSize = 8192;
    // A thread drawing part of a split frame marks its rows in a table of one byte per 1 << kBandShift rows.
    static constexpr int kBandShift = kBandRowShift;
    static constexpr int kMaxThreads = 16;

    // Draws on this many threads (held to 1..kMaxThreads; 1 draws at once, on the calling thread). With more,
    // draws and clears are recorded and drawn by the other threads as they come, band by band of rows, and
    // finished at Flush, giving the pixels one thread gives. Changing the target or depth buffer flushes
    // first; draws not yet drawn when the rasterizer goes are dropped.
    void SetThreadCount(int count);
    // For tests and benchmarks: draws go through the band pool as they do with threads, the calling thread
    // recording and drawing them all, which shows what the pool itself costs. Until SetThreadCount.
    void UsePoolAlone();
    int ThreadCount() const;
    // Draws everything recorded and waits for it. Until then the target, the depth buffer and the textures
    // recorded draws use must not change, nor be read.
    void Flush();
    // Holds the SIMD forms of the spans to a level (None draws with the one-pixel reference forms only);
    // levels the processor lacks are not used. Every level draws the same pixels.
    void SetSimdLevel(SimdLevel level);
    SimdLevel GetSimdLevel() const { return mSimdLevel; }
    // Draws every triangle through the general pixel pipeline, the reference the fast paths must match.
    void SetReferenceOnly(bool on)
    {
        Flush();
        mbReferenceOnly = on;
        mbPathValid = false;
        ShareSettings();
    }

    void SetRenderTarget(const RenderTargetView& target);
    void SetDepthBuffer(const DepthBufferView& depth);
    // Limits drawing to [left, right) x [top, bottom), within the target.
    void SetScissor(int left, int top, int right, int bottom);
    void SetState(const RasterState& state) { mState = state; }
    const RasterState& State() const { return mState; }
    RasterState& MutableState() { return mState; }
    // Null draws untextured.
    void SetTexture(const SampledTexture* texture)
    {
        mTexture = texture;
        mbPathValid = false;
    }

    // Between these, small triangles may be drawn a few at a time: each is set up as it comes and drawn, in
    // order, before anything else draws, the target or depth buffer changes, or Flush; EndBatch draws the
    // rest. A batch is for one caller drawing a run of primitives, changing nothing else meanwhile.
    void BeginBatch() { mbBatching = true; }
    void EndBatch()
    {
        DrawQueued();
        mbBatching = false;
    }

    // Fills solid, whatever the fill mode; flat shading takes the colours of `a`.
    void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);

    // A vertex's position on the 1/16-pixel grid and its depth and colour as small untextured triangles
    // take them: made once for a vertex that several triangles share.
    struct PreparedVertex
    {
        alignas(32) double values[4];  // depth (z16), red, green and blue
        int x;
        int y;
        // kNotDrawable where the position is out of range or not finite, kNoFog for a NaN fog.
        uint32_t refused;
    };
    static constexpr uint32_t kNotDrawable = 1;
    static constexpr uint32_t kNoFog = 2;
    static void Prepare(const RasterVertex& v, PreparedVertex& out);
    // Prepare for four vertices at once, giving the same values; without `values` only the positions and
    // what is refused, leaving `values` as they were.
    static void Prepare4(const RasterVertex* const* v, PreparedVertex* const* out, bool values);
    // Whether triangles drawn with the current states and texture read a prepared vertex's `values`: not
    // when they are textured and set up in four lanes.
    bool TakesPreparedValues() const;
    // DrawTriangle with each vertex's values from Prepare.
    void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                      const PreparedVertex& pa, const PreparedVertex& pb, const PreparedVertex& pc);

    // Draws from a to b, leaving out the last pixel.
    void DrawLine(const RasterVertex& a, const RasterVertex& b);
    void DrawPoint(const RasterVertex& a);

    // Clears the rectangle (within the scissor's target) to a colour and/or a depth in 0..1.
    void Clear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth, float z);

    const RenderTargetView& Target() const { return mTarget; }

    struct Scissor
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    // The scissor as asked for, before it is held to the target.
    const Scissor& RequestedScissor() const { return mRequested; }
    const SampledTexture* Texture() const { return mTexture; }
    // The threads that draw, with more than one; whole draw calls may be handed to them.
    BandPool* Pool() const { return mPool.get(); }

    // Where draws go instead of being drawn, when they are drawn later on other threads.
    class Recorder
    {
    public:
        // Notes the states the next command is drawn with.
        virtual void Sync(const RasterState& state, const SampledTexture* texture, const Scissor& scissor) = 0;
        // With the rows [top, bottom) it may draw, as TriangleRows finds them.
        virtual void AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int top,
                                 int bottom) = 0;
        // A small untextured triangle set up for its walk, for recorders that take them.
        virtual void AddSmall(const detail::SmallTriangle& t, detail::PackedWalkFunction walk) = 0;
        // A small textured triangle set up for its walk, drawing every row, for recorders that take them.
        virtual void AddBlock(const detail::TexturedBlock& block, detail::TexturedBlockFunction walk) = 0;
        virtual void AddLine(const RasterVertex& a, const RasterVertex& b) = 0;
        virtual void AddPoint(const RasterVertex& a) = 0;
        virtual void AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                              float z) = 0;

    protected:
        ~Recorder() = default;
    };

private:
    friend class BandPool;
    // Hands the target, depth buffer and drawing settings to the threads' rasterizers.
    void ShareSettings();
    // Limits drawing to the rows [top, bottom), which `owned` marks (one byte per 1 << kBandShift rows), or
    // to every row for null; planes and fill decisions stay those of the whole target.
    void SetBands(const uint8_t* owned, int top, int bottom)
    {
        DrawQueued();
        mOwnedBands = owned;
        mOwnedTop = top;
        mOwnedBottom = bottom;
    }
    bool OwnsRows(int top, int bottom) const
    {
        return !mOwnedBands || (top < mOwnedBottom && bottom > mOwnedTop);
    }
    // The rows [top, bottom) a triangle of drawable positions may draw before the scissor, as DrawTriangle
    // finds them.
    static void TriangleRows(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int& top,
                             int& bottom);
    void UpdateScissor();
    bool DepthActive() const;
    void ChoosePath();
    template <bool kPrepared>
    void DrawTriangleWith(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                          const PreparedVertex* const* prepared);
    // Everything but the small blocks: planes from the vertex values, then rows.
    [[gnu::noinline]] void DrawPlanes(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                                      const int* xs, const int* ys, int64_t area, const int* order,
                                      int rowTop, int rowBottom, int minX, int maxX);
    void DrawQueued()
    {
        if ((mQueued | mBlocksQueued) != 0)
            WalkQueued();
    }
    [[gnu::noinline]] void WalkQueued();
    // Small untextured opaque triangles in eight-column blocks; false leaves the triangle to the row walk.
    // `prepared` holds the vertices' values, or is null.
    bool DrawSmall(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                   const PreparedVertex* const* prepared, const int* xs, const int* ys, int64_t area,
                   int rowTop, int rowBottom, int minX, int maxX);
    // Small textured triangles in eight-column blocks, queued in a batch (their rows fetched meanwhile);
    // false leaves the triangle to the row walk. Inlined into DrawTriangle, its only caller.
    [[gnu::always_inline]] inline bool DrawBlock(const RasterVertex& a, const RasterVertex& b,
                                                 const RasterVertex& c, const PreparedVertex* const* prepared,
                                                 const int* xs, const int* ys, int64_t area, int rowTop,
                                                 int rowBottom, int minX, int maxX);

    // How triangles are drawn under the current state; chosen again when the state or texture changes.
    struct Path
    {
        bool fast = false;
        bool textured = false;
        bool linear = false;
        bool keyTest = false;
        bool depthActive = false;
        bool mip = false;
        bool fog = false;    // the fast paths blend towards the fog colour
        bool blend = false;  // and over the target by the vertex alpha
        int tex = 0;
        int zmode = 0;
        detail::TexturedSpanFunction simd = nullptr;
        detail::TexturedBlockFunction block = nullptr;  // small textured triangles
        detail::TexturedBlockSetUpFunction blockSetUp = nullptr;  // theirs, or null for the two-lane one
        detail::SmallFunctions small;                   // small untextured ones
    };
    // Small triangles set up in a batch and not drawn yet, in order: untextured ones or textured blocks,
    // never both at once.
    static constexpr int kQueueSize = 16;
    static constexpr int kBlockQueueSize = 4;

    RenderTargetView mTarget;
    DepthBufferView mDepth;
    RasterState mState;
    const SampledTexture* mTexture = nullptr;
    Scissor mRequested{0, 0, 1 << 30, 1 << 30};
    Scissor mClip;
    Path mPath;
    RasterState mPathState;
    const SampledTexture* mPathTexture = nullptr;
    uint32_t mPathTextureVersion = 0;
    bool mbPathValid = false;
    bool mbReferenceOnly = false;
    const uint8_t* mOwnedBands = nullptr;
    int mOwnedTop = 0;
    int mOwnedBottom = 0;
    SimdLevel mSimdLevel = SupportedSimdLevel();
    std::unique_ptr<BandPool> mPool;
    Recorder* mRecorder = nullptr;  // the pool, or the work a pool thread records
    // Small untextured triangles are set up before they are recorded (by the pool's threads).
    bool mbRecordSetUp = false;
    int mRecordedTop = 0;  // the rows of the triangle being recorded
    int mRecordedBottom = 0;
    bool mbBatching = false;
    int mQueued = 0;
    detail::SmallWalkFunction mQueueWalks[kQueueSize];
    detail::SmallTriangle mQueue[kQueueSize];
    int mBlocksQueued = 0;
    detail::TexturedBlockFunction mBlockWalks[kBlockQueueSize];
    detail::TexturedBlock mBlocks[kBlockQueueSize];
};

// The 16-bit value of a colour in a target format, and back.
uint16_t PackColor(PixelFormat format, uint32_t argb);
uint32_t UnpackColor(PixelFormat format, uint16_t pixel);
}  // namespace platform::gfx::raster
