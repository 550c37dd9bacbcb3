/*
 * Keeps a device viewport in step with the stored pixel, clip and depth data, and derives the four
 * side planes from the renderer's projection. Initialize has to succeed first, since Update and
 * SetBackgroundMaterial both refuse a zero id. ClampToScreen changes the stored data alone, so the
 * device sees its result at the next Update.
 */
#include "common/renderer/Viewport.h"

#include <algorithm>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"

namespace gfx = platform::gfx;

Viewport::Viewport()
{
    for (Vector4& plane : mFrustumPlanes)
    {
        plane = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

void Viewport::ClampToScreen()
{
    // The position is clamped before the size because the size limits depend on it. Edges are
    // inclusive, hence the + 1 below: with mRight = 639 and mX = 600, at most 40 pixels of width
    // remain.
    mData.mX = std::clamp(mData.mX, mScreen.mLeft, std::max(mScreen.mLeft, mScreen.mRight));
    mData.mY = std::clamp(mData.mY, mScreen.mTop, std::max(mScreen.mTop, mScreen.mBottom));
    mData.mWidth = std::clamp(mData.mWidth, 0, mScreen.mRight + 1 - mData.mX);
    mData.mHeight = std::clamp(mData.mHeight, 0, mScreen.mBottom + 1 - mData.mY);
}

bool Viewport::Initialize(Renderer& renderer)
{
    gfx::Device3D* device = renderer.mDevice.get();
    if (!device || !renderer.mBackBuffer)
    {
        return false;
    }
    uint32_t id = 0;
    if (device->CreateViewport(id) != gfx::DeviceResult::Ok)
    {
        return false;
    }
    if (device->AddViewport(id) != gfx::DeviceResult::Ok)
    {
        device->DeleteViewport(id);
        return false;
    }
    mViewport = id;
    mScreen = ScreenRect{0, 0, renderer.mBackBuffer->Width() - 1, renderer.mBackBuffer->Height() - 1};
    return Update(renderer);
}

bool Viewport::Update(Renderer& renderer)
{
    gfx::Device3D* device = renderer.mDevice.get();
    if (!device || mViewport == 0)
    {
        return false;
    }
    gfx::ViewportParams params;
    params.x = mData.mX;
    params.y = mData.mY;
    params.width = mData.mWidth;
    params.height = mData.mHeight;
    params.clipX = mData.mClip.mX;
    params.clipY = mData.mClip.mY;
    params.clipWidth = mData.mClip.mWidth;
    params.clipHeight = mData.mClip.mHeight;
    params.minZ = mData.mMinZ;
    params.maxZ = mData.mMaxZ;
    if (device->SetViewport(mViewport, params) != gfx::DeviceResult::Ok)
    {
        // A refused update gives up the id, so later calls return false until Initialize makes a
        // new one.
        device->DeleteViewport(mViewport);
        mViewport = 0;
        return false;
    }
    Vector3 corners[4];
    // The planes depend on the projection as well as the clip rectangle, so a changed projection
    // needs another Update.
    ComputeNearCorners(renderer.mProjection, mData.mClip, corners);
    ComputeSidePlanes(corners, mFrustumPlanes);
    return true;
}

bool Viewport::SetBackgroundMaterial(Renderer& renderer, const Material* material)
{
    return material && renderer.mDevice && mViewport != 0 &&
           renderer.mDevice->SetBackground(mViewport, material->mHandle) == gfx::DeviceResult::Ok;
}
