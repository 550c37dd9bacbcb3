// A small 565 target with a z-buffer, a rasterizer and a geometry pipeline over it, for the raster tests.
#pragma once

#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rastertest
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

// The projection the renderer builds: fov 90 degrees, square, so w = z; the viewport spans x/w and y/w
// from -1 to 1.
inline Matrix4 Projection(float nearZ, float farZ)
{
    Matrix4 m;
    m.m[1][1] = -1;
    // With w = z, the divide maps nearZ to depth 0 and farZ to 1. For near 1 and far 101 the terms
    // are 1.01 and -1.01, so z = 101 gives (102.01 - 1.01) / 101 = 1.
    m.m[2][2] = farZ / (farZ - nearZ);
    m.m[2][3] = 1;
    m.m[3][2] = -nearZ * farZ / (farZ - nearZ);
    m.m[3][3] = 0;
    return m;
}

class RasterFixture : public ::testing::Test
{
protected:
    explicit RasterFixture(int width = 32, int height = 32) : mWidth(width), mHeight(height)
    {
        Resize(width, height);
    }

    // The rasterizer is given raw pointers into the vectors, and assign may reallocate them, so
    // both buffers are bound again after every change of size.
    void Resize(int width, int height)
    {
        mWidth = width;
        mHeight = height;
        mPixels.assign(static_cast<size_t>(width) * height, 0);
        // The largest 16-bit depth, so a less or less-equal test starts with nothing in front.
        mDepth.assign(static_cast<size_t>(width) * height, 0xFFFF);
        // The pitch is in bytes, two per pixel: 64 for a row of 32.
        mRasterizer.SetRenderTarget({mPixels.data(), width * 2, width, height, PixelFormat::Rgb565});
        mRasterizer.SetDepthBuffer({mDepth.data(), width * 2, width, height});
        Viewport viewport;
        viewport.width = width;
        viewport.height = height;
        mPipeline.SetViewport(viewport);
    }

    // Coordinates are not checked: x equal to the width reads the next row's first pixel.
    uint16_t Pixel(int x, int y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
    uint16_t Depth(int x, int y) const { return mDepth[static_cast<size_t>(y) * mWidth + x]; }
    int CountPixels(uint16_t value) const
    {
        int n = 0;
        for (uint16_t p : mPixels) n += p == value ? 1 : 0;
        return n;
    }
    RasterState& State() { return mRasterizer.MutableState(); }

    static RasterVertex At(float x, float y, float z = 0.5f, uint32_t diffuse = 0xFFFFFFFF)
    {
        RasterVertex v;
        v.x = x;
        v.y = y;
        v.z = z;
        v.diffuse = diffuse;
        return v;
    }
    static RasterVertex AtUv(float x, float y, float u, float v, uint32_t diffuse = 0xFFFFFFFF)
    {
        RasterVertex out = At(x, y, 0.5f, diffuse);
        out.u = u;
        out.v = v;
        return out;
    }
    // Two triangles over [x0, x1) x [y0, y1), clockwise on screen.
    void FillRect(float x0, float y0, float x1, float y1, float z, uint32_t diffuse)
    {
        // Both halves use the same two corners for the shared diagonal, so the fill rule can give
        // each pixel centre on it to one triangle.
        mRasterizer.DrawTriangle(At(x0, y0, z, diffuse), At(x1, y0, z, diffuse), At(x0, y1, z, diffuse));
        mRasterizer.DrawTriangle(At(x1, y0, z, diffuse), At(x1, y1, z, diffuse), At(x0, y1, z, diffuse));
    }
    void FillRectUv(float x0, float y0, float x1, float y1, uint32_t diffuse = 0xFFFFFFFF)
    {
        mRasterizer.DrawTriangle(AtUv(x0, y0, 0, 0, diffuse), AtUv(x1, y0, 1, 0, diffuse),
                                 AtUv(x0, y1, 0, 1, diffuse));
        mRasterizer.DrawTriangle(AtUv(x1, y0, 1, 0, diffuse), AtUv(x1, y1, 1, 1, diffuse),
                                 AtUv(x0, y1, 0, 1, diffuse));
    }

    int mWidth;
    int mHeight;
    std::vector<uint16_t> mPixels;
    std::vector<uint16_t> mDepth;
    Rasterizer mRasterizer;
    // Declared after the rasterizer it is built from, so it is constructed later and destroyed
    // first.
    GeometryPipeline mPipeline{mRasterizer};
};

// 565 of 8-bit channels.
constexpr uint16_t Rgb(int r, int g, int b)
{
    // Low bits are cut off, not rounded: Rgb(255, 128, 0) is 31 << 11 | 32 << 5 = 0xFC00. Channels
    // must lie in 0 to 255, or they spill into a neighbouring field.
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
}  // namespace rastertest
