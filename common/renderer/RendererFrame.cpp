// One frame: surfaces restored, the scene opened, every active camera rendered with the in-scene
// callback, the scene closed, the overlays and the after-scene callback, then the flip.

#include <cmath>
#include <cstdio>

#include "common/renderer/Camera.h"
#include "common/renderer/Font.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Viewport.h"
#include "platform/sys/Clock.h"

namespace gfx = platform::gfx;

// Draws one complete frame, with or without cameras. Overlays wait for EndFrame, because they are
// written to the back buffer after the scene has closed.
void Renderer::RenderFrame()
{
    BeginFrame();
    BeginScene();
    if (!mCameras || mCameras->IsEmpty())
    {
        SetCurrentViewport(mDefaultViewport);
        ClearViewport();
        // Without cameras the 3D callback still runs once, with a null camera and the default
        // view.
        RenderCamera(nullptr);
    }
    else
    {
        // Every frame starts from a clean picture: what no camera covers (and what a camera's own
        // drawing leaves) must not keep the last frame.
        SetCurrentViewport(mDefaultViewport);
        ClearViewport();
        using Iterator = Mapping<String, Camera*>::Iterator;
        Iterator it(*mCameras);
        while (MappingPair<String, Camera*>* pair = it.Value())
        {
            Camera* camera = pair->mValue;
            // Clearing mbActive does more than hide a camera: it is deleted here on the next
            // frame, so no pointer to it may be used after that.
            if (!camera->mbActive)
            {
                // Unlink first (the walk moves on from a copy), then delete with its viewport.
                Iterator doomed;
                doomed.Assign(it);
                it.Next();
                mCameras->Remove(doomed);
                delete camera;
                continue;
            }
            camera->Update();
            camera->Render();
            it.Next();
        }
    }
    EndScene();
    EndFrame();
}

// The counters start again only once the surfaces are usable; when a restore fails, the frame
// number and totals stay as they were.
void Renderer::BeginFrame()
{
    if (!RestoreSurfaces())
    {
        return;
    }
    mTrianglesThisFrame = 0;
    mVerticesThisFrame = 0;
    mInFrame = true;
    ++mFrameNumber;
}

// Draws the overlays in a fixed order, the game's 2D callback last and so on top, then flips. With
// mAutoFlip off it returns false without an error, and the flip is left to the caller.
bool Renderer::EndFrame()
{
    if (mShowDebugTriangles)
    {
        DrawDebugTriangles();
    }
    if (mShowFps)
    {
        DrawFPS();
    }
    if (mShowEmulation)
    {
        DrawEmulationNotice();
    }
    if (mShowDebugText)
    {
        DrawDebugTextLines();
    }
    if (mShowLowFrameRate && static_cast<uint32_t>(mLowFrameRateThreshold) > mFps)
    {
        DrawLowFrameRateIndicator();
    }
    if (mFrameCallback2D)
    {
        mFrameCallback2D();
    }
    bool flipped = false;
    if (mAutoFlip)
    {
        flipped = Flip();
    }
    mInFrame = false;
    return flipped;
}

// mInScene follows the device's answer, so it is false when there is no device or the device
// refuses.
bool Renderer::BeginScene()
{
    mInScene = mDevice && mDevice->BeginScene() == gfx::DeviceResult::Ok;
    return mInScene;
}

bool Renderer::EndScene()
{
    const bool ok = mDevice && mDevice->EndScene() == gfx::DeviceResult::Ok;
    // If the device refuses to close the scene, the flag stays up, since the scene is then still
    // open.
    if (ok)
    {
        mInScene = false;
    }
    return ok;
}

// Sets the view and hands over to the game's 3D callback, which must cope with a null camera.
void Renderer::RenderCamera(Camera* camera)
{
    if (!mDeviceActive)
    {
        return;
    }
    if (camera)
    {
        // A camera is aimed either by its orientation or by a target point and an up vector; the
        // unused set of fields is ignored.
        if (camera->mbUseOrientation)
        {
            SetViewFromOrientation(camera->mPosition, camera->mOrientation);
        }
        else
        {
            SetViewLookAt(camera->mPosition, camera->mTarget, camera->mUp);
        }
    }
    else
    {
        SetViewFromOrientation(Vector3(0, 0, 0), Quat());
    }
    mCurrentMaterial = nullptr;
    if (mFrameCallback3D)
    {
        mFrameCallback3D(camera);
    }
}

// The viewport becomes the current one even if it is null or the device refuses it. Callers who
// need it to work must look at the result.
bool Renderer::SetCurrentViewport(Viewport* viewport)
{
    bool ok = false;
    if (mDevice && viewport && viewport->mViewport != 0)
    {
        ok = mDevice->SetCurrentViewport(viewport->mViewport) == gfx::DeviceResult::Ok;
    }
    mCurrentViewport = viewport;
    return ok;
}

// Clears only the current viewport's rectangle. With mClearEachFrame off, doing nothing counts as
// success.
bool Renderer::ClearViewport()
{
    if (!mClearEachFrame)
    {
        return true;
    }
    if (!mDevice || !mCurrentViewport)
    {
        return false;
    }
    const ViewportData& d = mCurrentViewport->mData;
    // The rectangle is given by its corners, not by its size: x 10 and width 300 give 10 to 310.
    const gfx::ClearRect rect{d.mX, d.mY, d.mX + d.mWidth, d.mY + d.mHeight};
    // Depth is cleared along with the colour only while the cached state has the z-buffer on.
    const uint32_t flags =
        gfx::kClearTarget | (mRenderStateCache.mZBuffer == RenderStateZBufferOn ? gfx::kClearZBuffer : 0u);
    return mDevice->Clear(mCurrentViewport->mViewport, &rect, 1, flags) == gfx::DeviceResult::Ok;
}

// Returns a new viewport that the caller owns and gives back through DeleteViewport, or null on
// failure.
Viewport* Renderer::CreateViewport(int x, int y, int width, int height)
{
    Viewport* viewport = new Viewport;
    if (mBackBuffer)
    {
        // The right and bottom edges are the last pixels inside, so a 640 by 480 buffer gives 639
        // and 479.
        viewport->mScreen = ScreenRect{0, 0, mBackBuffer->Width() - 1, mBackBuffer->Height() - 1};
    }
    viewport->mData.mX = x;
    viewport->mData.mY = y;
    // The position is brought onto the screen before the requested size is stored, and the whole
    // is clamped again afterwards.
    viewport->ClampToScreen();
    viewport->mData.mWidth = width;
    viewport->mData.mHeight = height;
    viewport->ClampToScreen();
    viewport->mData.mClip = ClipRectangle{};
    viewport->mData.mMinZ = 0.0f;
    viewport->mData.mMaxZ = 1.0f;
    if (!viewport->Initialize(*this))
    {
        delete viewport;
        // A failure while the device runs gives up on the renderer; during a switch, the switch's own
        // clean-up follows.
        if (mDeviceActive)
        {
            Shutdown();
        }
        return nullptr;
    }
    return viewport;
}

// Accepts null. The device side is freed only while a device exists and the id is not 0, the value
// ReleaseDeviceObjects leaves in camera viewports.
void Renderer::DeleteViewport(Viewport* viewport)
{
    if (!viewport)
    {
        return;
    }
    if (mDevice && viewport->mViewport != 0)
    {
        mDevice->DeleteViewport(viewport->mViewport);
    }
    if (mCurrentViewport == viewport)
    {
        mCurrentViewport = nullptr;
    }
    delete viewport;
}

// The camera must come from new, because RenderFrame deletes it once it is inactive.
void Renderer::AddCamera(const String& name, Camera* camera)
{
    if (!mCameras)
    {
        mCameras = std::make_unique<Mapping<String, Camera*>>();
    }
    mCameras->Insert(name, camera);
}

Camera* Renderer::FindCamera(const String& name) const
{
    const MappingPair<String, Camera*>* pair = mCameras ? mCameras->Find(name) : nullptr;
    return pair ? pair->mValue : nullptr;
}

// Without a device the answer is false, so the box counts as possibly visible and is not skipped.
bool Renderer::IsBoxOutsideView(const Vector3& low, const Vector3& high)
{
    const float lows[3] = {low.x, low.y, low.z};
    const float highs[3] = {high.x, high.y, high.z};
    return mDevice && mDevice->IsBoxOutsideView(lows, highs);
}

// Counts a batch and runs both hooks without drawing. Three indices make a triangle, so 36 indices
// add 12.
void Renderer::PassIndexedPrimitive(Direct3DLitVertex* vertices, int vertexCount, int indexCount)
{
    mTrianglesThisFrame += static_cast<uint32_t>(indexCount / 3);
    mVerticesThisFrame += static_cast<uint32_t>(vertexCount);
    if (mDrawHooks[0])
    {
        mDrawHooks[0](vertices, vertexCount);
    }
    if (mDrawHooks[1])
    {
        mDrawHooks[1](vertices, vertexCount);
    }
}

// Counts the batch, then draws it between the two hooks. The second hook runs even if drawing
// failed or no device exists, so work begun in the first can be finished there.
HRESULT Renderer::DrawIndexedPrimitive(Direct3DLitVertex* vertices, int vertexCount, uint16_t* indices,
                                       int indexCount, uint32_t flags)
{
    mTrianglesThisFrame += static_cast<uint32_t>(indexCount / 3);
    mVerticesThisFrame += static_cast<uint32_t>(vertexCount);
    if (mDrawHooks[0])
    {
        mDrawHooks[0](vertices, vertexCount);
    }
    HRESULT result = static_cast<HRESULT>(gfx::DeviceResult::Generic);
    if (mDevice)
    {
        result = static_cast<HRESULT>(mDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList,
                                                                    gfx::VertexType::LitVertex, vertices,
                                                                    vertexCount, indices, indexCount, flags));
    }
    if (mDrawHooks[1])
    {
        mDrawHooks[1](vertices, vertexCount);
    }
    return result;
}

// Prints the rate with this frame's triangle and vertex counts. The rate is renewed only once
// every mFpsSampleFrames frames.
void Renderer::DrawFPS()
{
    if (++mFpsFrames >= static_cast<uint32_t>(mFpsSampleFrames))
    {
        mFpsFrames = 0;
        const uint32_t now = platform::GetTickCount();
        // Samples that took no measurable time keep the last value rather than divide by zero.
        if (now != mFpsTime)
        {
            // Frames per second over the sample: 10 frames in 200 milliseconds give 1000 / 200 *
            // 10 = 50. The unsigned subtraction stays right when the tick count wraps round.
            mFps = static_cast<uint32_t>(1000.0 / static_cast<double>(now - mFpsTime) * mFpsSampleFrames);
        }
        mFpsTime = now;
    }
    char text[64];
    std::snprintf(text, sizeof text, "FPS: %02d (%d,%d)", static_cast<int>(mFps),
                  static_cast<int>(mTrianglesThisFrame), static_cast<int>(mVerticesThisFrame));
    DrawText(text, mFpsTextX, mFpsTextY, "Default");
}

void Renderer::DrawEmulationNotice()
{
    if ((mSoftware || mNoHardware) && mBackBuffer)
    {
        DrawText("Emulation", 4, mBackBuffer->Height() - 20, "Default");
    }
}

// Returns a wrapper the renderer keeps, so callers must not delete it. It is attached again only
// when the back buffer has been replaced.
Surface* Renderer::GetBackBufferSurface()
{
    if (!mBackBuffer)
    {
        return nullptr;
    }
    if (mBackBufferSurface->mSurface != mBackBuffer && !mBackBufferSurface->Attach(mBackBuffer))
    {
        return nullptr;
    }
    return mBackBufferSurface.get();
}

// Draws on the given surface, or on the back buffer if none is given. An unknown font name draws
// nothing and reports nothing.
void Renderer::DrawText(const char* text, int x, int y, const char* fontName, Surface* surface)
{
    if (!mFonts || !fontName)
    {
        return;
    }
    Font* font = nullptr;
    for (Mapping<String, Font*>::Iterator it(*mFonts); it.Value(); it.Next())
    {
        if (it.Value()->mKey == fontName)
        {
            font = it.Value()->mValue;
            break;
        }
    }
    if (!font)
    {
        return;
    }
    Surface* target = surface ? surface : GetBackBufferSurface();
    if (target)
    {
        font->DrawString(text, x, y, 0x7FFFFFFF, 0x7FFFFFFF, target);
    }
}

// Posts text for line n, from 0 to 1000; other numbers are ignored. Missing lines before it are
// added as empty entries, so the list has no gaps.
void Renderer::SetDebugTextLine(const char* text, int n)
{
    if (n < 0 || n > 1000)
    {
        return;
    }
    while (mDebugTextLines.GetCount() <= n)
    {
        mDebugTextLines.Add(PostedMessage{});
    }
    PostedMessage& line = mDebugTextLines[n];
    if (line.x == -1)
    {
        line.x = 4;
        line.y = 16 + 12 * n;
    }
    line.text = text ? text : "";
    line.pending = true;
}

void Renderer::DrawDebugTextLines()
{
    for (int i = 0; i < mDebugTextLines.GetCount(); ++i)
    {
        PostedMessage& line = mDebugTextLines[i];
        if (line.x > -1 && line.pending)
        {
            DrawText(line.text.CStr(), line.x, line.y, "Default");
            // Each text is shown once, so a line that should stay on screen must be posted again
            // for every frame.
            line.pending = false;
        }
    }
}

void Renderer::DrawLowFrameRateIndicator()
{
    const uint32_t now = platform::GetTickCount();
    // Every whole half second flips the picture; counted at once, so a long gap costs no more than a
    // short one.
    const double elapsed = static_cast<double>(mLowFrameRateClock) + (now - mLowFrameRateTime) * 0.001;
    const double halves = std::floor(elapsed / 0.5);
    // An even number of flips ends on the same picture, so only an odd one changes it. With 1.7
    // seconds elapsed there are 3 halves: the picture changes and 0.2 seconds are carried over.
    if (std::fmod(halves, 2.0) != 0.0)
    {
        mLowFrameRatePhase = 1 - mLowFrameRatePhase;
    }
    mLowFrameRateClock = static_cast<float>(elapsed - halves * 0.5);
    Surface* bitmap = mLowFrameRateBitmaps[mLowFrameRatePhase];
    Surface* back = GetBackBufferSurface();
    if (bitmap && back)
    {
        // Sets the picture in the top right corner: a 32 pixel bitmap on a 640 pixel buffer starts
        // at x 608.
        bitmap->BlitNoScaleNoClip(*back, back->mWidth - bitmap->mWidth, 0);
        mLowFrameRateTime = now;
    }
}
