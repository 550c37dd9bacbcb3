// Switching between full screen and a window: buffers, z-buffer, device, default viewport and device
// defaults, with the game's destroy and create callbacks around each rebuild; presentation and
// lost-surface recovery.
#include <algorithm>

#include "common/renderer/BitmapManager.h"
#include "common/renderer/Camera.h"
#include "common/renderer/DeviceStateTarget.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/Viewport.h"
#include "core/Debugger.h"

namespace gfx = platform::gfx;

namespace
{
// Both texts follow an out-of-memory message as advice: in full screen the user can choose a
// smaller mode, while in a window only the desktop settings can free memory.
constexpr const char* kNoVideoMemoryFullscreen =
    "Please restart the program and try another fullscreen mode with less resolution or lower bit depth.";
constexpr const char* kNoVideoMemoryWindowed =
    "To run this program in a window of this size, please adjust your display settings for a smaller desktop "
    "area or a lower palette size and restart the program.";

// Groups the two memory codes so that the surface and z-buffer paths add the advice text only when
// memory is the cause.
bool IsOutOfMemory(gfx::Result result)
{
    return result == gfx::Result::OutOfVideoMemory || result == gfx::Result::OutOfMemory;
}

// RendererError and mLastResult hold a plain number, so each platform result is converted here
// before it is stored or thrown.
HRESULT Code(gfx::Result result)
{
    return static_cast<HRESULT>(result);
}

// Leaves by exception, so code after a call may rely on the tested condition. A failure with no
// device code behind it keeps the default 0, which the log then words as no error.
[[noreturn]] void Fail(int line, const char* call, HRESULT result = 0)
{
    ThrowRendererError(line, kRendererSourceFile, call, result);
}
}  // namespace

// Returns the result instead of throwing, unlike SetDisplayMode. mIsFullscreen takes the requested
// mode, and Flip, CheckForPalettized and HandleWM_SIZE choose their path by it.
HRESULT Renderer::SetCoopLevel(bool fullscreen)
{
    // While this is set, HandleWindowMessage ignores size messages, so one that arrives from
    // within the call cannot start a second rebuild in the middle of the switch.
    mChangingMode = true;
    const gfx::Result result = mDisplay ? mDisplay->SetCooperativeLevel(fullscreen) : gfx::Result::Generic;
    mIsFullscreen = fullscreen;
    mChangingMode = false;
    return Code(result);
}

// Needs mDisplay to exist, which Fullscreen checks before it starts. Failure is thrown, because
// buffers built for the wrong mode would be of no use.
void Renderer::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    mChangingMode = true;
    const gfx::Result result = mDisplay->SetDisplayMode(width, height, bitsPerPixel);
    mChangingMode = false;
    if (!gfx::Succeeded(result))
    {
        LogLine("SetDisplayMode to ", width, "x", height, "x", bitsPerPixel, " failed.");
        Fail(__LINE__, "Renderer::SetDisplayMode()", Code(result));
    }
}

// Having no display counts as success, since there is then no mode to put back.
bool Renderer::RestoreDisplayMode()
{
    return !mDisplay || gfx::Succeeded(mDisplay->RestoreDisplayMode());
}

// Takes the description by value, so the change of memory type below never reaches the caller's
// copy. Throws on failure, so a normal return means that the surface was made.
void Renderer::CreateSurface(gfx::SurfaceDesc desc, std::shared_ptr<gfx::Surface>& out, bool fullscreen)
{
    if (mSoftware)
    {
        // In software mode the video memory bit is removed as well as the system memory bit added,
        // so the two are never requested together.
        desc.caps = (desc.caps & ~gfx::kCapsVideoMemory) | gfx::kCapsSystemMemory;
    }
    const gfx::Result result = mDisplay->CreateSurface(desc, out);
    if (!gfx::Succeeded(result))
    {
        mLastResult = Code(result);
        if (IsOutOfMemory(result))
        {
            LogLine("There was not enough video memory to create the rendering surface.\n",
                    fullscreen ? kNoVideoMemoryFullscreen : kNoVideoMemoryWindowed);
        }
        Fail(__LINE__, "CreateSurface()", Code(result));
    }
}

// The order is fixed by what each step uses: the palette and z-buffer are attached to the back
// buffer, the device is bound to both, and the viewport needs the device. The z-buffer takes the
// sizes CreateBuffers stored after raising them to the minimum, so that it matches the back
// buffer, while the viewport takes the sizes asked for. Any step may throw, and the caller then
// clears up what was built.
void Renderer::CreateDeviceChain(int driver, int width, int height, bool fullscreen)
{
    CreateBuffers(width, height, fullscreen, mDrivers[driver].isHardware);
    CheckForPalettized();
    CreateZBuffer(mBufferWidth, mBufferHeight, mDrivers[driver]);
    CreateDevice(driver);
    CreateDefaultViewport(width, height);
}

// Last stage of Fullscreen, Window and a resize. The game's create callback runs once the
// background material exists, and its refusal is treated like a device error.
void Renderer::FinishDeviceSetup()
{
    CreateBackgroundMaterial();
    if (!CallDeviceCreateCallback(mBufferWidth, mBufferHeight))
    {
        Fail(__LINE__, "CallDeviceCreateCallback()");
    }
    // Set after the callback, so every switch ends with the default states whatever the callback
    // changed.
    SetDefaultRenderStates();
    // Set last: until then Flip, RenderCamera and HandleWindowMessage do nothing, so none of them
    // can work on a half-built device.
    mDeviceActive = true;
}

// Builds either a flip chain or a front buffer with a separate back buffer. On failure it drops
// all three members before throwing again, so no half of a pair remains.
void Renderer::CreateBuffers(int width, int height, bool fullscreen, bool videoMemory)
{
    // A window may be dragged down to almost nothing, so each side is raised to kMinBufferSide;
    // larger sides pass unchanged.
    mBufferWidth = std::max(width, kMinBufferSide);
    mBufferHeight = std::max(height, kMinBufferSide);
    try
    {
        if (fullscreen)
        {
            gfx::SurfaceDesc desc;
            // No width or height is given here, because a primary surface takes its size from the
            // display mode. SetDisplayMode must therefore have run before.
            desc.caps = gfx::kCapsPrimarySurface | gfx::kCapsFlip | gfx::kCapsComplex | gfx::kCaps3DDevice |
                        (videoMemory ? gfx::kCapsVideoMemory : 0u);
            desc.backBufferCount = 1;
            CreateSurface(desc, mFrontBuffer, true);
            // The back buffer was created as part of the chain and is only fetched here, unlike
            // the windowed one, which is a surface of its own.
            const gfx::Result result = mFrontBuffer->GetAttachedSurface(gfx::kCapsBackBuffer, mBackBuffer);
            if (!gfx::Succeeded(result))
            {
                Fail(__LINE__, "GetAttachedSurface()", Code(result));
            }
        }
        else
        {
            gfx::SurfaceDesc front;
            front.caps = gfx::kCapsPrimarySurface;
            CreateSurface(front, mFrontBuffer, false);
            gfx::SurfaceDesc back;
            // A window shares the primary surface with the desktop, so drawing goes to an
            // offscreen surface that Flip copies to the screen.
            back.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3DDevice |
                        (videoMemory ? gfx::kCapsVideoMemory : gfx::kCapsSystemMemory);
            back.width = mBufferWidth;
            back.height = mBufferHeight;
            CreateSurface(back, mBackBuffer, false);
            gfx::Result result = mDisplay->CreateClipper(mClipper);
            if (!gfx::Succeeded(result))
            {
                Fail(__LINE__, "CreateClipper()", Code(result));
            }
            // Headless there is no window: the clipper then cuts to the display's client area alone.
            if (mWindow)
            {
                if (result = mClipper->SetWindow(mWindow); !gfx::Succeeded(result))
                {
                    Fail(__LINE__, "mClipper->SetHWnd()", Code(result));
                }
            }
            // From here on, copies to the front buffer are cut to the clipper's area, so they do
            // not paint over the rest of the desktop.
            mFrontBuffer->SetClipper(mClipper);
        }
        // Asks the surface where it really lies instead of trusting the request, as software mode
        // may have changed that. CreateDevice refuses a hardware driver when this is false.
        mBackBufferInVideoMemory = (mBackBuffer->Caps() & gfx::kCapsVideoMemory) != 0;
        ClearBuffers();
    }
    catch (const RendererError& error)
    {
        // The detailed error is logged here, since the one thrown below names only this method and
        // carries no result code.
        LogRendererError("Renderer::CreateBuffers() failed during ", error);
        mBackBuffer.reset();
        mFrontBuffer.reset();
        mClipper.reset();
        Fail(__LINE__, "Renderer::CreateBuffers()");
    }
}

// Fills whichever of the two buffers exist and throws on the first failure. RestoreSurfaces and
// Flip catch that error themselves; elsewhere it ends the switch in progress.
void Renderer::ClearBuffers()
{
    for (const std::shared_ptr<gfx::Surface>& surface : {mFrontBuffer, mBackBuffer})
    {
        if (!surface)
        {
            continue;
        }
        const gfx::Result result = surface->ColorFill(nullptr, 0);
        if (!gfx::Succeeded(result))
        {
            Fail(__LINE__, "ClearBuffers() : Blt()", Code(result));
        }
    }
}

// Does its work only for an 8-bit back buffer; other formats leave with mPalettised false and no
// palette made. It needs both buffers, and mIsFullscreen must already hold the new mode.
void Renderer::CheckForPalettized()
{
    mPalettised = mBackBuffer->Format() == gfx::PixelFormat::Palette8;
    if (!mPalettised)
    {
        return;
    }
    // The layer has no system palette to copy: the working palette starts black, with the entries the
    // system keeps marked as such.
    gfx::PaletteEntry entries[256];
    for (int i = 0; i < 256; ++i)
    {
        // In full screen only entries 0 and 255 are reserved, leaving 254. In a window the first
        // ten and last ten are, 0 to 9 and 246 to 255, which leaves 236.
        const bool reserved = mIsFullscreen ? (i == 0 || i == 255) : (i < 10 || i >= 246);
        entries[i].flags = reserved ? 0x40 : 1;
    }
    gfx::Result result = mDisplay->CreatePalette(
        gfx::kPalette8Bit | gfx::kPaletteAllow256 | gfx::kPaletteInitialize, entries, mPalette);
    if (!gfx::Succeeded(result))
    {
        Fail(__LINE__, "CheckForPalettized() : CreatePalette()", Code(result));
    }
    // Both buffers get the same palette object, so an index means the same colour in either after
    // a flip or a copy. If one refuses, the palette is dropped and mPaletteSet is not raised.
    if (result = mBackBuffer->SetPalette(mPalette); !gfx::Succeeded(result))
    {
        mPalette.reset();
        Fail(__LINE__, "CheckForPalettized() : BackBuffer SetPalette()", Code(result));
    }
    if (result = mFrontBuffer->SetPalette(mPalette); !gfx::Succeeded(result))
    {
        mPalette.reset();
        Fail(__LINE__, "CheckForPalettized() : FrontBuffer SetPalette()", Code(result));
    }
    mPaletteSet = true;
}

// Leaves mZBuffer empty, without an error, when the driver has no z-buffering. Otherwise it
// returns with a z-buffer attached to the back buffer or throws with mZBuffer empty.
void Renderer::CreateZBuffer(int width, int height, const DriverInfo& driver)
{
    mZBuffer.reset();
    if (!driver.doesZBuffer)
    {
        return;
    }
    // This is a mask with one bit for each depth on offer, tested from deepest to shallowest: a
    // driver offering 16 and 24 gets 24.
    const uint32_t depths = driver.desc.zBufferBitDepth;
    int bits = 0;
    if (depths & gfx::kBitDepth32)
    {
        bits = 32;
    }
    else if (depths & gfx::kBitDepth24)
    {
        bits = 24;
    }
    else if (depths & gfx::kBitDepth16)
    {
        bits = 16;
    }
    else if (depths & gfx::kBitDepth8)
    {
        bits = 8;
    }
    else
    {
        // A driver that claims z-buffering but offers none of the four depths is an error, not a
        // reason to go on without one.
        LogLine("Unsupported Z-buffer depth requested by device.");
        Fail(__LINE__, "CreateZBuffer()");
    }
    gfx::SurfaceDesc desc;
    desc.caps = gfx::kCapsZBuffer | (driver.isHardware ? gfx::kCapsVideoMemory : gfx::kCapsSystemMemory);
    desc.width = width;
    desc.height = height;
    desc.zBufferBitDepth = bits;
    gfx::Result result = mDisplay->CreateSurface(desc, mZBuffer);
    if (!gfx::Succeeded(result))
    {
        if (IsOutOfMemory(result))
        {
            LogLine("There was not enough video memory to create the Z-buffer surface.\n",
                    mIsFullscreen ? kNoVideoMemoryFullscreen : kNoVideoMemoryWindowed);
        }
        mZBuffer.reset();
        Fail(__LINE__, "CreateZBuffer()", Code(result));
    }
    // The device draws to the back buffer, so the depth surface is attached there, and both must
    // have the same size.
    if (result = mBackBuffer->AddAttachedSurface(mZBuffer); !gfx::Succeeded(result))
    {
        mZBuffer.reset();
        Fail(__LINE__, "CreateZBuffer() : AddAttachedSurface()", Code(result));
    }
    // Creation may succeed in another kind of memory than requested, so the surface is asked. A
    // hardware driver cannot go on with a z-buffer in system memory.
    mZBufferInVideoMemory = (mZBuffer->Caps() & gfx::kCapsVideoMemory) != 0;
    if (driver.isHardware && !mZBufferInVideoMemory)
    {
        LogLine("Could not fit the Z-buffer in video memory for this hardware device.");
        mZBuffer.reset();
        Fail(__LINE__, "CreateZBuffer()");
    }
}

// Hands the device the current pixel and depth memory. The views hold raw pointers, so this has to
// run again whenever that memory may have changed: after a new device, a flip or a restore.
void Renderer::BindRenderTarget()
{
    if (!mDevice || !mBackBuffer)
    {
        return;
    }
    // Blits, fills and views of the target within a scene first draw what the raster threads hold.
    auto settle = [this]
    {
        // The surfaces keep this function and may call it after the device has gone, hence the
        // test on each call.
        if (mDevice)
            mDevice->Flush();
    };
    mBackBuffer->SetPendingDraws(settle);
    if (mZBuffer)
        mZBuffer->SetPendingDraws(settle);
    const gfx::PixelView pixels = mBackBuffer->View();
    gfx::raster::RenderTargetView target;
    // Only a 16-bit colour format is passed on; for other formats the view stays empty and the
    // device is given that.
    if (gfx::BitsPerPixel(pixels.format) == 16)
    {
        target = {reinterpret_cast<uint16_t*>(pixels.pixels), pixels.pitch, pixels.width, pixels.height,
                  pixels.format};
    }
    gfx::raster::DepthBufferView depth;
    if (mZBuffer)
    {
        const gfx::DepthView z = mZBuffer->Depth();
        // Depth follows the same rule: without a z-buffer, or with one that is not 16 bits deep,
        // the depth view stays empty.
        if (z.bitDepth == 16)
        {
            depth = {reinterpret_cast<uint16_t*>(z.depth), z.pitch, z.width, z.height};
        }
    }
    mDevice->SetRenderTarget(target, depth);
}

// Replaces the device with one for the given driver. The buffers and z-buffer must already exist,
// because the new device is bound to them before this returns.
void Renderer::CreateDevice(int driver)
{
    // The cache and the state target are detached before the old device is destroyed, since the
    // target is given a bare pointer that would otherwise dangle.
    mRenderStateCache.SetTarget(nullptr, true);
    mStateTarget->SetDevice(nullptr);
    mDevice.reset();
    const DriverInfo& info = mDrivers[driver];
    if (info.isHardware && !mBackBufferInVideoMemory)
    {
        LogLine("Could not fit the rendering surfaces in video memory for this hardware device.");
        Fail(__LINE__, "CreateDevice()");
    }
    // mCurrentDriverInfo points into mDrivers, so it holds only as long as that list is not
    // rebuilt.
    mCurrentDriver = driver;
    mCurrentDriverInfo = &mDrivers[driver];
    mDevice = gfx::Device3D::Create(info.guid);
    if (!mDevice)
    {
        Fail(__LINE__, "CreateDevice() : CreateDevice()", Code(gfx::Result::Generic));
    }
    // Grows by one with each device made, so a number noted earlier differs once the device has
    // been replaced.
    ++mDeviceSerial;
    if (mTextureManager)
    {
        // The old device's formats say nothing about the new one, so the list is emptied even when
        // the driver has no textures and nothing is read in its place.
        mTextureManager->ClearTextureFormats();
        if (info.doesTextures && !mTextureManager->EnumerateTextureFormats())
        {
            mDevice.reset();
            Fail(__LINE__, "CreateDevice() : EnumerateTextureFormats()");
        }
    }
    // Target first, then states: the cache is connected only when the state target already has the
    // new device, so that nothing it sends goes to an empty one.
    BindRenderTarget();
    mStateTarget->SetDevice(mDevice.get());
    mRenderStateCache.SetTarget(mStateTarget.get(), info.doesZBuffer);
    ResetTransforms();
}

// Makes the whole-picture viewport and selects it. During a switch mDeviceActive is false, so a
// failure in CreateViewport comes back as null and is thrown here, without a shutdown.
void Renderer::CreateDefaultViewport(int width, int height)
{
    mDefaultViewport = CreateViewport(0, 0, width, height);
    if (!mDefaultViewport)
    {
        Fail(__LINE__, "CreateDevice() : CreateViewport()");
    }
    mCurrentViewport = mDefaultViewport;
}

// Replaces the black, opaque, untextured material behind the scene. The renderer owns it; the
// viewport receives only a pointer.
void Renderer::CreateBackgroundMaterial()
{
    DeleteBackgroundMaterial();
    mBackgroundMaterial = std::make_unique<Material>();
    mBackgroundMaterial->Create();
    mBackgroundMaterial->SetColor(0, 0, 0, 255);
    mBackgroundMaterial->SetPower(0.0f);
    mBackgroundMaterial->SetTextureHandle(0);
    mBackgroundMaterial->mbEnabled = true;
    mBackgroundMaterial->Update();
    // A resize that keeps its buffers also keeps the default viewport, yet the material it was
    // given has just been deleted, so it must be handed the new one.
    if (mDefaultViewport)
    {
        mDefaultViewport->SetBackgroundMaterial(*this, mBackgroundMaterial.get());
    }
}

void Renderer::DeleteBackgroundMaterial()
{
    mBackgroundMaterial.reset();
}

// Fullscreen and Window pass true, because they freed all textures beforehand. A resize passes
// false: the pictures were kept, and only handles on the new device are needed.
void Renderer::ReloadDeviceResources(bool fromFiles)
{
    if (mTextureManager)
    {
        if (fromFiles)
        {
            mTextureManager->LoadAllTextures();
        }
        else if (mCurrentDriverInfo && mCurrentDriverInfo->doesTextures)
        {
            mTextureManager->DetermineAllHandles();
        }
    }
    mTexturesReady = true;
    // A material can carry a texture handle, so materials follow once the textures have theirs.
    if (mMaterialManager)
    {
        mMaterialManager->RestoreDeviceMaterials();
    }
}

// Brings the device and the cache to one known starting state. Without a current viewport it does
// nothing; with one the device refuses, it throws.
void Renderer::SetDefaultRenderStates()
{
    if (!mCurrentViewport)
    {
        return;
    }
    // Every way out from here closes the scene again, including the failing one, so none is left
    // open for the next frame.
    BeginScene();
    if (!SetCurrentViewport(mCurrentViewport))
    {
        EndScene();
        Fail(__LINE__, "Renderer::SetRenderState()");
    }
    RenderStateCache& c = mRenderStateCache;
    // A new device knows nothing of the values the cache remembers. Forgetting them first keeps a
    // default from being skipped as already set.
    c.Invalidate();
    c.SetZBuffer(RenderStateZBufferOn);
    c.SetPerspectiveCorrect(RenderStatePerspectiveOn);
    c.SetShadeMode(RenderStateShadeGouraud);
    c.SetTextureFilter(RenderStateFilterNearest);
    c.SetTextureBlend(RenderStateBlendModulate);
    c.SetFillMode(RenderStateFillSolid);
    c.SetDithering(RenderStateDitheringOff);
    c.SetSpecular(RenderStateSpecularOff);
    c.SetAntiAliasing(RenderStateAntiAliasingOff);
    c.SetFog(RenderStateFogOff);
    c.SetZBufferCompare(RenderStateZCompareLessEqual);
    c.SetCull(RenderStateCullCCW);
    c.SetTextureWrapU(RenderStateWrapUOff);
    c.SetTextureWrapV(RenderStateWrapVOff);
    c.SetAlphaBlend(RenderStateAlphaBlendOff);
    c.SetColorKey(RenderStateColorKeyOff);
    c.SetStipple(RenderStateStippleOff);
    // With blending off, these factors have no effect. Code that switches blending on must choose
    // its own, since zero for both source and destination gives black.
    c.SetAlphaBlendSourceMode(RenderStateSourceZero);
    c.SetAlphaBlendDestinationMode(RenderStateDestinationZero);
    c.SetZBufferWriteEnable(RenderStateZBufferWriteOn);
    EndScene();
}

// Takes down everything tied to the device, in the reverse order of use: viewport, textures and
// materials while the device still exists, then the device, then the buffers it draws to.
// LogSwitchFailure may run it a second time in one switch, on whatever has been built by then.
void Renderer::ReleaseDeviceObjects()
{
    DeleteBackgroundMaterial();
    if (mCurrentViewport == mDefaultViewport)
    {
        mCurrentViewport = nullptr;
    }
    DeleteViewport(mDefaultViewport);
    mDefaultViewport = nullptr;
    // Camera viewports belonged to the old device: they stop working rather than alias the new
    // device's viewports.
    if (mCameras)
    {
        for (Mapping<String, Camera*>::Iterator it(*mCameras); it.Value(); it.Next())
        {
            // An id of 0 means no device viewport to SetCurrentViewport and DeleteViewport. A
            // camera deleted later therefore cannot remove a viewport of the new device that
            // happens to have the same id.
            if (Viewport* viewport = it.Value()->mValue->mViewport)
            {
                viewport->mViewport = 0;
            }
        }
    }
    // Device textures and materials belong to the device; the pictures and descriptions stay.
    if (mTextureManager)
    {
        mTextureManager->ReleaseDeviceTextures();
    }
    if (mMaterialManager)
    {
        mMaterialManager->ReleaseDeviceMaterials();
    }
    // The current texture and material are forgotten with the device, so neither is taken for
    // selected on the next one.
    mCurrentTexture = nullptr;
    mCurrentMaterial = nullptr;
    mRenderStateCache.SetTarget(nullptr, true);
    mStateTarget->SetDevice(nullptr);
    mDevice.reset();
    mInScene = false;
    ReleaseBuffers();
}

void Renderer::FreeAllTextures()
{
    if (mTextureManager)
    {
        mTextureManager->FreeAllTextures();
    }
}

// Fullscreen and Window call this before the buffers go and ReloadBitmaps once the new chain
// stands; a resize leaves the bitmaps alone.
void Renderer::ReleaseBitmapSurfaces()
{
    if (mBitmapManager)
    {
        mBitmapManager->ReleaseSurfaces();
    }
}

void Renderer::ReloadBitmaps()
{
    if (mBitmapManager)
    {
        mBitmapManager->ReloadBitmaps();
    }
}

// Drops the buffers and all that hangs on them. The device must be gone or about to be rebound, as
// its target points into this memory.
void Renderer::ReleaseBuffers()
{
    // The wrapper given out by GetBackBufferSurface holds a share of the back buffer and would
    // keep it alive past the resets below.
    mBackBufferSurface->Free();
    // The stored function captures this renderer. Another holder may keep a surface alive for
    // longer, so it is removed before the shares are given up.
    for (const auto& surface : {mBackBuffer, mZBuffer})
        if (surface)
            surface->SetPendingDraws(nullptr);
    mZBuffer.reset();
    mPalette.reset();
    mPaletteSet = false;
    mClipper.reset();
    mBackBuffer.reset();
    mFrontBuffer.reset();
}

// Common end of a failed switch, leaving the renderer without a device and inactive. The destroy
// callback is called again, even if it ran at the start, because the create callback may have made
// objects before failing; its answer no longer matters.
void Renderer::LogSwitchFailure(const char* prefix, const RendererError& error)
{
    LogRendererError(prefix, error);
    mDeviceActive = false;
    CallDeviceDestroyCallback();
    ReleaseBitmapSurfaces();
    ReleaseDeviceObjects();
}

// Works in two stages. Until a mode and driver are chosen nothing is touched, and failure puts
// mDeviceActive back. After that the old device is taken down, and failure leaves none. Both
// return false, so mDeviceActive is what tells a caller whether the old picture still runs.
bool Renderer::Fullscreen(int width, int height, int bitsPerPixel)
{
    if (!mDisplay)
    {
        return false;
    }
    const bool wasActive = mDeviceActive;
    // The choice is made on local copies; the members change only once the old device is gone, so
    // a refused request leaves them valid.
    int driver = mCurrentDriver;
    int mode = mCurrentMode;
    mDeviceActive = false;
    // Choices first: a request that cannot be met leaves everything as it was.
    try
    {
        mode = FindMode(width, height, bitsPerPixel);
        if (mode < 0)
        {
            Fail(__LINE__, "Unable to find a display mode to match request");
        }
        PickDriverAndMode(driver, mode, false, width, height, bitsPerPixel);
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::Fullscreen() failed during ", error);
        mDeviceActive = wasActive;
        return false;
    }
    try
    {
        if (!CallDeviceDestroyCallback())
        {
            Fail(__LINE__, "CallDeviceDestroyCallback()");
        }
        // Still on the old chain: the visible screen is blanked before its textures and buffers
        // go.
        if (mIsFullscreen)
        {
            ClearBuffers();
        }
        // Textures and bitmap surfaces go first, while the device they were made with still
        // exists.
        FreeAllTextures();
        ReleaseBitmapSurfaces();
        ReleaseDeviceObjects();
        // Only a window's size is worth keeping. Going from one full-screen mode to another must
        // not overwrite it with the size of the first mode.
        if (!mIsFullscreen)
        {
            mSavedClientWidth = mClientWidth;
            mSavedClientHeight = mClientHeight;
        }
        const DisplayModeInfo& row = mDisplayModes[mode];
        mClientWidth = static_cast<int>(row.width);
        mClientHeight = static_cast<int>(row.height);
        mClientOriginX = 0;
        mClientOriginY = 0;
        // Exclusive control has to come before the change of mode, and mIsFullscreen must be true
        // before the chain is built.
        SetCoopLevel(true);
        SetDisplayMode(width, height, bitsPerPixel);
        SetCoopLevel(true);
        mCurrentMode = mode;
        mCurrentModeInfo = &mDisplayModes[mode];
        CreateDeviceChain(driver, width, height, true);
        // Textures were freed above, so they are read from files again. This and the bitmaps
        // precede FinishDeviceSetup, so the game's create callback finds them loaded.
        ReloadDeviceResources(true);
        ReloadBitmaps();
        FinishDeviceSetup();
        return true;
    }
    catch (const RendererError& error)
    {
        LogSwitchFailure("Renderer::Fullscreen() failed during ", error);
        return false;
    }
}

// Mirrors Fullscreen, with the same two stages and the same two meanings of false. It is also
// refused, with nothing touched, when the display is not the primary one.
bool Renderer::Window(int width, int height)
{
    if (!mDisplay)
    {
        return false;
    }
    if (!mIsPrimary)
    {
        LogLine(
            "It is not possible to create a D3D window with a hardware DirectDraw device.  Check the "
            "mIsPrimary flag before calling D3DAppWindow.");
        return false;
    }
    const bool wasActive = mDeviceActive;
    const bool wasFullscreen = mIsFullscreen;
    int driver = mCurrentDriver;
    int mode = mCurrentMode;
    mDeviceActive = false;
    try
    {
        PickDriverAndMode(driver, mode, true, width, height, 16);
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::Window() failed during ", error);
        mDeviceActive = wasActive;
        return false;
    }
    try
    {
        if (!CallDeviceDestroyCallback())
        {
            Fail(__LINE__, "CallDeviceDestroyCallback()");
        }
        if (wasFullscreen)
        {
            ClearBuffers();
        }
        FreeAllTextures();
        ReleaseBitmapSurfaces();
        ReleaseDeviceObjects();
        // The desktop's mode is put back after the full-screen buffers are gone and before the
        // cooperative level is lowered. Coming from a window there is no mode to restore.
        if (wasFullscreen)
        {
            RestoreDisplayMode();
        }
        SetCoopLevel(false);
        // The window layer sizes the window; its client area is what the back buffer is shown in.
        mClientOriginX = 0;
        mClientOriginY = 0;
        mClientWidth = width;
        mClientHeight = height;
        CreateDeviceChain(driver, width, height, false);
        ReloadDeviceResources(true);
        ReloadBitmaps();
        FinishDeviceSetup();
        return true;
    }
    catch (const RendererError& error)
    {
        LogSwitchFailure("Renderer::Window() failed during ", error);
        return false;
    }
}

// The result says whether the renderer still works, not whether the message was used; that is what
// handled is for. False comes only from a failed resize.
bool Renderer::HandleWindowMessage(bool& handled, const platform::WindowMessage& message)
{
    handled = false;
    // An inactive device is either being rebuilt or absent, so messages are passed over,
    // activation included.
    if (!mDeviceActive)
    {
        return true;
    }
    switch (message.mType)
    {
    // Only noted: handled stays false, so the caller can still act on the activation itself.
    case platform::WindowMessageType::Activate: mAppActive = message.mCode != 0; return true;
    case platform::WindowMessageType::Size:
        if (mChangingMode)
        {
            return true;
        }
        handled = true;
        // A client area of nothing is a minimised window.
        return HandleWM_SIZE(message.mX <= 0 || message.mY <= 0 ? 1 : 0, message.mX, message.mY);
    default: return true;
    }
}

// Either notes a minimise, restores surfaces in full screen or after a minimise, or fits the
// buffers to a new window size. A failure here shuts the renderer down, unlike a failed switch.
bool Renderer::HandleWM_SIZE(int sizeKind, int width, int height)
{
    constexpr int kSizeMinimized = 1;
    try
    {
        if (sizeKind == kSizeMinimized)
        {
            mMinimized = true;
        }
        else if (mIsFullscreen || mMinimized)
        {
            RestoreSurfaces();
            mMinimized = false;
        }
        else
        {
            mClientWidth = width;
            mClientHeight = height;
            const int w = std::max(width, kMinBufferSide);
            const int h = std::max(height, kMinBufferSide);
            // Stays false until FinishDeviceSetup, which pairs the destroy callback below with a
            // create callback whichever branch is taken.
            mDeviceActive = false;
            if (!CallDeviceDestroyCallback())
            {
                LogLine("CallDeviceDestroyCallback() failed.");
                Shutdown();
                return false;
            }
            // Buffers grow at once but shrink only below half, so dragging a border does not
            // rebuild on every step. With 640 by 480 buffers, 500 by 300 and even 320 by 240 keep
            // them, while 641 by 480 or 319 by 240 rebuild.
            if (w > mBufferWidth || h > mBufferHeight || w < mBufferWidth / 2 || h < mBufferHeight / 2)
            {
                // Unlike a mode switch this does not free the textures, which is why the reload
                // below works without the files.
                ReleaseDeviceObjects();
                CreateDeviceChain(mCurrentDriver, w, h, false);
                ReloadDeviceResources(false);
            }
            else
            {
                RestoreSurfaces();
            }
            FinishDeviceSetup();
        }
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::HandleWM_SIZE() failed during ", error);
        // The game's objects made by a create callback before the failure go too.
        CallDeviceDestroyCallback();
        Shutdown();
        return false;
    }
}

// Brings back surfaces whose memory the system took away. Returns true when nothing was lost as
// well as when all was restored; false means try again later, and BeginFrame then leaves early.
bool Renderer::RestoreSurfaces()
{
    bool restored = false;
    for (const std::shared_ptr<gfx::Surface>& surface : {mFrontBuffer, mBackBuffer, mZBuffer})
    {
        if (surface && surface->IsLost() == gfx::Result::SurfaceLost)
        {
            if (!gfx::Succeeded(surface->Restore()))
            {
                return false;
            }
            restored = true;
        }
    }
    // Restoring returns the memory but not the picture, so the buffers are cleared, and the device
    // is bound again because its pointers may be out of date.
    if (restored)
    {
        try
        {
            ClearBuffers();
        }
        catch (const RendererError&)
        {
            return false;
        }
        BindRenderTarget();
    }
    if (mTextureManager)
    {
        for (TextureManager::Iterator it(*mTextureManager); it.Value(); it.Next())
        {
            Texture& texture = *it.Value()->mValue;
            if (!texture.mSurface || texture.mSurface->IsLost() != gfx::Result::SurfaceLost)
            {
                continue;
            }
            if (!gfx::Succeeded(texture.mSurface->Restore()))
            {
                return false;
            }
            // A restored texture has memory but no picture, so its content must be loaded again
            // before use.
            if (!mTextureManager->ReloadTextureSurface(texture))
            {
                LogLine("ReloadTextureSurface() failed for texture ", it.Value()->mKey);
                return false;
            }
        }
    }
    return true;
}

// Shows the back buffer and binds the device to the one that follows. Does nothing and returns
// false while the device is inactive or a buffer is missing.
bool Renderer::Flip()
{
    if (!mDeviceActive || !mFrontBuffer || !mBackBuffer)
    {
        return false;
    }
    gfx::Result result;
    if (mIsFullscreen)
    {
        result = mFrontBuffer->Flip();
    }
    else
    {
        // The client area is copied one to one from the buffer's top left corner, as the buffer
        // may be larger. With origin 100, 50 and a client area of 640 by 480, the target runs from
        // 100, 50 to 740, 530.
        const gfx::Rect source{0, 0, mClientWidth, mClientHeight};
        const gfx::Rect dest{mClientOriginX, mClientOriginY, mClientOriginX + mClientWidth,
                             mClientOriginY + mClientHeight};
        result = mFrontBuffer->Blit(&dest, *mBackBuffer, &source, gfx::kBlitWait);
    }
    // A loss costs this one picture and is not reported as a failure. An error while clearing can
    // be dropped, since BeginFrame checks the surfaces again on the next frame.
    if (result == gfx::Result::SurfaceLost)
    {
        mFrontBuffer->Restore();
        mBackBuffer->Restore();
        try
        {
            ClearBuffers();
        }
        catch (const RendererError&)
        {
        }
        BindRenderTarget();
        return true;
    }
    // A flip swaps the pictures: the device draws into the new back buffer.
    BindRenderTarget();
    return gfx::Succeeded(result);
}
