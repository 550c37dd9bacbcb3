// The application's side of the renderer: bring-up with the fall-back from hardware to software, the
// display mode, the fixed render states, the main camera made by the device-create callback, and
// taking the renderer down again.

#include "app/FrameDumps.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/AnimSprite.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Font.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/Viewport.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "platform/gfx/Device3D.h"
#include "platform/gfx/WindowHandle.h"

// A quarter of pi, which is 45 degrees in radians. InitRendererWithFallback gives it to both the
// renderer and the main camera.
float gFieldOfView = 3.14159265358979f / 4.0f;
// Called after each successful renderer start with the flags used, so a fallback to software calls
// it again with 7. Null means no hook.
RendererStartHook gRendererStartHook = nullptr;

namespace
{
// Equals 1 | 6, the value InitRendererWithFallback builds when both mSoftware and mNoHardware are
// set.
constexpr uint32_t kSoftwareFlags = 7;

// The game whose main camera the renderer's device callbacks make and drop.
Game* gRendererGame = nullptr;

// Reports failure when no game is registered or the camera's viewport cannot be made.
bool OnDeviceCreated(int width, int height)
{
    return gRendererGame && gRendererGame->SetupMainCamera(width, height);
}

bool OnDeviceDestroyed()
{
    if (gRendererGame)
        gRendererGame->DropMainCamera();
    return true;
}

// Serves both as the renderer's 3D callback and as the main camera's own frame callback. The
// camera argument is ignored because the game draws through its own state.
void OnFrame3D(Camera*)
{
    if (gRendererGame)
        gRendererGame->Draw3DFrame();
}

void OnFrame2D()
{
    if (gRendererGame)
        gRendererGame->Draw2DFrame();
    // Comes after the 2D drawing and runs even when no game is registered.
    DumpFrameIfAsked(gFrameCount);
}

// The cursor slots' frames: normal, go, kill, object, kill-x, object-x.
constexpr const char* kNormalCursor[] = {"curnorm001.bmp", "curnorm002.bmp", "curnorm003.bmp", "curnorm004.bmp",
                                         "curnorm005.bmp", "curnorm006.bmp", "curnorm007.bmp", "curnorm008.bmp"};
constexpr const char* kGoCursor[] = {"curgo001.bmp", "curgo002.bmp"};
constexpr const char* kKillCursor[] = {"curkill001.bmp", "curkill002.bmp"};
constexpr const char* kObjectCursor[] = {"curobj001.bmp", "curobj002.bmp"};
constexpr const char* kKillXCursor[] = {"curkillx001.bmp", "curkillx002.bmp"};
constexpr const char* kObjectXCursor[] = {"curobjx001.bmp", "curobjx002.bmp"};
// The pointer carries no array length, so count must match the number of names behind it.
struct CursorFrames
{
    int count;
    const char* const* names;
};
// The order is the slot order: SelectCursor(0) in LoadCursors picks the normal cursor. A new slot
// needs an entry here and a larger kCursorCount.
constexpr CursorFrames kCursorFrames[Game::kCursorCount] = {
    {8, kNormalCursor}, {2, kGoCursor}, {2, kKillCursor}, {2, kObjectCursor}, {2, kKillXCursor}, {2, kObjectXCursor}};
// One full loop takes 800 ms for the eight-frame normal cursor and 200 ms for the two-frame ones.
constexpr uint32_t kCursorFrameMs = 100;
// The low-frame-rate indicator's two pictures.
constexpr const char* kSlowFrameBitmaps[2] = {"slowframe1.bmp", "slowframe2.bmp"};

// Without driver information the answer is false, so callers take the software path.
bool IsHardwareDriver(const Renderer& renderer)
{
    return renderer.mCurrentDriverInfo && renderer.mCurrentDriverInfo->isHardware;
}
}  // namespace

bool Game::StartRenderer(uint32_t flags)
{
    Renderer& renderer = TheRenderer();
    platform::gfx::WindowHandle window =
        mWindow ? platform::gfx::HandleOf(*mWindow) : platform::gfx::WindowHandle{};
    // Set before Initialize so that a device callback made during it finds the game. It stays set
    // after a failure, which lets ShutDownRenderer still shut the renderer down.
    gRendererGame = this;
    if (!renderer.Initialize(flags, window, &OnDeviceCreated, &OnDeviceDestroyed))
        return false;
    if (gRendererStartHook)
        gRendererStartHook(renderer, flags);
    return true;
}

bool Game::SetDisplayMode()
{
    Renderer& renderer = TheRenderer();
    if (mFlags & kFlagFullScreen)
        return renderer.Fullscreen(GetScreenWidth(), GetScreenHeight(), 16);
    return renderer.Window(GetScreenWidth(), GetScreenHeight());
}

bool Game::SwitchToSoftwareRenderer()
{
    if (!StartRenderer(kSoftwareFlags))
    {
        LogLine("i had zero luck re-initializing the renderer");
        return false;
    }
    // Raised only after a successful start. InitRendererWithFallback reads this flag as the sign
    // that no further fallback is left.
    mFlags |= kFlagSoftware;
    return true;
}

void Game::InitializeRenderer()
{
    Renderer& renderer = TheRenderer();
    if (mbNoHardware)
        renderer.mNoHardware = true;
    if (!(mFlags & kFlagSoftware))
    {
        // Hardware is allowed again (a restart after choosing it): an earlier software start must not
        // keep the renderer in software.
        renderer.mNoHardware = false;
        renderer.mSoftware = false;
    }
    // On failure the function leaves before raising kFlagRendererUp, and the reason is left in
    // mErrorText for the caller to show.
    if (InitRendererWithFallback() != 0)
    {
        mErrorText = GetLocalizedString("ERR_RendererFailed");
        LogLine("InitializeRenderer() failed.");
        return;
    }
    renderer.SetFrameCallback3D(&OnFrame3D);
    renderer.SetFrameCallback2D(&OnFrame2D);
    // Hardware gets full detail unless reduced detail was forced; a software driver leaves the
    // current value alone.
    if (IsHardwareDriver(renderer) && !gForcedReducedDetail)
        gReducedDetail = 0;
    if (renderer.mMaterialManager)
    {
        renderer.mMaterialManager->ReadMaterialFile("quorrin.cxp");
        if (gGameServices.mAlphaEffectsEnabled && gGameServices.mAlphaEffectsEnabled())
            renderer.mMaterialManager->ReadMaterialFile("qrnalpha.cxp");
    }
    // The renderer's own texts (frame rate, debug lines) are drawn with "Default".
    Font* font = new Font("Courier");
    font->Create(8, 0xFFFF, 0xFF00FF, true, 400, 0, 0);
    // The renderer's font table takes the font under its name. Without a table nothing would hold
    // it, so it is deleted here.
    if (renderer.mFonts)
        renderer.mFonts->Insert("Default", font);
    else
        delete font;
    // The menu's bitmaps belong to this renderer: a menu of an earlier one is made again.
    DestroyMenu();
    if (gGameServices.mMakeMenu)
        mMenu = gGameServices.mMakeMenu();
    LoadCursors();
    // Raised last, once callbacks, materials, menu and cursors are in place. IsRendererUp also
    // wants an active device, so the flag alone is not enough.
    mFlags |= kFlagRendererUp;
}

void Game::LoadCursors()
{
    // Deletes the sprites of an earlier call, whose pointers the loop below would otherwise
    // overwrite.
    FreeCursors();
    Renderer& renderer = TheRenderer();
    for (int slot = 0; slot < kCursorCount; ++slot)
    {
        auto* sprite = new TimedAnimSprite();
        sprite->SetFrames(kCursorFrames[slot].count, kCursorFrames[slot].names);
        sprite->mInterval = kCursorFrameMs;
        sprite->mbLoop = true;
        mCursors[slot] = sprite;
    }
    // These bitmaps come from the renderer and are only borrowed, which is why FreeCursors nulls
    // the pointers without deleting them.
    for (int i = 0; i < 2; ++i)
        renderer.mLowFrameRateBitmaps[i] = renderer.GetBitmap(kSlowFrameBitmaps[i]);
    SelectCursor(0);
    SetCursorMode(true);
}

// Deletes the sprites this game owns but merely forgets the renderer's pictures. Since all
// pointers end up null, it can run again, as when LoadCursors follows ShutDownRenderer.
void Game::FreeCursors()
{
    for (TimedAnimSprite*& sprite : mCursors)
    {
        delete sprite;
        sprite = nullptr;
    }
    Renderer& renderer = TheRenderer();
    renderer.mLowFrameRateBitmaps[0] = nullptr;
    renderer.mLowFrameRateBitmaps[1] = nullptr;
    mErrorWindow = nullptr;
}

void Game::DestroyMenu()
{
    if (mMenu && gGameServices.mDestroyMenu)
        gGameServices.mDestroyMenu(mMenu);
    mMenu = nullptr;
}

// Tries the palettized format first, then the two 16-bit ones. memoryBase is written only on
// success and becomes the threshold that ChooseTextureSubsampling compares free video memory with.
bool Game::ChooseDefaultTextureFormat(uint32_t& memoryBase)
{
    Renderer& renderer = TheRenderer();
    if (renderer.ChooseTextureFormat(TextureFormatPalette8))
    {
        LogLine("selected 8bit palettized as the default texture format");
        memoryBase = 1263157;
        return true;
    }
    if (renderer.ChooseTextureFormat(TextureFormatRgb565))
    {
        LogLine("selected 565 as the default texture format");
        memoryBase = 2400000;
        return true;
    }
    if (renderer.ChooseTextureFormat(TextureFormatRgb555))
    {
        LogLine("selected 555 as the default texture format");
        memoryBase = 2400000;
        return true;
    }
    LogLine("i died while trying to pick a default texture format");
    return false;
}

void Game::ChooseTextureSubsampling(uint32_t memoryBase)
{
    Renderer& renderer = TheRenderer();
    TextureManager* textures = renderer.mTextureManager.get();
    if (!textures)
        return;
    // A nonzero setting overrides the measurement: 1 leaves the factor as it is, 2 sets it to 2,
    // and anything else, negatives included, sets it to 4. Zero, or no settings, means the choice
    // is made from the card's memory.
    const int32_t setting = mSettings ? mSettings->SubSample : 0;
    if (setting != 0)
    {
        LogLine("WARNING:  this user has subsampling set to ", setting,
                " we're going to override the defaults");
        if (setting == 1)
        {
            LogLine("he's set it to 1, so let's do full-size textures.");
        }
        else if (setting == 2)
        {
            LogLine("he's set it to 2, so let's subsample once");
            textures->mSubsampleFactor = 2;
        }
        else
        {
            LogLine("he's set it to something other than 0,1,2, so let's do it twice");
            textures->mSubsampleFactor = 4;
        }
        return;
    }
    if (!IsHardwareDriver(renderer))
        return;
    const platform::gfx::DeviceDesc& desc = renderer.mCurrentDriverInfo->desc;
    // The share of memoryBase at or below which textures shrink by 4. Each texel of minimum size
    // above 4 adds 0.025: a card with an 8 by 8 minimum gets 0.25 + 0.1 + 0.1 = 0.45.
    float fraction = 0.25f;
    if (desc.minTextureHeight > 4)
    {
        LogLine("this card has a min texture height of ", desc.minTextureHeight,
                " that's going to cut into our subsampling savings");
        fraction += 0.025f * static_cast<float>(desc.minTextureHeight - 4);
    }
    if (desc.minTextureWidth > 4)
    {
        LogLine("this card has a min texture width of ", desc.minTextureWidth,
                " that's going to cut into our subsampling savings");
        fraction += 0.025f * static_cast<float>(desc.minTextureWidth - 4);
    }
    if (desc.triCaps.textureCaps & platform::gfx::kTextureCapsSquareOnly)
        LogLine("hey...this card only does square textures, it's going to look ugly");
    if (desc.triCaps.textureCaps & platform::gfx::kTextureCapsPow2)
        LogLine("this card only does textures that are a power of 2.  HA!  we were ready for that.");
    uint32_t total = 0;
    // Starting at zero means that a query which leaves it untouched counts as no memory and
    // selects a factor of 4.
    uint32_t free = 0;
    renderer.GetAvailableVideoMemory(0, total, free);
    LogLine(">>> memory available for textures is now ", free);
    // With a base of 2400000 and a fraction of 0.45 this is about 1080000. Then 1000000 free bytes
    // give factor 4, 2000000 give 2, and 3000000 leave it unchanged. Once the fraction reaches 1,
    // the middle step can no longer be taken.
    const auto low = static_cast<uint32_t>(static_cast<float>(memoryBase) * fraction);
    if (free <= low)
    {
        LogLine("YUCK that's really not very much memory, downsample by 4");
        textures->mSubsampleFactor = 4;
    }
    else if (free <= memoryBase)
    {
        LogLine("hmmm, that's really not very much memory, downsample by 2");
        textures->mSubsampleFactor = 2;
    }
}

// Returns 0 when the renderer is ready and -1 when it is not. Hardware can fail at two points, the
// start and the display mode, and either one leads to a single restart in software; a failure
// while already in software is final.
int Game::InitRendererWithFallback()
{
    Renderer& renderer = TheRenderer();
    if (renderer.mSoftware)
        LogLine("hello?  is there any texture memory for me?");
    if (renderer.mNoHardware)
        LogLine("hey!  i'm not allowed to run in hardware?");

    // mSoftware gives 1 and mNoHardware gives 6, so the result is 0, 1, 6 or 7.
    const uint32_t flags = (renderer.mSoftware ? 1u : 0u) | (renderer.mNoHardware ? 6u : 0u);
    if (!StartRenderer(flags))
    {
        LogLine(
            "okay, we gakked initializing the renderer. if we were going for hardware, let's try it in "
            "software");
        if (mFlags & kFlagSoftware)
        {
            LogLine("i'm already in software, no point in living");
            return -1;
        }
        if (!SwitchToSoftwareRenderer())
            return -1;
        if (mSettings)
            mSettings->UseHardware = 0;
        LogLine("failed with hardware, setting the preference to software");
    }
    // Brings the renderer's own switches into line with the game flag, whether it was set
    // beforehand or by the fallback just above.
    if (mFlags & kFlagSoftware)
    {
        renderer.mSoftware = true;
        renderer.mNoHardware = true;
    }

    if (!SetDisplayMode())
    {
        if (mFlags & kFlagSoftware)
        {
            LogLine("hmmm...maybe he doesn't have d3d installed or something");
            return -1;
        }
        LogLine("ouch!  couldn't get hardware to initialize properly, try software");
        if (!(mFlags & kFlagFullScreen))
            LogLine("you know, many cards don't support hardware in a window...");
        // The renderer has already started once here, so this is a second Initialize, and the
        // display mode must then be set again.
        if (!SwitchToSoftwareRenderer())
            return -1;
        renderer.mSoftware = true;
        renderer.mNoHardware = true;
        // The stored choice follows, so the next start goes straight to software.
        if (mSettings)
            mSettings->UseHardware = 0;
        if (!SetDisplayMode())
        {
            LogLine("okay, okay, i quit.  maybe he doesn't have d3d installed or something");
            return -1;
        }
    }
    // Converted bitmaps are kept in a cache folder of their resolution.
    renderer.mUseResolutionFolder = true;
    renderer.mResolutionFolder = (mFlags & kFlagLowResolution) ? ".\\VKB320x240\\" : ".\\VKB640x480\\";

    uint32_t textureMemoryBase = 0;
    if (!ChooseDefaultTextureFormat(textureMemoryBase))
        return -1;
    ChooseTextureSubsampling(textureMemoryBase);

    renderer.mShowFps = false;
    renderer.BeginScene();
    RenderStateCache& states = renderer.mRenderStateCache;
    states.SetCull(RenderStateCullCW);
    states.SetShadeMode(RenderStateShadeGouraud);
    states.SetPerspectiveCorrect(RenderStatePerspectiveOn);
    states.SetSpecular(RenderStateSpecularOff);
    renderer.SetNearClip(1.0f);
    renderer.SetFieldOfView(gFieldOfView);
    // The camera keeps its own near clip and field of view, so both places must receive the same
    // values. It is null if no device callback has made one yet.
    if (mCamera)
    {
        mCamera->mNearClip = 1.0f;
        mCamera->mFieldOfView = gFieldOfView;
    }
    renderer.SetGamma(mSettings ? mSettings->Gamma : 1.0f);
    // Linear filtering is kept for hardware drivers; software drawing uses nearest.
    states.SetTextureFilter(IsHardwareDriver(renderer) ? RenderStateFilterLinear : RenderStateFilterNearest);
    renderer.EndScene();

    if (!IsHardwareDriver(renderer) || !mSettings)
        return 0;
    // ForceAlpha wins over what the card reports. Otherwise a card without alpha compare turns
    // UseAlpha off, and one that has it leaves the player's setting alone. Software drivers never
    // get this far.
    if (mSettings->ForceAlpha)
    {
        mSettings->UseAlpha = 1;
    }
    else if (renderer.mCurrentDriverInfo->desc.triCaps.alphaCompareCaps == 0)
    {
        LogLine("hey!  this card doesn't do alpha! why bother?");
        mSettings->UseAlpha = 0;
    }
    return 0;
}

bool Game::SetupMainCamera(int width, int height)
{
    Renderer& renderer = TheRenderer();
    // Every new device draws on the threads the settings ask for.
    if (renderer.mDevice)
    {
        renderer.mDevice->SetRasterThreads(mSettings ? mSettings->RasterThreads : 1);
        if (renderer.mDevice->GetRasterThreads() > 1)
            LogLine("the rasterizer draws on ", renderer.mDevice->GetRasterThreads(), " threads");
    }
    Viewport* viewport = renderer.CreateViewport(0, 0, width, height);
    // Tested before the old camera is dropped, so a failure here leaves that camera in place.
    if (!viewport)
        return false;
    // The old camera has to give up the "Terrain" key before the new one is added under it.
    DropMainCamera();
    mCamera = new Camera();

    mCamera->mFrameCallback = &OnFrame3D;
    // The full 3D view: right of the side panel, the whole height of the screen.
    viewport->mData.mX = GetPanelWidth();
    viewport->mData.mY = 0;
    viewport->mData.mWidth = GetScreenWidth() - GetPanelWidth();
    viewport->mData.mHeight = GetScreenHeight();
    viewport->ClampToScreen();
    mViewScaled = 0;
    mCamera->SetViewport(viewport, String("Main Camera"));

    // The aspect ratio is taken after clamping, so it fits the area actually drawn; 480 by 480
    // gives 1.0.
    SetCameraShape(static_cast<float>(viewport->mData.mWidth) / static_cast<float>(viewport->mData.mHeight));

    // From here the renderer's mapping holds the camera, and DropMainCamera looks it up by this
    // same key.
    renderer.AddCamera(String("Terrain"), mCamera);
    renderer.SetCurrentViewport(viewport);
    viewport->SetBackgroundMaterial(renderer, renderer.mBackgroundMaterial.get());
    return true;
}

void Game::DropMainCamera()
{
    Camera* camera = mCamera;
    mCamera = nullptr;
    // The renderer's mapping owns the camera; it may already have deleted it with its other cameras.
    Renderer& renderer = TheRenderer();
    // Only the pointers are compared, so a camera that was already deleted is not touched.
    if (!camera || renderer.FindCamera(String("Terrain")) != camera)
        return;
    // The key goes first so that the mapping does not keep a pointer to the deleted camera. The
    // viewport check must also precede the delete, since it reads the camera.
    renderer.mCameras->RemoveKey(String("Terrain"));
    if (renderer.mCurrentViewport == camera->mViewport)
        renderer.mCurrentViewport = nullptr;
    delete camera;
}

void Game::ShutDownRenderer()
{
    mFlags &= ~kFlagRendererUp;
    // The cursors' and the error window's pictures go with the renderer's bitmaps.
    FreeCursors();
    // Another game, or none, is registered with the renderer, so this one must not shut it down.
    if (gRendererGame != this)
        return;
    DropMainCamera();
    TheRenderer().Shutdown();
    // A shut-down renderer has deleted every camera it held.
    mCamera = nullptr;
    // Cleared after Shutdown, so a device-destroyed callback during it still reaches this game.
    // DropMainCamera then finds mCamera null and returns.
    gRendererGame = nullptr;
}

bool Game::IsRendererUp() const
{
    return (mFlags & kFlagRendererUp) != 0 && TheRenderer().mDeviceActive;
}

// True only if the renderer's frame number changed, so a call that completes without advancing it
// counts as no frame drawn.
bool Game::RenderFrame()
{
    if (!IsRendererUp())
        return false;
    Renderer& renderer = TheRenderer();
    const uint32_t before = renderer.mFrameNumber;
    renderer.RenderFrame();
    return renderer.mFrameNumber != before;
}

// The return value says whether the message was consumed, while failed separately reports an error
// in handling it. When this game does not hold the renderer, both are false.
bool Game::FilterMessage(const platform::WindowMessage& message, bool& failed)
{
    failed = false;
    if (gRendererGame != this)
        return false;
    bool handled = false;
    failed = !TheRenderer().HandleWindowMessage(handled, message);
    return handled;
}
