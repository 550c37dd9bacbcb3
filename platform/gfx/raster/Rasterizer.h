// Draws screen-space triangles, lines and points into a 16-bit target with a 16-bit z-buffer.
// Triangles follow the top-left fill rule on a 1/16-pixel grid: a pixel centre on an edge shared by two
// triangles belongs to exactly one of them.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/SampledTexture.h"

#include <cstdint>

namespace platform::gfx::raster
{
class Rasterizer
{
public:
    static constexpr int kSubPixelBits = 4;
    // Screen coordinates beyond this many pixels from the origin are not drawn; geometry clips to it first.
    static constexpr float kMaxCoordinate = 1 << 20;
    // Larger targets and depth buffers are refused.
    static constexpr int kMaxTargetSize = 8192;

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

    // Fills solid, whatever the fill mode; flat shading takes the colours of `a`.
    void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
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

private:
    void UpdateScissor();
    bool DepthActive() const;
    void ChoosePath();
    // Small untextured opaque triangles in eight-column blocks; false leaves the triangle to the row walk.
    bool DrawSmall(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, const int* xs,
                   const int* ys, int64_t area, int rowTop, int rowBottom, int minX, int maxX);

    // How triangles are drawn under the current state; chosen again when the state or texture changes.
    struct Path
    {
        bool fast = false;
        bool textured = false;
        bool linear = false;
        bool keyTest = false;
        bool depthActive = false;
        bool mip = false;
        int tex = 0;
        int zmode = 0;
    };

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
};

// The 16-bit value of a colour in a target format, and back.
uint16_t PackColor(PixelFormat format, uint32_t argb);
uint32_t UnpackColor(PixelFormat format, uint16_t pixel);
}  // namespace platform::gfx::raster
