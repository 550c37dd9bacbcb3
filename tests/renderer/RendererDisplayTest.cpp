/*
 * Drives the renderer through its display switches: starting full screen or in a window, changing
 * between them, resizing, losing surfaces and failing halfway. Each test starts the shared
 * renderer through the fixture, performs a switch and then checks that the device-bound objects
 * are either all there or all gone. The create and destroy callbacks write to a common event list,
 * which shows when a device was torn down and rebuilt. Failures are provoked by shrinking the
 * video memory or by making a callback refuse, and the log text is compared as well.
 */
#include <gtest/gtest.h>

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
using DisplaySwitchTest = RendererFixture;

// Checks that a switch left a full set of device objects of the given size. The pointers are
// asserted before they are followed; a failed ASSERT leaves only this helper, so the calling test
// goes on.
void ExpectComplete(const Renderer& r, int width, int height)
{
    EXPECT_TRUE(r.mDeviceActive);
    ASSERT_TRUE(r.mFrontBuffer);
    ASSERT_TRUE(r.mBackBuffer);
    ASSERT_TRUE(r.mZBuffer);
    ASSERT_TRUE(r.mDevice);
    ASSERT_TRUE(r.mDefaultViewport);
    EXPECT_EQ(r.mCurrentViewport, r.mDefaultViewport);
    EXPECT_EQ(r.mBackBuffer->Width(), width);
    EXPECT_EQ(r.mBackBuffer->Height(), height);
    EXPECT_EQ(r.mDefaultViewport->mData.mWidth, width);
    EXPECT_NE(r.mBackgroundMaterial, nullptr);
}

// The counterpart of ExpectComplete: after a failed switch or a shutdown no device object may
// remain, not even some of them. It does not look at mDisplay, which some failures keep and others
// release.
void ExpectNothingDeviceBound(const Renderer& r)
{
    EXPECT_FALSE(r.mDeviceActive);
    EXPECT_FALSE(r.mFrontBuffer);
    EXPECT_FALSE(r.mBackBuffer);
    EXPECT_FALSE(r.mZBuffer);
    EXPECT_FALSE(r.mDevice);
    EXPECT_FALSE(r.mDefaultViewport);
    EXPECT_EQ(r.mBackgroundMaterial, nullptr);
}
}  // namespace

TEST_F(DisplaySwitchTest, StartsOnBothDeviceFlavours)
{
    // Flags 0 must pick a hardware driver and 7 a software one. The second round calls Initialize
    // again on a renderer that is still running in a window.
    for (uint32_t flags : {0u, 7u})
    {
        Renderer& r = Start(flags);
        ASSERT_TRUE(r.Fullscreen(640, 480, 16)) << flags;
        ExpectComplete(r, 640, 480);
        EXPECT_EQ(r.mCurrentDriverInfo->isHardware, flags == 0);
        EXPECT_EQ(r.mDevice->IsHardware(), flags == 0);
        EXPECT_TRUE(r.mIsFullscreen);
        EXPECT_TRUE(r.mDisplay->IsFullscreen());
        // Full screen has no clipper; the window case below needs one, attached to the front
        // buffer.
        EXPECT_FALSE(r.mClipper);
        EXPECT_EQ(r.mDisplay->CurrentMode().width, 640);
        EXPECT_TRUE(r.Flip());
        // In a window, software rendering keeps its back buffer and z-buffer in system memory.
        ASSERT_TRUE(r.Window(320, 240));
        EXPECT_EQ(r.mBackBufferInVideoMemory, flags == 0);
        EXPECT_EQ(r.mZBufferInVideoMemory, flags == 0);
        ASSERT_TRUE(r.mClipper);
        EXPECT_EQ(r.mFrontBuffer->GetClipper(), r.mClipper);
        EXPECT_TRUE(r.Flip());
    }
}

TEST_F(DisplaySwitchTest, DeviceDefaultsReachTheDevice)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(320, 240));
    // One device state and the value it must hold once the window is up, without the test setting
    // any state itself.
    struct Want
    {
        gfx::RenderStateType state;
        uint32_t value;
    };
    const Want wants[] = {
        {gfx::RenderStateType::ZEnable, 1},         {gfx::RenderStateType::ZWriteEnable, 1},
        {gfx::RenderStateType::ZFunc, 4},           {gfx::RenderStateType::TexturePerspective, 1},
        {gfx::RenderStateType::ShadeMode, 2},       {gfx::RenderStateType::TextureMag, 1},
        {gfx::RenderStateType::TextureMapBlend, 2}, {gfx::RenderStateType::FillMode, 3},
        {gfx::RenderStateType::CullMode, 3},        {gfx::RenderStateType::AlphaBlendEnable, 0},
        {gfx::RenderStateType::SrcBlend, 1},        {gfx::RenderStateType::DestBlend, 1},
        {gfx::RenderStateType::ColorKeyEnable, 0},  {gfx::RenderStateType::FogEnable, 0},
    };
    for (const Want& want : wants)
    {
        // 99 is none of the wanted values, so a query that left the variable untouched would show
        // up as a mismatch.
        uint32_t value = 99;
        ASSERT_EQ(r.mDevice->GetRenderState(want.state, value), gfx::DeviceResult::Ok);
        EXPECT_EQ(value, want.value) << static_cast<int>(want.state);
    }
}

TEST_F(DisplaySwitchTest, RedundantStateChangesNeverReachTheDevice)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    // Counted after the switch, because the switch itself sends the device defaults.
    const uint32_t before = r.StateChangesSent();
    r.mRenderStateCache.SetCull(RenderStateCullCW);
    r.mRenderStateCache.SetCull(RenderStateCullCW);
    r.mRenderStateCache.SetZBuffer(RenderStateZBufferOn);  // already on
    // Only the first SetCull counts: the default cull is 3, so clockwise (2) is a change, while
    // its repeat and the z-buffer call are not.
    EXPECT_EQ(r.StateChangesSent(), before + 1);
    uint32_t cull = 0;
    r.mDevice->GetRenderState(gfx::RenderStateType::CullMode, cull);
    EXPECT_EQ(cull, 2u);

    // Saves cull and fill mode but changes only the cull. That adds two calls, one for the change
    // and one for its restore, which makes three in all; the fill mode is restored to the value it
    // still has and is not sent.
    r.mRenderStateCache.Push(RenderStateMaskCull | RenderStateMaskFillMode);
    r.mRenderStateCache.SetCull(RenderStateCullNone);
    r.mRenderStateCache.Pop();
    EXPECT_EQ(r.StateChangesSent(), before + 3);
    r.mDevice->GetRenderState(gfx::RenderStateType::CullMode, cull);
    EXPECT_EQ(cull, 2u);
}

TEST_F(DisplaySwitchTest, SwitchingBackAndForthRebuildsWithCallbacksInPairs)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(400, 300));
    ExpectComplete(r, 400, 300);
    EXPECT_FALSE(r.mDisplay->IsFullscreen());
    ASSERT_TRUE(r.Fullscreen(800, 600, 16));
    ExpectComplete(r, 800, 600);
    // The client size of the window is kept while full screen, apart from the 800 x 600 of the
    // buffers.
    EXPECT_EQ(r.mSavedClientWidth, 400);
    EXPECT_EQ(r.mSavedClientHeight, 300);
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    ASSERT_TRUE(r.Window(400, 300));
    ExpectComplete(r, 400, 300);
    EXPECT_FALSE(r.mIsFullscreen);
    // Back in a window, the display has returned to the desktop mode.
    EXPECT_EQ(r.mDisplay->CurrentMode().width, r.mDisplay->DesktopMode().width);
    EXPECT_TRUE(r.Shutdown());
    // Each device is destroyed before the next is created, also between two full-screen modes, and
    // Shutdown destroys the last one.
    EXPECT_EQ(Events(), (Strings{"create 400x300", "destroy", "create 800x600", "destroy", "create 640x480",
                                 "destroy", "create 400x300", "destroy"}));
    EXPECT_EQ(r.mDeviceGeneration, 0);
}

TEST_F(DisplaySwitchTest, UnknownModeFailsBeforeAnythingIsReleased)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    // Keeps the old back buffer, so that the comparison below can tell an untouched surface from a
    // new one of the same size.
    const auto back = r.mBackBuffer;
    testsupport::LogCapture log;
    // No mode has 601 lines. The lookup comes before any release, so the running display survives
    // the failed request and no destroy event is recorded.
    EXPECT_FALSE(r.Fullscreen(800, 601, 16));
    EXPECT_TRUE(
        log.Contains("Renderer::Fullscreen() failed during Unable to find a display mode to match request "
                     "in file common/renderer/renderer at line "));
    // A failed lookup has no DirectX result to report, and result 0 reads as "No error."
    EXPECT_TRUE(log.Contains("  Error = \"No error.\"\n"));
    EXPECT_EQ(Events(), (Strings{"create 640x480"}));
    EXPECT_EQ(r.mBackBuffer, back);
    ExpectComplete(r, 640, 480);
}

TEST_F(DisplaySwitchTest, FailedBufferCreationIsLoggedTwiceAndLeavesNothingHalfMade)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(320, 240));
    // 1000 bytes is far too little: one 640 x 480 surface at 16 bits takes 614400.
    r.mDisplay->SetVideoMemoryTotal(1000);
    testsupport::LogCapture log;
    EXPECT_FALSE(r.Fullscreen(640, 480, 16));
    // The text is searched piece by piece because the line numbers in it change whenever the
    // renderer source is edited.
    const std::string text = log.Text();
    const size_t memory = text.find(
        "There was not enough video memory to create the rendering surface.\nPlease "
        "restart the program and try another fullscreen mode with less resolution "
        "or lower bit depth.\n");
    const size_t inner = text.find(
        "Renderer::CreateBuffers() failed during CreateSurface() in file "
        "common/renderer/renderer at line ");
    const size_t innerText = text.find(
        "  Error = \"DirectDraw does not have enough memory to perform the "
        "operation.\"\n");
    const size_t outer = text.find(
        "Renderer::Fullscreen() failed during Renderer::CreateBuffers() in file "
        "common/renderer/renderer at line ");
    // The search starts at the outer message, so it finds that message's own error line. The real
    // cause stands with the inner message; the outer one only says "No error."
    const size_t outerText = text.find("  Error = \"No error.\"\n", outer);
    ASSERT_NE(memory, std::string::npos) << text;
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(innerText, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    ASSERT_NE(outerText, std::string::npos) << text;
    // Wanted order: the advice to the user, then the inner failure with its error text, then the
    // outer failure.
    EXPECT_LT(memory, inner);
    EXPECT_LT(inner, innerText);
    EXPECT_LT(innerText, outer);
    ExpectNothingDeviceBound(r);
    // The old window's device was destroyed before the buffers failed, and no create callback ran
    // for the new size.
    EXPECT_EQ(Events(), (Strings{"create 320x240", "destroy"}));
    EXPECT_TRUE(r.Shutdown());
    // A second Shutdown must succeed too and must not call the destroy callback again.
    EXPECT_TRUE(r.Shutdown());
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(DisplaySwitchTest, RefusedCreateCallbackFailsTheSwitchAndUndoesIt)
{
    Renderer& r = Start();
    // The callback still records its event but answers false, which must fail the switch.
    gCreateResult = false;
    testsupport::LogCapture log;
    EXPECT_FALSE(r.Window(320, 240));
    EXPECT_TRUE(log.Contains("Renderer::Window() failed during CallDeviceCreateCallback() in file "));
    ExpectNothingDeviceBound(r);
    // The destroy callback runs even though create refused, so an application can release what it
    // had made before refusing.
    EXPECT_EQ(Events(), (Strings{"create 320x240", "destroy"}));
    gCreateResult = true;
    // The renderer is still initialized after the undone switch, so a second try works without
    // another Start.
    EXPECT_TRUE(r.Window(320, 240));
    ExpectComplete(r, 320, 240);
}

TEST_F(DisplaySwitchTest, WindowResizeRebuildsOnlyOutsideHalfToFullSize)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(640, 480));
    // The 640 x 480 buffers are kept for client sizes from half to full size, here 320 x 240 up to
    // 640 x 480.
    const auto back = r.mBackBuffer;
    Events().clear();

    // 400 x 300 is within that range: the back buffer stays and only the client size changes. The
    // callbacks run all the same, and create is given the buffer size, not the client size.
    ASSERT_TRUE(r.HandleWM_SIZE(0, 400, 300));
    EXPECT_EQ(r.mBackBuffer, back);
    EXPECT_EQ(r.mClientWidth, 400);
    EXPECT_TRUE(r.mDeviceActive);
    EXPECT_EQ(Events(), (Strings{"destroy", "create 640x480"}));

    // Below half size, so the buffers are rebuilt. Both sides are raised to the minimum of 50,
    // which turns 49 x 10 into 50 x 50.
    ASSERT_TRUE(r.HandleWM_SIZE(0, 49, 10));
    ExpectComplete(r, 50, 50);
    EXPECT_EQ(r.mBufferWidth, 50);
    EXPECT_EQ(r.mBufferHeight, 50);
    EXPECT_TRUE(r.Flip());

    // Larger than the 50 x 50 buffers, so they are rebuilt again, this time at the exact client
    // size.
    ASSERT_TRUE(r.HandleWM_SIZE(0, 101, 60));
    ExpectComplete(r, 101, 60);
    EXPECT_EQ(Events(),
              (Strings{"destroy", "create 640x480", "destroy", "create 50x50", "destroy", "create 101x60"}));

    // Minimising and coming back only restores.
    Events().clear();
    // The first argument is the size type of WM_SIZE, where 1 means minimised. The 0 x 0 that
    // comes with it must not be taken as a new size.
    ASSERT_TRUE(r.HandleWM_SIZE(1, 0, 0));
    EXPECT_TRUE(r.mMinimized);
    ASSERT_TRUE(r.HandleWM_SIZE(0, 101, 60));
    EXPECT_FALSE(r.mMinimized);
    EXPECT_TRUE(Events().empty());
}

TEST_F(DisplaySwitchTest, RefusedDestroyCallbackDuringResizeShutsDown)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(640, 480));
    // Any resize calls the destroy callback first, so a refusal there stops it before new buffers
    // are made.
    gDestroyResult = false;
    testsupport::LogCapture log;
    EXPECT_FALSE(r.HandleWM_SIZE(0, 200, 100));
    EXPECT_TRUE(log.Contains("CallDeviceDestroyCallback() failed.\n"));
    ExpectNothingDeviceBound(r);
    // A failed resize shuts the whole renderer down, display included. A refused create callback,
    // by contrast, leaves it ready for another try.
    EXPECT_FALSE(r.mDisplay);
}

TEST_F(DisplaySwitchTest, LostSurfacesAreRestoredWhilePresenting)
{
    for (bool fullscreen : {true, false})
    {
        Renderer& r = Start();
        ASSERT_TRUE(fullscreen ? r.Fullscreen(640, 480, 16) : r.Window(640, 480));
        // Gives the back buffer some content before the surfaces are lost.
        r.mBackBuffer->ColorFill(nullptr, 0x1234);
        r.mDisplay->LoseSurfaces();
        // Flip must notice the loss, restore the front and back buffers and still report success.
        EXPECT_TRUE(r.Flip());
        EXPECT_EQ(r.mBackBuffer->IsLost(), gfx::Result::Ok);
        EXPECT_EQ(r.mFrontBuffer->IsLost(), gfx::Result::Ok);

        r.mDisplay->LoseSurfaces();
        // The z-buffer is checked only here, after an explicit restore.
        EXPECT_TRUE(r.RestoreSurfaces());
        EXPECT_EQ(r.mZBuffer->IsLost(), gfx::Result::Ok);
        EXPECT_EQ(r.mBackBuffer->IsLost(), gfx::Result::Ok);
    }
}

TEST_F(DisplaySwitchTest, WindowMessagesReachTheRendererOnlyWhileTheDeviceRuns)
{
    Renderer& r = Start();
    // Starts as true so that the check below proves the renderer wrote false. Without a running
    // device the message is accepted but left unhandled.
    bool handled = true;
    platform::WindowMessage size{platform::WindowMessageType::Size, 200, 100};
    EXPECT_TRUE(r.HandleWindowMessage(handled, size));
    EXPECT_FALSE(handled);

    ASSERT_TRUE(r.Window(640, 480));
    Events().clear();
    // With the device running the same message is handled as a resize, and 200 x 100 is under half
    // of 640 x 480, so the buffers are rebuilt.
    EXPECT_TRUE(r.HandleWindowMessage(handled, size));
    EXPECT_TRUE(handled);
    ExpectComplete(r, 200, 100);
    EXPECT_EQ(Events(), (Strings{"destroy", "create 200x100"}));

    const platform::WindowMessage away{platform::WindowMessageType::Activate, 0, 0, 0};
    // The renderer notes that the application lost focus but leaves the message unhandled, so
    // others can still act on it.
    EXPECT_TRUE(r.HandleWindowMessage(handled, away));
    EXPECT_FALSE(handled);
    EXPECT_FALSE(r.mAppActive);

    const platform::WindowMessage minimised{platform::WindowMessageType::Size, 0, 0};
    EXPECT_TRUE(r.HandleWindowMessage(handled, minimised));
    EXPECT_TRUE(r.mMinimized);
}

TEST_F(DisplaySwitchTest, FailedRebuildAfterAResizeIsLoggedAndShutsDown)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(640, 480));
    // The limit is lowered after the window exists, so only the rebuild runs into it.
    r.mDisplay->SetVideoMemoryTotal(1000);
    Events().clear();
    testsupport::LogCapture log;
    // 1000 x 700 exceeds the 640 x 480 buffers and forces a rebuild. The advice logged for a
    // window speaks of the desktop settings, not of another full-screen mode.
    EXPECT_FALSE(r.HandleWM_SIZE(0, 1000, 700));
    EXPECT_TRUE(
        log.Contains("There was not enough video memory to create the rendering surface.\nTo run this "
                     "program in a window of this size, please adjust your display settings for a smaller "
                     "desktop area or a lower palette size and restart the program.\n"));
    EXPECT_TRUE(
        log.Contains("Renderer::HandleWM_SIZE() failed during Renderer::CreateBuffers() in file "
                     "common/renderer/renderer at line "));
    // The old device is gone and the new one never reached its create callback.
    EXPECT_EQ(Events(), (Strings{"destroy"}));
    ExpectNothingDeviceBound(r);
    EXPECT_FALSE(r.mDisplay);
}

TEST_F(DisplaySwitchTest, ZBufferWithoutVideoMemoryFailsTheSwitch)
{
    // The same shortage in both kinds of switch; only the name of the failing method and the
    // advice to the user differ.
    struct Case
    {
        bool fullscreen;
        const char* prefix;
        const char* advice;
    };
    const Case cases[] = {
        {true,
         "Renderer::Fullscreen() failed during CreateZBuffer() in file common/renderer/renderer at line ",
         "Please restart the program and try another fullscreen mode with less resolution or lower bit "
         "depth.\n"},
        {false, "Renderer::Window() failed during CreateZBuffer() in file common/renderer/renderer at line ",
         "To run this program in a window of this size, please adjust your display settings for a smaller "
         "desktop "
         "area or a lower palette size and restart the program.\n"},
    };
    // A 640 x 480 buffer at 16 bits takes 640 * 480 * 2 = 614400 bytes, so the 700000 set below
    // hold one such buffer but not two.
    for (const Case& c : cases)
    {
        Renderer& r = Start();
        // Room for the 640 x 480 back buffer, not for the z-buffer beside it.
        r.mDisplay->SetVideoMemoryTotal(700000);
        testsupport::LogCapture log;
        EXPECT_FALSE(c.fullscreen ? r.Fullscreen(640, 480, 16) : r.Window(640, 480));
        EXPECT_TRUE(log.Contains(
            std::string("There was not enough video memory to create the Z-buffer surface.\n") + c.advice))
            << log.Text();
        EXPECT_TRUE(log.Contains(c.prefix)) << log.Text();
        EXPECT_TRUE(
            log.Contains("  Error = \"DirectDraw does not have enough memory to perform the operation.\"\n"));
        ExpectNothingDeviceBound(r);
    }
    // The create callback comes after the z-buffer, so neither round got as far as calling it, and
    // there was nothing to destroy.
    EXPECT_TRUE(Events().empty());
}

TEST_F(DisplaySwitchTest, SoftwareFallBackAfterAFailedHardwareStart)
{
    // The hardware start fails for lack of video memory before any callback has run.
    Renderer& r = Start(0);
    r.mDisplay->SetVideoMemoryTotal(1000);
    ASSERT_FALSE(r.Fullscreen(640, 480, 16));
    // The application starts again in software on a fresh display.
    Start(7);
    ASSERT_TRUE(r.Window(640, 480));
    ExpectComplete(r, 640, 480);
    EXPECT_FALSE(r.mCurrentDriverInfo->isHardware);
    // In a window the software device keeps its buffers in system memory and does not depend on
    // video memory.
    EXPECT_FALSE(r.mBackBufferInVideoMemory);
    r.RenderFrame();
    // Only the software start appears here; the failed hardware start left no event behind.
    EXPECT_EQ(Events(), (Strings{"create 640x480"}));
}
