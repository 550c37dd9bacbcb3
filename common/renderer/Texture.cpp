/*
 * Manages the device side of a surface and plays frame animations on it. The device texture is
 * made lazily from the surface, and the handle is then fetched from that device texture. An
 * animated texture keeps one device texture per frame and copies the current one over its own
 * picture with Load, so its handle stays the same while the picture changes.
 */
#include "common/renderer/Texture.h"

#include <cmath>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"

namespace gfx = platform::gfx;

Texture::Texture() = default;

Texture::~Texture()
{
    Free();
}

void Texture::Free()
{
    mD3DTexture.reset();
    mHandle = 0;
    mSurface.reset();
    mLockPointer = nullptr;
}

void Texture::ReleaseDeviceTexture()
{
    mD3DTexture.reset();
    mHandle = 0;
}

// The device texture stays tied to the surface it was made from. Code that replaces mSurface has
// to call ReleaseDeviceTexture() first, or the old one is returned here.
gfx::Texture3D* Texture::GetD3DTexture()
{
    if (!mD3DTexture && mSurface)
    {
        mD3DTexture = std::make_unique<gfx::Texture3D>(mSurface);
    }
    return mD3DTexture.get();
}

void Texture::DetermineHandle()
{
    gfx::Device3D* device = TheRenderer().mDevice.get();
    gfx::Texture3D* texture = GetD3DTexture();
    // Starting from a failure sends a missing device or a missing surface down the same error path
    // as a failed GetHandle().
    gfx::DeviceResult result = gfx::DeviceResult::Generic;
    if (device && texture)
    {
        result = texture->GetHandle(*device, mHandle);
    }
    if (result != gfx::DeviceResult::Ok)
    {
        mHandle = 0;
        LogLine("Texture [", mFileName, "] failed in DetermineHandle");
        ThrowRendererError(94, kTextureSourceFile, "GetHandle()", static_cast<HRESULT>(result));
    }
}

bool Texture::Load(gfx::Texture3D& source)
{
    gfx::Texture3D* texture = GetD3DTexture();
    if (!texture)
    {
        ThrowRendererError(148, kTextureSourceFile, "Load()",
                           static_cast<HRESULT>(gfx::DeviceResult::Generic));
    }
    const gfx::DeviceResult result = texture->Load(source);
    if (result == gfx::DeviceResult::InvalidParams)
    {
        return false;
    }
    if (result != gfx::DeviceResult::Ok)
    {
        ThrowRendererError(148, kTextureSourceFile, "Load()", static_cast<HRESULT>(result));
    }
    return true;
}

void Texture::Update(float) {}

AnimatedTexture::AnimatedTexture() = default;

AnimatedTexture::~AnimatedTexture()
{
    ReleaseFrames();
}

void AnimatedTexture::ReleaseFrames()
{
    for (int i = 0; i < mFrames.GetCount(); ++i)
    {
        delete mFrames[i];
    }
    for (int i = 0; i < mFrameSurfaces.GetCount(); ++i)
    {
        delete mFrameSurfaces[i];
    }
    // The playing position is reset along with the frames; mMode and mInterval keep their values.
    mFrames.SetSize(0);
    mFrameSurfaces.SetSize(0);
    mCurrentFrame = 0;
    mTime = 0.0f;
    mbForward = true;
}

void AnimatedTexture::AddFrame(std::unique_ptr<Surface> surface)
{
    if (!surface || !surface->mSurface)
    {
        return;
    }
    mFrames.Add(new gfx::Texture3D(surface->mSurface));
    // The first surface is destroyed on return, so the surface of frame i, for i above 0, is
    // mFrameSurfaces[i - 1].
    if (mFrames.GetCount() > 1)
    {
        mFrameSurfaces.Add(surface.release());
    }
}

// Back and forth, the end frames are not shown twice: 4 frames run 0, 1, 2, 3, 2, 1, 0, 1. That
// makes the cycle 2 * (4 - 1) = 6 steps long.
void AnimatedTexture::Step()
{
    const int count = mFrames.GetCount();
    if (mMode == kModeLoop)
    {
        if (++mCurrentFrame >= count)
        {
            mCurrentFrame = 0;
        }
    }
    else if (mbForward)
    {
        if (++mCurrentFrame >= count)
        {
            mCurrentFrame = count - 2 < 0 ? 0 : count - 2;
            mbForward = false;
        }
    }
    else if (--mCurrentFrame < 0)
    {
        mCurrentFrame = count > 1 ? 1 : 0;
        mbForward = true;
    }
}

void AnimatedTexture::Update(float elapsedSeconds)
{
    const int count = mFrames.GetCount();
    if (count < 2)
    {
        return;
    }
    mTime += elapsedSeconds;
    if (mMode != kModeLoop && mMode != kModeBackAndForth)
    {
        return;
    }
    const int previous = mCurrentFrame;
    if (!(mInterval > 0.0f) || !std::isfinite(mTime))
    {
        // No usable interval: one frame per update rather than a loop that never ends.
        mTime = 0.0f;
        Step();
    }
    else
    {
        // Whole cycles bring the same frame and direction back: leave them out of a long step.
        const int cycle = mMode == kModeLoop ? count : 2 * (count - 1);
        // With 3 looping frames of 0.5 s, a step of 100.2 s is cut to 1.2 + 1.5 = 2.7 s. The loop
        // below then makes 5 steps instead of 200 and ends on the same frame.
        if (mTime / mInterval > 4.0f * static_cast<float>(cycle))
        {
            mTime = std::fmod(mTime, static_cast<float>(cycle) * mInterval) +
                    static_cast<float>(cycle) * mInterval;
        }
        while (mTime > mInterval)
        {
            Step();
            mTime -= mInterval;
        }
    }
    // The copy is made once per update, however many steps were taken, and not at all if they led
    // back to the same frame.
    if (mCurrentFrame != previous && mSurface)
    {
        // An error ends here, so the other animated textures still get their update.
        try
        {
            Load(*mFrames[mCurrentFrame]);
        }
        catch (const RendererError& error)
        {
            LogRendererError("AnimatedTexture::Update() failed during ", error);
        }
    }
}
