// The renderer object, its start-up (display, modes, drivers) and shutdown.
#include "common/renderer/Renderer.h"

#include <cstring>

#include "common/renderer/BitmapManager.h"
#include "common/renderer/Camera.h"
#include "common/renderer/DeviceStateTarget.h"
#include "common/renderer/Font.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/Viewport.h"
#include "core/Debugger.h"
#include "platform/sys/Clock.h"

namespace gfx = platform::gfx;

// Builds the single renderer on first use and carries it from start-up to shutdown. Initialize
// clears away an earlier run, makes the resource managers, opens the display, and then fills the
// display-mode and driver tables. The desktop depth has to be read before the driver table, which
// uses it to decide who can draw in a window. PickDriverAndMode later turns a requested window or
// full-screen size into rows of those tables. Errors on the way travel as RendererError, which
// Initialize logs and answers with a full Shutdown and false.
Renderer& TheRenderer()
{
    // The log is made first so that it outlives the renderer at exit.
    TheDebugger();
    static Renderer renderer;
    return renderer;
}

// The result is tested against a driver's renderBitDepth with a bitwise and, so the 0 for an
// unlisted depth such as 15 matches no driver.
uint32_t BitsPerPixelToDepthFlag(int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 1: return 0x4000;
    case 2: return 0x2000;
    case 4: return 0x1000;
    case 8: return 0x800;
    case 16: return 0x400;
    case 24: return 0x200;
    case 32: return 0x100;
    default: return 0;
    }
}

// Off x86 the answer is a plain false, which makes ChooseDriver leave the MMX device out of its
// search.
bool HasMMX()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}

// The managers exist from here on, before there is a display. Initialize discards this set and
// makes a fresh one.
Renderer::Renderer()
    : mStateTarget(std::make_unique<DeviceStateTarget>()), mBackBufferSurface(std::make_unique<Surface>())
{
    for (Vector4& plane : mFrustumPlanes)
    {
        plane = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    SetGamma(1.0f);
    mLowFrameRateTime = platform::GetTickCount();
    mRenderStateCache.Invalidate();
    CreateManagers();
}

Renderer::~Renderer()
{
    // A destroy callback that refuses cannot keep the objects alive past the renderer.
    mDeviceDestroyCallback = nullptr;
    Shutdown();
}

uint32_t Renderer::StateChangesSent() const
{
    return mStateTarget->ChangesSent();
}

// Clears both device callbacks, so Initialize must call it before it stores the new ones and after
// the Shutdown that may still need the old destroy callback.
void Renderer::ResetState()
{
    mPalette.reset();
    mPalettised = false;
    mPaletteSet = false;
    mChangingMode = false;
    mMinimized = false;
    mLastResult = 0;
    mDeviceCreateCallback = nullptr;
    mDeviceDestroyCallback = nullptr;
    mAppActive = true;
}

bool Renderer::Initialize(uint32_t flags, gfx::WindowHandle window, DeviceCreateCallback createCallback,
                          DeviceDestroyCallback destroyCallback)
{
    // Runs while the previous destroy callback is still stored, so the game can let go of its old
    // device objects first.
    Shutdown();
    CreateManagers();
    mHasMMX = HasMMX();
    ResetState();
    mSoftware = (flags & RendererSoftware) != 0;
    // Software rendering implies no hardware: flags 0x1 set both members, flags 0x2 set only this
    // one.
    mNoHardware = (flags & (RendererSoftware | RendererNoHardware)) != 0;
    mWindow = window;
    try
    {
        CreateDirectDraw(mNoHardware);
        RememberWindowsMode();
        EnumerateDisplayModes();
        EnumerateDirect3DDevices();
        mHasNonLocalVideoMemory = HasNonLocalVideoMemory();
        // Stored only once the tables are filled, so a start-up that fails earlier never reaches
        // the game's callbacks.
        mDeviceCreateCallback = createCallback;
        mDeviceDestroyCallback = destroyCallback;
        mCameras = std::make_unique<Mapping<String, Camera*>>();
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::Initialize() failed during ", error);
        Shutdown();
        return false;
    }
}

void Renderer::CreateDirectDraw(bool noHardware)
{
    mIsPrimary = true;
    if (!noHardware)
    {
        // A secondary display device with its own 3D would be preferred; the layer offers the primary only.
        for (const gfx::DisplayDevice& device : gfx::Display::EnumerateDevices())
        {
            if (!device.isPrimary)
            {
                mIsPrimary = false;
                break;
            }
        }
    }
    mDisplay = gfx::Display::Create(mWindow);
    if (!mDisplay)
    {
        ThrowRendererError(__LINE__, kRendererSourceFile,
                           "DirectDrawCreate() in Renderer::CreateDirectDraw()",
                           static_cast<HRESULT>(gfx::Result::Generic));
    }
}

// The depth kept here stands for the format of a window: canDoWindow and the windowed branch of
// PickDriverAndMode both rely on it.
void Renderer::RememberWindowsMode()
{
    const gfx::DisplayMode desktop = mDisplay->DesktopMode();
    mDesktopWidth = static_cast<uint32_t>(desktop.width);
    mDesktopHeight = static_cast<uint32_t>(desktop.height);
    mDesktopBitsPerPixel = static_cast<uint32_t>(desktop.bitsPerPixel);
}

void Renderer::FillDisplayModes(std::span<const gfx::DisplayMode> modes)
{
    mDisplayModeCount = 0;
    for (const gfx::DisplayMode& mode : modes)
    {
        if (mDisplayModeCount >= kMaxDisplayModes)
        {
            break;
        }
        // The limits are inclusive and apply separately: 1024 x 768 stays, 1280 x 720 goes for its
        // width alone. Refusing sizes of zero or less also keeps the unsigned casts below from
        // making a huge number of a negative one. A refused mode uses up no row.
        if (mode.width > 1024 || mode.height > 768 || mode.width <= 0 || mode.height <= 0)
        {
            continue;
        }
        DisplayModeInfo& row = mDisplayModes[mDisplayModeCount++];
        row.width = static_cast<uint32_t>(mode.width);
        row.height = static_cast<uint32_t>(mode.height);
        row.bitsPerPixel = static_cast<uint32_t>(mode.bitsPerPixel);
        row.reserved = 0;
    }
    mCurrentMode = 0;
    for (int i = 0; i < mDisplayModeCount; ++i)
    {
        if (mDisplayModes[i].width == 640 && mDisplayModes[i].height == 480 &&
            mDisplayModes[i].bitsPerPixel == 16)
        {
            mCurrentMode = i;
        }
    }
    // Points into the table even when no mode was accepted, so mDisplayModeCount has to be checked
    // before row 0 is taken as real.
    mCurrentModeInfo = &mDisplayModes[mCurrentMode];
}

void Renderer::EnumerateDisplayModes()
{
    FillDisplayModes(mDisplay->Modes());
}

void Renderer::EnumerateDirect3DDevices()
{
    mDriverCount = 0;
    for (const gfx::DeviceInfo& info : gfx::EnumerateDevices())
    {
        if (mDriverCount >= kMaxDrivers)
        {
            break;
        }
        // A non-zero hardware colour model is what marks a hardware device; it also decides which
        // of the two descriptions is copied into the row.
        const bool hardware = info.hardware.colorModel != 0;
        if (hardware && mNoHardware)
        {
            continue;
        }
        DriverInfo& row = mDrivers[mDriverCount++];
        // The zeroed row supplies the terminators: strncpy stops one byte short of each array and
        // adds none when the text is cut. A name of 40 characters keeps its first 29.
        row = DriverInfo{};
        std::strncpy(row.name, info.name ? info.name : "", sizeof row.name - 1);
        std::strncpy(row.description, info.description ? info.description : "", sizeof row.description - 1);
        row.desc = hardware ? info.hardware : info.software;
        row.guid = info.guid;
        row.isHardware = hardware;
        row.doesTextures = (row.desc.triCaps.textureCaps & gfx::kTextureCapsPerspective) != 0;
        row.doesZBuffer = row.desc.zBufferBitDepth != 0;
        // With a 16-bit desktop the flag is 0x400: a driver whose renderBitDepth is 0x500 passes,
        // one with 0x100 does not.
        row.canDoWindow = (row.desc.renderBitDepth &
                           BitsPerPixelToDepthFlag(static_cast<int>(mDesktopBitsPerPixel))) != 0 &&
                          mIsPrimary;
    }
    mCurrentDriver = 0;
}

// The kind of device outranks its place in the table, because the outer loop walks the
// preferences. With RGB in row 0 and hardware in row 1, both supporting the depth, the result is
// 1. If the hardware row lacks the depth, the search moves on to the next kind. A flag of 0 gives
// -1.
int Renderer::ChooseDriver(uint32_t depthFlag) const
{
    // A null entry stands for a kind ruled out by the start-up flags or the processor.
    const gfx::Guid* order[4] = {mNoHardware ? nullptr : &gfx::kHardwareDeviceGuid,
                                 mHasMMX ? &gfx::kMmxDeviceGuid : nullptr, &gfx::kRampDeviceGuid,
                                 &gfx::kRgbDeviceGuid};
    for (const gfx::Guid* guid : order)
    {
        if (!guid)
        {
            continue;
        }
        for (int i = 0; i < mDriverCount; ++i)
        {
            if (mDrivers[i].guid == *guid && (mDrivers[i].desc.renderBitDepth & depthFlag) != 0)
            {
                return i;
            }
        }
    }
    return -1;
}

// All three values must match exactly; among duplicate rows the first is returned.
int Renderer::FindMode(int width, int height, int bitsPerPixel) const
{
    for (int i = 0; i < mDisplayModeCount; ++i)
    {
        const DisplayModeInfo& row = mDisplayModes[i];
        if (static_cast<int>(row.width) == width && static_cast<int>(row.height) == height &&
            static_cast<int>(row.bitsPerPixel) == bitsPerPixel)
        {
            return i;
        }
    }
    return -1;
}

// The outputs are written only after the checks have passed, so a throw leaves the caller's values
// as they were. For a window, mode is left alone and the size and depth arguments are ignored.
void Renderer::PickDriverAndMode(int& driver, int& mode, bool windowed, int width, int height,
                                 int bitsPerPixel)
{
    if (windowed)
    {
        if (!mIsPrimary)
        {
            LogLine("Cannot render to a window when the DirectDraw device is not the primary.");
            ThrowRendererError(__LINE__, kRendererSourceFile, "PickDriverAndMode()", 0);
        }
        const int chosen = ChooseDriver(BitsPerPixelToDepthFlag(static_cast<int>(mDesktopBitsPerPixel)));
        if (chosen < 0)
        {
            LogLine(
                "Cannot find a Direct3D device driver which is compatible with the current display depth.");
            ThrowRendererError(__LINE__, kRendererSourceFile, "PickDriverAndMode()", 0);
        }
        driver = chosen;
        return;
    }
    // The driver is chosen by depth alone; the size is checked separately against the display's
    // mode table. A request for 640 x 480 x 16 needs a driver with flag 0x400 and a table row with
    // those three numbers.
    const int chosen = ChooseDriver(BitsPerPixelToDepthFlag(bitsPerPixel));
    if (chosen < 0)
    {
        LogLine(
            "Cannot find a Direct3D device driver which is compatible with the requested display depth for "
            "fullscreen mode.");
        ThrowRendererError(__LINE__, kRendererSourceFile, "PickDriverAndMode()", 0);
    }
    const int row = FindMode(width, height, bitsPerPixel);
    if (row < 0)
    {
        LogLine("Cannot use the given display mode with the specified driver.");
        ThrowRendererError(__LINE__, kRendererSourceFile, "PickDriverAndMode()", 0);
    }
    driver = chosen;
    mode = row;
}

// Asks about texture memory whatever other caps are given. Both totals are zero on every false
// return, so a caller may use them without testing the result.
bool Renderer::GetAvailableVideoMemory(uint32_t caps, uint32_t& total, uint32_t& free) const
{
    total = 0;
    free = 0;
    if (!mDisplay)
    {
        return false;
    }
    if (!gfx::Succeeded(mDisplay->GetAvailableVideoMemory(caps | gfx::kCapsTexture, total, free)))
    {
        total = 0;
        free = 0;
        return false;
    }
    return true;
}

// The driver's capability bit is not enough: the display must also report a total above zero.
bool Renderer::HasNonLocalVideoMemory() const
{
    if (!mCurrentDriverInfo ||
        (mCurrentDriverInfo->desc.devCaps & gfx::kDevCapsTextureNonLocalVideoMemory) == 0)
    {
        return false;
    }
    uint32_t total = 0;
    uint32_t free = 0;
    return GetAvailableVideoMemory(gfx::kCapsNonLocalVideoMemory, total, free) && total != 0;
}

// mDeviceGeneration counts create calls not yet matched by a destroy call. After one create it is
// 1, the first destroy takes it to 0, and a second returns true without calling the game. It drops
// before the call, so a refusal uses up its turn as well.
bool Renderer::CallDeviceDestroyCallback()
{
    if (!mDeviceDestroyCallback || mDeviceGeneration == 0)
    {
        return true;
    }
    --mDeviceGeneration;
    return mDeviceDestroyCallback();
}

bool Renderer::CallDeviceCreateCallback(int width, int height)
{
    if (!mDeviceCreateCallback)
    {
        return true;
    }
    // Counted before the call, so that a create callback that fails halfway is still followed by
    // the destroy callback.
    ++mDeviceGeneration;
    return mDeviceCreateCallback(width, height);
}

void Renderer::CreateManagers()
{
    DeleteManagers();
    mTextureManager = std::make_unique<TextureManager>();
    mMaterialManager = std::make_unique<MaterialManager>();
    mFonts = std::make_unique<Mapping<String, Font*>>();
    mBitmapManager = std::make_unique<BitmapManager>();
}

void Renderer::DeleteManagers()
{
    // Deleted while the device still holds their device objects; nothing keeps pointing at them.
    mCurrentTexture = nullptr;
    mCurrentMaterial = nullptr;
    mModelPart.reset();
    mTextureManager.reset();
    mMaterialManager.reset();
    if (mFonts)
    {
        while (const MappingPair<String, Font*>* pair = mFonts->GetHead())
        {
            // The pointer is copied out first, because the pair belongs to the head entry that
            // RemoveHead takes away.
            Font* font = pair->mValue;
            mFonts->RemoveHead();
            delete font;
        }
        mFonts.reset();
    }
    // The indicator's pictures were bitmaps of the manager.
    mLowFrameRateBitmaps[0] = nullptr;
    mLowFrameRateBitmaps[1] = nullptr;
    mBitmapManager.reset();
}

Surface* Renderer::GetBitmap(const char* fileName, bool videoMemory)
{
    return mBitmapManager ? mBitmapManager->GetBitmap(fileName, videoMemory) : nullptr;
}

void Renderer::ReleaseBitmap(Surface* bitmap)
{
    // A release that arrives after DeleteManagers is ignored, as the manager is gone by then.
    if (mBitmapManager)
    {
        mBitmapManager->ReleaseBitmap(bitmap);
    }
}

// The mapping holds plain pointers, so each camera is deleted by hand. The mapping itself is null
// until Initialize makes it and again after Shutdown.
void Renderer::DeleteCameras()
{
    if (!mCameras)
    {
        return;
    }
    // Unlink each camera before deleting it, so nothing reaches a half-deleted mapping.
    while (const MappingPair<String, Camera*>* pair = mCameras->GetHead())
    {
        Camera* camera = pair->mValue;
        mCameras->RemoveHead();
        delete camera;
    }
    mCameras.reset();
}

// False means the game's destroy callback refused; the cameras, managers and display are then
// still in place. The active flag is already cleared at that point, so another call skips the
// callback and releases the rest.
bool Renderer::Shutdown()
{
    // The device half: only while it is complete, and only if the game lets go of its objects.
    if (mDeviceActive)
    {
        mDeviceActive = false;
        DeleteBackgroundMaterial();
        if (!CallDeviceDestroyCallback())
        {
            return false;
        }
    }
    // Everything else whenever it exists: a failed switch or a second Initialize must not leak the
    // display or leave the screen in a full-screen mode.
    DeleteCameras();
    DeleteManagers();
    ReleaseDeviceObjects();
    // Has to come before mDisplay is reset, since the desktop mode is restored through that
    // display. A windowed renderer changed no mode and skips this.
    if (mDisplay && mIsFullscreen)
    {
        RestoreDisplayMode();
        SetCoopLevel(false);
    }
    mWindow = gfx::WindowHandle{};
    mDisplay.reset();
    // Null means no driver is chosen, which HasNonLocalVideoMemory tests before it reads the
    // description.
    mCurrentDriverInfo = nullptr;
    for (DrawHook& hook : mDrawHooks)
    {
        hook = nullptr;
    }
    return true;
}
