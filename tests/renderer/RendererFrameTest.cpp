/*
 * Renders whole frames without a real screen and reads the result back from the back buffer, the
 * presenter and a saved bitmap. Most tests open a window through the fixture, add cameras whose
 * callback draws one fixed triangle, and call RenderFrame. The callbacks also write to the shared
 * event list, which shows the order of the 3D and 2D steps. Further tests compare pick rays with
 * the drawn pixels, measure the frame rate on a fixed clock and check what happens to viewports
 * when their device is replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "platform/gfx/NullPresenter.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/TempDir.h"

using namespace rendertest;
namespace gfx = platform::gfx;
using Strings = std::vector<std::string>;

namespace
{
// Pixels have 16 bits: five for red at the top, six for green, five for blue.
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;

// One upright triangle in the x-y plane at z = 0, drawn in the colour of its camera.
const Vector3 kTriangle[3] = {{-4, -3, 0}, {5, -2, 0}, {0, 4, 0}};

// The camera named "right" draws green; other cameras, and a call without a camera, draw red.
uint32_t ColorOf(const Camera* camera)
{
    return camera && camera->mName == "right" ? Color::Green.GetWord() : Color::Red.GetWord();
}

// Scene callback for cameras and for the frame without cameras, where it gets null. It logs its
// call, so tests can check the order.
void DrawTriangle(Camera* camera)
{
    Events().push_back(std::string("3d ") + (camera ? camera->mName.CStr() : "none"));
    Renderer& r = TheRenderer();
    if (camera)
    {
        r.ClearViewport();  // cameras leave clearing to the scene they draw
    }
    // Without culling the triangle is drawn whichever way its corners run.
    r.mRenderStateCache.SetCull(RenderStateCullNone);
    Direct3DLitVertex vertices[3];
    for (int i = 0; i < 3; ++i)
    {
        vertices[i].SetPosition(kTriangle[i].x, kTriangle[i].y, kTriangle[i].z);
        vertices[i].color = ColorOf(camera);
    }
    uint16_t indices[3] = {0, 1, 2};
    r.DrawIndexedPrimitive(vertices, 3, indices, 3, 0);
}

void After2D()
{
    Events().push_back("2d");
}

// Reads one pixel as 16 bits, so it fits only surfaces of that depth; x and y must lie inside the
// surface.
uint16_t PixelAt(const gfx::Surface& surface, int x, int y)
{
    const gfx::PixelView view = surface.View();
    return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
}

// Moeller-Trumbore: true when the ray from o along d meets the triangle, with its barycentric margin
// (the smallest of the three weights; near 0 means near an edge).
bool RayHitsTriangle(const Vector3& o, const Vector3& d, const Vector3 tri[3], float& margin)
{
    const Vector3 e1 = tri[1] - tri[0];
    const Vector3 e2 = tri[2] - tri[0];
    const Vector3 p = d.Cross(e2);
    const float det = e1.Dot(p);
    // The ray runs parallel to the triangle's plane. Margin 0 makes the caller skip the sample as
    // too close to call.
    if (std::fabs(det) < 1e-8f)
    {
        margin = 0;
        return false;
    }
    const Vector3 s = o - tri[0];
    const float u = s.Dot(p) / det;
    const Vector3 q = s.Cross(e1);
    const float v = d.Dot(q) / det;
    const float t = e2.Dot(q) / det;
    // The third weight is 1 - u - v. Outside the triangle at least one weight is negative, and so
    // is the margin.
    margin = std::min({u, v, 1.0f - u - v});
    // t must be positive as well, or a triangle behind the origin would count as hit.
    return t > 0 && margin >= 0;
}

class FrameTest : public RendererFixture
{
protected:
    Renderer& StartWindowed(int width, int height)
    {
        Renderer& r = Start();
        EXPECT_TRUE(r.Window(width, height));
        // The shared renderer keeps these counters from earlier tests, and the frame-rate test
        // needs them to start at zero.
        r.mFps = 0;
        r.mFpsFrames = 0;
        r.mFpsTime = 0;
        return r;
    }

    // Adds a full camera ten units in front of the triangle, looking along +z. The camera is
    // handed to the renderer's list, and no test deletes it.
    Camera* AddCamera(const char* name, int x, int width, int height)
    {
        Renderer& r = TheRenderer();
        Camera* camera = new Camera;
        camera->SetViewport(r.CreateViewport(x, 0, width, height), name);
        EXPECT_TRUE(camera->mViewport);
        camera->mPosition = Vector3(0, 0, -10);
        camera->mFrameCallback = &DrawTriangle;
        r.AddCamera(name, camera);
        return camera;
    }
};
}  // namespace

TEST_F(FrameTest, WithoutCamerasTheScreenIsClearedAndTheSceneCallbackGetsNull)
{
    Renderer& r = StartWindowed(160, 120);
    // Fills the buffer with a value other than black, so that a 0 afterwards proves it was
    // cleared.
    r.mBackBuffer->ColorFill(nullptr, 0x1234);
    r.SetFrameCallback3D(&DrawTriangle);
    r.SetFrameCallback2D(&After2D);
    Events().clear();
    r.RenderFrame();
    EXPECT_EQ(Events(), (Strings{"3d none", "2d"}));
    EXPECT_EQ(PixelAt(*r.mBackBuffer, 0, 0), 0);
    EXPECT_EQ(PixelAt(*r.mBackBuffer, 159, 119), 0);
    EXPECT_FALSE(r.mInFrame);
    EXPECT_FALSE(r.mInScene);
}

TEST_F(FrameTest, WithCamerasTheLastFrameIsGoneEverywhere)
{
    // A camera over part of the screen whose scene draws nothing: neither its viewport nor the rest
    // of the screen may keep the last frame's pixels.
    Renderer& r = StartWindowed(160, 120);
    // The viewport covers x 40 to 119 and y 0 to 59.
    Camera* camera = AddCamera("left", 40, 80, 60);
    camera->mFrameCallback = nullptr;
    r.mBackBuffer->ColorFill(nullptr, 0x1234);
    r.RenderFrame();
    // Only (60, 30) lies inside the viewport; the other three points check the screen around it.
    for (const auto& [x, y] : {std::pair{0, 0}, {159, 119}, {60, 30}, {39, 100}})
        EXPECT_EQ(PixelAt(*r.mBackBuffer, x, y), 0) << x << "," << y;
}

TEST_F(FrameTest, TwoCamerasDrawIntoTheirOwnViewportsInOrder)
{
    Renderer& r = StartWindowed(640, 480);
    AddCamera("left", 0, 320, 480);
    AddCamera("right", 320, 320, 480);
    r.SetFrameCallback2D(&After2D);
    const uint32_t frame = r.mFrameNumber;
    Events().clear();
    r.RenderFrame();
    EXPECT_EQ(Events(), (Strings{"3d left", "3d right", "2d"}));
    EXPECT_EQ(r.mFrameNumber, frame + 1);
    // One triangle with three vertices for each of the two cameras.
    EXPECT_EQ(r.mTrianglesThisFrame, 2u);
    EXPECT_EQ(r.mVerticesThisFrame, 6u);
    // Each camera's triangle lands in the middle of its own half.
    EXPECT_EQ(PixelAt(*r.mBackBuffer, 160, 240), kRed565);
    EXPECT_EQ(PixelAt(*r.mBackBuffer, 480, 240), kGreen565);
    // A point near the top right corner of the left half, which no triangle covers, stays black.
    EXPECT_EQ(PixelAt(*r.mBackBuffer, 319, 5), 0);

    // The frame reached the window.
    auto* presenter = dynamic_cast<gfx::NullPresenter*>(r.mDisplay->GetPresenter());
    ASSERT_NE(presenter, nullptr);
    const gfx::PixelView shown = presenter->LastFrame();
    ASSERT_GE(shown.width, 640);
    // The presenter got the same image, read here in the middle of the right half.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(shown.Row(240))[480], kGreen565);
}

TEST_F(FrameTest, PickRayHitsTheTriangleDrawnAtThePixel)
{
    Renderer& r = StartWindowed(640, 480);
    r.mProjection.mAspectRatio = 0.75f;
    r.mProjection.mFieldOfView = 1.2f;
    r.SetProjectionMatrix();
    Camera* camera = AddCamera("left", 0, 320, 480);
    // A position off the axis and a slight turn, so that a ray that ignored part of the view would
    // miss.
    camera->mPosition = Vector3(1.5f, -2.0f, -9.0f);
    camera->mOrientation = Quat(Vector3(0.2f, -0.1f, 1.0f), 0.3f);
    r.RenderFrame();

    // Sets the view the camera drew with, since GetPickRay works from the renderer's current view.
    r.SetViewFromOrientation(camera->mPosition, camera->mOrientation);
    int hits = 0;
    int misses = 0;
    // Steps of 7 and 5 give 69 rows of 64 samples, 4416 in all, spread over the left viewport.
    for (int y = 0; y < 480; y += 7)
    {
        for (int x = 0; x < 320; x += 5)
        {
            Vector3 ray;
            r.GetPickRay(ray, *camera->mViewport, x, y);
            float margin = 0;
            const bool hit = RayHitsTriangle(camera->mPosition, ray, kTriangle, margin);
            // Near an edge, rounding decides whether a pixel is filled, so ray and rasterizer may
            // differ there.
            if (std::fabs(margin) < 0.01f)
            {
                continue;  // too close to an edge to call
            }
            const bool drawn = PixelAt(*r.mBackBuffer, x, y) == kRed565;
            EXPECT_EQ(hit, drawn) << "pixel " << x << "," << y;
            (hit ? hits : misses) += 1;
        }
    }
    // Guards against a test that passes because every sample fell on one side.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST_F(FrameTest, InactiveCameraIsDeletedByTheNextFrameWithoutRendering)
{
    Renderer& r = StartWindowed(640, 480);
    AddCamera("left", 0, 320, 480);
    Camera* right = AddCamera("right", 320, 320, 480);
    // The next frame must drop this camera before drawing, so its callback is never called and
    // only "left" remains in the list.
    right->mbActive = false;
    Events().clear();
    r.RenderFrame();
    EXPECT_EQ(Events(), (Strings{"3d left"}));
    EXPECT_EQ(r.FindCamera("right"), nullptr);
    EXPECT_NE(r.FindCamera("left"), nullptr);
    EXPECT_EQ(r.mCameras->GetCount(), 1);
}

TEST_F(FrameTest, FrameRateIsMeasuredEveryFortyFrames)
{
    // Each advance adds 25 ms, and the clock is set before the renderer starts. Forty frames then
    // take 40 * 25 = 1000 ms, which gives 40 frames per second.
    platform::UseFixedClock(25, 0);
    Renderer& r = StartWindowed(100, 100);
    r.mShowFps = true;
    for (int frame = 1; frame < 40; ++frame)
    {
        platform::AdvanceFrame();
        r.RenderFrame();
        // Nothing is computed before the fortieth frame.
        ASSERT_EQ(r.mFps, 0u) << frame;
    }
    platform::AdvanceFrame();
    r.RenderFrame();
    EXPECT_EQ(r.mFps, 40u);
    EXPECT_EQ(r.mFpsTime, 1000u);

    // Forty frames in no time at all keep the last value.
    for (int frame = 0; frame < 40; ++frame)
    {
        // The clock stands still here, so the elapsed time is 0 and no rate can be computed from
        // it.
        r.RenderFrame();
    }
    EXPECT_EQ(r.mFps, 40u);
}

TEST_F(FrameTest, DebugLinesAndAutoFlip)
{
    Renderer& r = StartWindowed(100, 100);
    r.SetDebugTextLine("x", 2);
    r.SetDebugTextLine("ignored", -1);
    ASSERT_EQ(r.mDebugTextLines.GetCount(), 3);
    EXPECT_EQ(r.mDebugTextLines[2].x, 4);
    EXPECT_EQ(r.mDebugTextLines[2].y, 40);
    EXPECT_EQ(r.mDebugTextLines[0].x, -1);
    EXPECT_TRUE(r.mDebugTextLines[2].pending);
    r.mShowDebugText = true;
    r.RenderFrame();
    // Drawing the line clears its pending mark.
    EXPECT_FALSE(r.mDebugTextLines[2].pending);
    r.mShowDebugText = false;

    auto* presenter = dynamic_cast<gfx::NullPresenter*>(r.mDisplay->GetPresenter());
    ASSERT_NE(presenter, nullptr);
    const int presented = presenter->PresentCount();
    r.mAutoFlip = false;
    r.BeginFrame();
    // Without auto flip EndFrame returns false although nothing failed: it only means that no
    // image was presented.
    EXPECT_FALSE(r.EndFrame());
    EXPECT_EQ(presenter->PresentCount(), presented);
    r.mAutoFlip = true;
    r.BeginFrame();
    EXPECT_TRUE(r.EndFrame());
    EXPECT_EQ(presenter->PresentCount(), presented + 1);
}

TEST_F(FrameTest, ScreenDumpIsABottomUpBitmapOfTheBackBuffer)
{
    testsupport::TempDir dir;
    // The file name below is relative, so the dump lands in the temporary directory.
    testsupport::ScopedCurrentDir here(dir.Path());
    // 322 is not a multiple of four, which forces the dump to pad each row to 324 pixels.
    Renderer& r = StartWindowed(322, 200);
    ASSERT_EQ(r.mBackBuffer->ColorFill(nullptr, kRed565), gfx::Result::Ok);
    const gfx::PixelView view = r.mBackBuffer->View();
    // Marks the top left corner blue and the bottom right one green, so that a flipped or shifted
    // image is noticed.
    reinterpret_cast<uint16_t*>(view.Row(0))[0] = 0x001F;
    reinterpret_cast<uint16_t*>(view.Row(199))[321] = kGreen565;
    ASSERT_TRUE(r.SaveScreenshot("AutoSS.bmp"));

    std::ifstream in(dir.Path() / "AutoSS.bmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int rowPixels = 324;
    // 54 header bytes plus 324 * 200 * 3 = 194400 bytes of pixels.
    ASSERT_EQ(bytes.size(), 54u + rowPixels * 200u * 3u);
    // Reads four bytes, lowest first. The cast to uint8_t keeps bytes from 0x80 up from being
    // sign-extended into the higher ones.
    auto u32 = [&](size_t at)
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), bytes.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 324u);
    EXPECT_EQ(u32(22), 200u);
    // Two 16-bit fields read as one: one plane in the lower half, 24 bits per pixel in the upper.
    EXPECT_EQ(u32(26), 1u | (24u << 16));
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), rowPixels * 200u * 3u);
    EXPECT_EQ(u32(38), 4740u);
    EXPECT_EQ(u32(42), 4740u);

    // Every pixel equals the back buffer's, bottom row first; the padding columns are black.
    auto expected = [](uint16_t p)
    {
        // Bitmap order is blue, green, red. Five bits are scaled by 8 and six by 4, so full red is
        // 31 * 8 = 0xF8 and full green 63 * 4 = 0xFC.
        return std::string{static_cast<char>((p & 0x1F) * 8), static_cast<char>(((p >> 5) & 0x3F) * 4),
                           static_cast<char>((p >> 11) * 8)};
    };
    for (int row = 0; row < 200; ++row)
    {
        const int screenRow = 199 - row;
        for (int x = 0; x < rowPixels; ++x)
        {
            const std::string got = bytes.substr(54 + (static_cast<size_t>(row) * rowPixels + x) * 3, 3);
            const std::string want =
                x < 322 ? expected(PixelAt(*r.mBackBuffer, x, screenRow)) : std::string(3, '\0');
            ASSERT_EQ(got, want) << "row " << row << " column " << x;
        }
    }
    // The last stored row is the top of the screen, so its first pixel is the blue mark. The
    // explicit length 3 keeps the zero bytes in the string.
    EXPECT_EQ(bytes.substr(54 + (199u * rowPixels) * 3, 3), std::string("\xF8\0\0", 3));
    // Column 321 of the first stored row is the bottom right corner, the green mark.
    EXPECT_EQ(bytes.substr(54 + 321u * 3, 3), std::string("\0\xFC\0", 3));
    EXPECT_EQ(bytes.substr(54 + 100u * 3, 3), std::string("\0\0\xF8", 3));
}

TEST_F(FrameTest, CameraViewportsDieWithTheirDevice)
{
    Renderer& r = StartWindowed(640, 480);
    Camera* left = AddCamera("left", 0, 320, 480);
    // Opening a window of another size replaces the device, while the camera and its viewport
    // object live on.
    ASSERT_TRUE(r.Window(320, 240));
    // The viewport's device handle is reset to 0, so selecting it must fail rather than reach the
    // new device.
    EXPECT_EQ(left->mViewport->mViewport, 0u);
    EXPECT_FALSE(r.SetCurrentViewport(left->mViewport));
    Events().clear();
    r.RenderFrame();  // the device keeps its own current viewport; the frame goes on
    EXPECT_EQ(Events(), (Strings{"3d left"}));
}
