/*
 * Checks what the renderer sets up before anything is drawn: the display mode table, the driver
 * list, the choice between them, and how startup, shutdown and refused requests behave. Tests call
 * the fixture's Start(), optionally with flags, and then inspect the renderer's public fields.
 * Device creation and destruction are followed through Events(), a log of the callbacks in order,
 * and error paths through captured log text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/renderer/Renderer.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/TempDir.h"

using namespace rendertest;
namespace gfx = platform::gfx;

namespace
{
using StartupTest = RendererFixture;

// Returns -1 when the device is not listed, the same value ChooseDriver() gives for no match, so
// the two results can be compared directly.
int RowOf(const Renderer& r, const gfx::Guid& guid)
{
    for (int i = 0; i < r.mDriverCount; ++i)
    {
        if (r.mDrivers[i].guid == guid)
        {
            return i;
        }
    }
    return -1;
}
}  // namespace

TEST_F(StartupTest, ListsModesAndBothDriversAndPicksTheHardwareOne)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.mDisplay);
    EXPECT_TRUE(r.mIsPrimary);
    EXPECT_EQ(r.mDesktopBitsPerPixel, 16u);
    ASSERT_EQ(r.mDisplayModeCount, 4);
    EXPECT_EQ(r.mDisplayModes[r.mCurrentMode].width, 640u);
    EXPECT_EQ(r.mDisplayModes[r.mCurrentMode].height, 480u);
    // Points into the mode table itself, so it must be set again whenever the current mode index
    // changes.
    EXPECT_EQ(r.mCurrentModeInfo, &r.mDisplayModes[r.mCurrentMode]);

    const int hal = RowOf(r, gfx::kHardwareDeviceGuid);
    const int rgb = RowOf(r, gfx::kRgbDeviceGuid);
    ASSERT_GE(hal, 0);
    ASSERT_GE(rgb, 0);
    EXPECT_TRUE(r.mDrivers[hal].isHardware);
    EXPECT_FALSE(r.mDrivers[rgb].isHardware);
    for (int i = 0; i < r.mDriverCount; ++i)
    {
        EXPECT_TRUE(r.mDrivers[i].doesTextures);
        EXPECT_TRUE(r.mDrivers[i].doesZBuffer);
        EXPECT_TRUE(r.mDrivers[i].canDoWindow);
        EXPECT_GT(std::strlen(r.mDrivers[i].name), 0u);
    }
    // Both drivers are in the list, but for 16 bits the hardware one wins. No driver here renders
    // at 8 bits, hence -1.
    EXPECT_EQ(r.ChooseDriver(BitsPerPixelToDepthFlag(16)), hal);
    EXPECT_EQ(r.ChooseDriver(BitsPerPixelToDepthFlag(8)), -1);
    // Listing and choosing drivers does not start a device.
    EXPECT_FALSE(r.mDeviceActive);
}

TEST_F(StartupTest, SoftwareFlagsBarTheHardwareDevice)
{
    for (uint32_t flags : {1u, 2u, 7u})
    {
        Renderer& r = Start(flags);
        EXPECT_EQ(RowOf(r, gfx::kHardwareDeviceGuid), -1) << flags;
        EXPECT_EQ(r.ChooseDriver(BitsPerPixelToDepthFlag(16)), RowOf(r, gfx::kRgbDeviceGuid));
        // Only bit 0 marks software rendering: flags 1 and 7 set mSoftware, 2 does not. All three
        // values rule out hardware.
        EXPECT_EQ(r.mSoftware, (flags & 1) != 0);
        EXPECT_TRUE(r.mNoHardware);
    }
}

TEST_F(StartupTest, ModeTableSkipsLargeModesAndTakesTheLast640By480)
{
    Renderer r;
    // The 1280 x 1024 and 1024 x 769 entries are dropped and duplicates are kept, leaving 320 x
    // 240 and three 640 x 480 rows. Row 2 is the last 640 x 480 at 16 bits; row 3 has 32 bits and
    // is not taken.
    const gfx::DisplayMode modes[] = {{320, 240, 16}, {640, 480, 16}, {1280, 1024, 16},
                                      {640, 480, 16}, {640, 480, 32}, {1024, 769, 16}};
    r.FillDisplayModes(modes);
    ASSERT_EQ(r.mDisplayModeCount, 4);
    EXPECT_EQ(r.mCurrentMode, 2);
    EXPECT_EQ(r.mDisplayModes[3].bitsPerPixel, 32u);

    std::vector<gfx::DisplayMode> many(70, gfx::DisplayMode{800, 600, 16});
    // The 70 modes are cut off at the table's capacity. With no 640 x 480 among them the current
    // mode goes back to 0 instead of keeping the earlier 2.
    r.FillDisplayModes(many);
    EXPECT_EQ(r.mDisplayModeCount, Renderer::kMaxDisplayModes);
    EXPECT_EQ(r.mCurrentMode, 0);
}

TEST_F(StartupTest, DepthFlags)
{
    // Paired with the flags by index. Each step from 1 up to 32 bits halves the flag, with 24
    // having its own step between 16 and 32; depths outside the list give 0.
    const int bits[] = {1, 2, 4, 8, 16, 24, 32, 15, 0};
    const uint32_t flags[] = {0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100, 0, 0};
    for (size_t i = 0; i < std::size(bits); ++i)
    {
        EXPECT_EQ(BitsPerPixelToDepthFlag(bits[i]), flags[i]) << bits[i];
    }
}

TEST_F(StartupTest, ShutdownTwiceAndInitializeTwiceLeaveNothingBehind)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    // The application's fall-back starts again without shutting down first.
    Start(7);
    // The second start has to tear down the running device, which accounts for the single
    // "destroy". The two shutdowns that follow find no device and add no event.
    EXPECT_EQ(Events(), (std::vector<std::string>{"create 640x480", "destroy"}));
    EXPECT_FALSE(r.mDevice);
    EXPECT_FALSE(r.mFrontBuffer);
    EXPECT_TRUE(r.mDisplay);
    EXPECT_TRUE(r.Shutdown());
    EXPECT_TRUE(r.Shutdown());
    EXPECT_FALSE(r.mDisplay);
    EXPECT_FALSE(r.mCameras);
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(StartupTest, WindowOnASecondaryDisplayDeviceIsRefused)
{
    Renderer& r = Start();
    r.mIsPrimary = false;
    testsupport::LogCapture log;
    int driver = 0;
    int mode = 0;
    EXPECT_THROW(r.PickDriverAndMode(driver, mode, true, 640, 480, 16), RendererError);
    EXPECT_TRUE(log.Contains("Cannot render to a window when the DirectDraw device is not the primary.\n"));
    // Emptied so that the next match can only come from Window(), which reports the refusal by
    // returning false where PickDriverAndMode() throws.
    log.Reset();
    EXPECT_FALSE(r.Window(640, 480));
    EXPECT_TRUE(
        log.Contains("It is not possible to create a D3D window with a hardware DirectDraw device.  "
                     "Check the mIsPrimary flag before calling D3DAppWindow.\n"));
    EXPECT_TRUE(Events().empty());
}

TEST_F(StartupTest, FullscreenModeTheDriversCannotUseIsRefused)
{
    Renderer& r = Start();
    // Changed in the table so that the requested mode is found and the request fails on the driver
    // instead.
    r.mDisplayModes[0].bitsPerPixel = 8;  // a mode no driver renders at
    testsupport::LogCapture log;
    EXPECT_FALSE(r.Fullscreen(static_cast<int>(r.mDisplayModes[0].width),
                              static_cast<int>(r.mDisplayModes[0].height), 8));
    EXPECT_TRUE(
        log.Contains("Cannot find a Direct3D device driver which is compatible with the requested display "
                     "depth for fullscreen mode.\n"));
    // The expected text stops before the line number, which shifts with edits to the renderer's
    // source.
    EXPECT_TRUE(
        log.Contains("Renderer::Fullscreen() failed during PickDriverAndMode() in file "
                     "common/renderer/renderer at line "));
}

TEST_F(StartupTest, VideoMemoryReportAndCallbackBookkeeping)
{
    Renderer& r = Start();
    uint32_t total = 0;
    uint32_t free = 0;
    EXPECT_TRUE(r.GetAvailableVideoMemory(0, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(r.HasNonLocalVideoMemory());
    // A destroy callback is made only after a create callback.
    EXPECT_TRUE(r.CallDeviceDestroyCallback());
    EXPECT_TRUE(Events().empty());
    // Different width and height, so swapped arguments would show in the event text. Of the two
    // destroy calls after it, both succeed but only the first is logged.
    EXPECT_TRUE(r.CallDeviceCreateCallback(3, 4));
    EXPECT_TRUE(r.CallDeviceDestroyCallback());
    EXPECT_TRUE(r.CallDeviceDestroyCallback());
    EXPECT_EQ(Events(), (std::vector<std::string>{"create 3x4", "destroy"}));
}
