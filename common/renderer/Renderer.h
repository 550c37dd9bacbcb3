// The one drawing object of the game: owns the display, the 3D device, the buffers, the display-mode
// and driver tables, the cameras and viewports, the transforms and the render-state cache. Other
// subsystems read and call its members directly through TheRenderer().
#pragma once

#include <cstdint>
#include <memory>

#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"
#include "common/renderer/Color.h"
#include "common/renderer/Direct3DLitVertex.h"
#include "common/renderer/Projection.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/RendererError.h"
#include "common/renderer/RendererPart.h"
#include "common/renderer/RendererTrace.h"
#include "core/DynamicArray.h"
#include "core/Filename.h"
#include "core/Mapping.h"
#include "core/String.h"
#include "platform/gfx/Device3D.h"
#include "platform/gfx/Display.h"
#include "platform/gfx/WindowHandle.h"
#include "platform/window/WindowMessage.h"

class BitmapManager;
class Camera;
class DeviceStateTarget;
class Material;
class MaterialManager;
class Texture;
class TextureManager;
class Font;
class Surface;
class Viewport;

// Device transform slots.
enum TransformType : int
{
    TransformWorld = 1,
    TransformView = 2,
    TransformProjection = 3,
};

// Flags of Renderer::Initialize.
enum RendererFlags : uint32_t
{
    RendererSoftware = 0x1,    // software rendering: no hardware device, surfaces in system memory
    RendererNoHardware = 0x2,  // no hardware device
};

// Display-depth flags of the driver records.
uint32_t BitsPerPixelToDepthFlag(int bitsPerPixel);
bool HasMMX();

struct DisplayModeInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint8_t reserved = 0;
};

struct DriverInfo
{
    char name[30] = {};
    char description[50] = {};
    platform::gfx::DeviceDesc desc;  // the hardware description for a hardware device, else the software one
    platform::gfx::Guid guid;
    bool isHardware = false;
    bool doesTextures = false;
    bool doesZBuffer = false;
    bool canDoWindow = false;
};

// A numbered on-screen line of debug text.
struct PostedMessage
{
    int x = -1;
    int y = -1;
    String text;
    bool pending = false;
};

class Renderer
{
public:
    using DeviceCreateCallback = bool (*)(int width, int height);
    using DeviceDestroyCallback = bool (*)();
    using FrameCallback3D = void (*)(Camera* camera);
    using FrameCallback2D = void (*)();
    using DrawHook = void (*)(const Direct3DLitVertex* vertices, int vertexCount);

    static constexpr int kMaxDisplayModes = 50;
    static constexpr int kMaxDrivers = 5;
    static constexpr int kMinBufferSide = 50;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Start-up and shutdown.
    bool Initialize(uint32_t flags, platform::gfx::WindowHandle window, DeviceCreateCallback createCallback,
                    DeviceDestroyCallback destroyCallback);
    bool Shutdown();
    // Fills the mode table from what the display offers: at most 1024 x 768, at most 50 rows; the
    // current mode is the last 640 x 480 x 16 row, else the first.
    void FillDisplayModes(std::span<const platform::gfx::DisplayMode> modes);
    // The driver row for a depth flag (hardware, MMX, ramp, then RGB), or -1.
    int ChooseDriver(uint32_t depthFlag) const;
    void PickDriverAndMode(int& driver, int& mode, bool windowed, int width, int height, int bitsPerPixel);
    bool GetAvailableVideoMemory(uint32_t caps, uint32_t& total, uint32_t& free) const;
    bool HasNonLocalVideoMemory() const;
    bool CallDeviceDestroyCallback();
    bool CallDeviceCreateCallback(int width, int height);

    // Display switching and presentation.
    bool Fullscreen(int width, int height, int bitsPerPixel);
    bool Window(int width, int height);
    bool Flip();
    bool RestoreSurfaces();
    void ClearBuffers();
    // The renderer sees every window message first; `handled` says the window need not look at it.
    // False when a rebuild after a size change failed (the renderer is then shut down).
    bool HandleWindowMessage(bool& handled, const platform::WindowMessage& message);
    // The renderer's share of a window size change (kind 1: minimised).
    bool HandleWM_SIZE(int sizeKind, int width, int height);

    // Frames, cameras and viewports.
    void RenderFrame();
    void BeginFrame();
    bool EndFrame();
    bool BeginScene();
    bool EndScene();
    void RenderCamera(Camera* camera);
    void SetFrameCallback3D(FrameCallback3D callback) { mFrameCallback3D = callback; }
    void SetFrameCallback2D(FrameCallback2D callback) { mFrameCallback2D = callback; }
    bool SetCurrentViewport(Viewport* viewport);
    bool ClearViewport();
    Viewport* CreateViewport(int x, int y, int width, int height);
    void DeleteViewport(Viewport* viewport);
    // Adds a camera to the mapping, which owns it from then on.
    void AddCamera(const String& name, Camera* camera);
    Camera* FindCamera(const String& name) const;
    HRESULT DrawIndexedPrimitive(Direct3DLitVertex* vertices, int vertexCount, uint16_t* indices,
                                 int indexCount, uint32_t flags);
    // Whether every point of the box (in the coordinates of the current world matrix) lies outside the
    // view, so that nothing drawn within it would show; false where that is not sure.
    bool IsBoxOutsideView(const Vector3& low, const Vector3& high);
    // DrawIndexedPrimitive for vertices that IsBoxOutsideView found outside: counted for the frame and
    // shown to the draw hooks as a drawn list is, and not sent to the device, which would draw nothing.
    void PassIndexedPrimitive(Direct3DLitVertex* vertices, int vertexCount, int indexCount);
    void SetDebugTextLine(const char* text, int n);
    // Draws with the system font `fontName` of mFonts into `surface` (null: the back buffer); an unknown
    // font draws nothing.
    void DrawText(const char* text, int x, int y, const char* fontName, Surface* surface = nullptr);
    // The back buffer as a Surface to draw into; null while there is none.
    Surface* GetBackBufferSurface();
    // The shared bitmap of a file (null while there is no bitmap manager or back buffer).
    Surface* GetBitmap(const char* fileName, bool videoMemory = false);
    void ReleaseBitmap(Surface* bitmap);

    // Textures and materials.
    // Binds a texture (null or texturing off: none); false when the device refuses.
    bool SetTexture(Texture* texture);
    // Makes a material current (and its texture, with mTextureOnMaterial); false when the device refuses.
    bool SetMaterial(Material* material);
    Material* GetMaterial(const char* name, bool loadTexture);
    bool ReleaseMaterial(Material* material);
    Material* GetColorMaterial(const Color& color);
    // The first texture format of a kind (TextureFormatKind); false when the device has none.
    bool ChooseTextureFormat(int kind);
    // Appends a triangle to the debug triangle list (drawn with "checkerboard.bmp" while shown).
    void AddDebugTriangle(const Direct3DLitVertex& a, const Direct3DLitVertex& b, const Direct3DLitVertex& c);
    void DrawDebugTriangles();
    // The texture-memory report of the console.
    void WriteTextureReport(const Filename& name);

    // Transforms and projection.
    bool SetNearClip(float value);
    bool SetFarClip(float value);
    bool SetAspectRatio(float value);
    bool SetFieldOfView(float value);
    bool SetProjectionMatrix();
    void BuildProjectionMatrix(Matrix4& out) const;
    void SetMatrix(const Transform& t, TransformType type);
    void SetMatrix4(const Matrix4& m, TransformType type);
    bool SetViewMatrix(const Transform& t);
    bool SetWorldMatrix(const Matrix4& m);
    bool SetWorldMatrix43(const Transform& t);
    bool SetViewFromOrientation(const Vector3& position, const Quat& orientation);
    bool SetViewLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    void ResetTransforms();
    Vector3& GetPickRay(Vector3& out, const Viewport& viewport, int px, int py) const;
    void SetGamma(float gamma);
    // A 24-bit BMP of the back buffer.
    bool SaveScreenshot(const Filename& name);

    // Render-state changes that reached the device since start.
    uint32_t StateChangesSent() const;

    // Resource managers: made with the renderer and by Initialize, gone after Shutdown.
    void CreateManagers();
    // Model data by file name and the shared static models (models/TheModelDataManager makes it on first use);
    // its models use the materials, so it goes first.
    std::unique_ptr<RendererPart> mModelPart;
    std::unique_ptr<MaterialManager> mMaterialManager;
    std::unique_ptr<TextureManager> mTextureManager;
    Texture* mCurrentTexture = nullptr;    // last bound by SetTexture
    Material* mCurrentMaterial = nullptr;  // last made current by SetMaterial; forgotten per camera
    bool mTexturesReady = false;           // cleared while the texture format changes
    bool mShowDebugTriangles = false;
    DynamicArray<Direct3DLitVertex> mDebugTriangles{30};
    // System fonts by name ("Default" draws the renderer's own texts), owned; the shared bitmaps.
    std::unique_ptr<Mapping<String, Font*>> mFonts;
    std::unique_ptr<BitmapManager> mBitmapManager;

    // Cameras by name, owned.
    std::unique_ptr<Mapping<String, Camera*>> mCameras;
    Viewport* mDefaultViewport = nullptr;
    Viewport* mCurrentViewport = nullptr;
    uint32_t mTrianglesThisFrame = 0;
    uint32_t mVerticesThisFrame = 0;
    DrawHook mDrawHooks[4] = {};
    platform::gfx::WindowHandle mWindow;

    // Frame statistics and overlays.
    int mFpsTextX = 4;
    int mFpsTextY = 4;
    int mFpsSampleFrames = 40;
    bool mShowLowFrameRate = false;
    Surface* mLowFrameRateBitmaps[2] = {};
    uint32_t mLowFrameRateTime = 0;
    float mLowFrameRateClock = 0.0f;
    int mLowFrameRatePhase = 0;
    int mLowFrameRateThreshold = 20;
    bool mAutoFlip = true;
    DynamicArray<PostedMessage> mDebugTextLines{1};
    uint32_t mFpsTime = 0;
    uint32_t mFpsFrames = 0;
    uint32_t mFps = 0;
    uint32_t mFrameNumber = 0;
    bool mShowFps = false;
    bool mShowDebugText = false;
    bool mShowEmulation = false;

    Color mDefaultColor{128, 128, 128, 255};
    bool mUseResolutionFolder = true;
    String mResolutionFolder{"."};

    // Draws the device refused (never logged).
    RendererTrace mTrace;

    // The display and the 3D device.
    std::unique_ptr<platform::gfx::Display> mDisplay;
    std::unique_ptr<platform::gfx::Device3D> mDevice;
    std::shared_ptr<platform::gfx::Surface> mFrontBuffer;
    std::shared_ptr<platform::gfx::Surface> mBackBuffer;
    std::shared_ptr<platform::gfx::Surface> mZBuffer;
    std::shared_ptr<platform::gfx::Clipper> mClipper;  // windowed only
    std::shared_ptr<platform::gfx::Palette> mPalette;
    std::unique_ptr<Material> mBackgroundMaterial;  // black, the viewports' background
    uint32_t mDeviceSerial = 0;                     // counts the devices made, so that handles know theirs

    int mDisplayModeCount = 0;
    int mCurrentMode = 0;
    DisplayModeInfo mDisplayModes[kMaxDisplayModes];
    DisplayModeInfo* mCurrentModeInfo = nullptr;
    uint32_t mDesktopWidth = 0;
    uint32_t mDesktopHeight = 0;
    uint32_t mDesktopBitsPerPixel = 0;
    int mDriverCount = 0;
    DriverInfo mDrivers[kMaxDrivers];
    int mCurrentDriver = 0;
    DriverInfo* mCurrentDriverInfo = nullptr;
    bool mIsPrimary = true;
    bool mHasMMX = false;
    bool mHasNonLocalVideoMemory = false;

    RenderStateCache mRenderStateCache;

    bool mBackBufferInVideoMemory = false;
    bool mZBufferInVideoMemory = false;
    bool mClearEachFrame = true;
    int mClientOriginX = 0;
    int mClientOriginY = 0;
    bool mIsFullscreen = false;
    int mClientWidth = 0;
    int mClientHeight = 0;
    int mSavedClientWidth = 0;
    int mSavedClientHeight = 0;
    int mBufferWidth = 0;
    int mBufferHeight = 0;
    bool mMinimized = false;
    bool mChangingMode = false;
    bool mDeviceActive = false;
    bool mTextureOnMaterial = true;
    bool mAppActive = true;
    bool mSoftware = false;
    bool mNoHardware = false;
    bool mInFrame = false;
    bool mTexturing = true;
    bool mInScene = false;
    bool mPalettised = false;
    bool mPaletteSet = false;
    HRESULT mLastResult = 0;
    int mDeviceGeneration = 0;
    DeviceCreateCallback mDeviceCreateCallback = nullptr;
    DeviceDestroyCallback mDeviceDestroyCallback = nullptr;
    FrameCallback3D mFrameCallback3D = nullptr;
    FrameCallback2D mFrameCallback2D = nullptr;

    // Projection parameters (near 1, far 500, field of view pi / 2, aspect 1, scale x 1, scale y -1).
    ProjectionParameters mProjection;
    Matrix4 mProjectionMatrix;
    Matrix4 mWorldMatrix;
    Matrix4 mViewMatrix;
    Transform mViewAdjust;
    Vector3 mNearCorners[4];
    Vector4 mFrustumPlanes[4];

    float mGamma = 1.0f;
    uint8_t mGammaTable[256] = {};

private:
    void ResetState();
    void CreateDirectDraw(bool noHardware);
    void RememberWindowsMode();
    void EnumerateDisplayModes();
    void EnumerateDirect3DDevices();
    int FindMode(int width, int height, int bitsPerPixel) const;

    HRESULT SetCoopLevel(bool fullscreen);
    void SetDisplayMode(int width, int height, int bitsPerPixel);
    bool RestoreDisplayMode();
    void CreateBuffers(int width, int height, bool fullscreen, bool videoMemory);
    void CreateSurface(platform::gfx::SurfaceDesc desc, std::shared_ptr<platform::gfx::Surface>& out,
                       bool fullscreen);
    void CheckForPalettized();
    // Buffers, z-buffer, device and default viewport for a driver at a size (throws on failure).
    void CreateDeviceChain(int driver, int width, int height, bool fullscreen);
    // Background material, the create callback, default states; the device is active after it.
    void FinishDeviceSetup();
    void CreateZBuffer(int width, int height, const DriverInfo& driver);
    void CreateDevice(int driver);
    void CreateDefaultViewport(int width, int height);
    void CreateBackgroundMaterial();
    void DeleteBackgroundMaterial();
    void SetDefaultRenderStates();
    // Releases what belongs to the device, in the order a switch needs.
    void ReleaseDeviceObjects();
    void ReleaseBuffers();
    // Bitmap surfaces around a change of display mode.
    void ReleaseBitmapSurfaces();
    void ReloadBitmaps();
    void DeleteCameras();
    void DeleteManagers();
    // After a new device: textures from their files (a switch) or only their new handles (a resize), then
    // the materials on the new device.
    void ReloadDeviceResources(bool fromFiles);
    void FreeAllTextures();
    void BindRenderTarget();
    void LogSwitchFailure(const char* prefix, const RendererError& error);

    void DrawFPS();
    void DrawEmulationNotice();
    void DrawDebugTextLines();
    void DrawLowFrameRateIndicator();

    HRESULT SendTransform(TransformType type, const Matrix4& m);

    std::unique_ptr<DeviceStateTarget> mStateTarget;
    std::unique_ptr<Surface> mBackBufferSurface;  // wraps mBackBuffer for text and 2D drawing
};

// The game's renderer, built on first use.
Renderer& TheRenderer();
