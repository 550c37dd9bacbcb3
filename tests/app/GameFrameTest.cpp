#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Game.h"
#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/renderer/AnimSprite.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Settings.h"
#include "platform/gfx/Surface.h"
#include "tests/support/TempDir.h"
#include "tools/writers/ImageWriter.h"
#include "world/Spectre.h"

namespace
{
constexpr uint16_t kWhite565 = 0xFFFF;
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;

// A game brought up in a window (hardware device) over a fresh folder holding the pictures it draws.
class GameFrameTest : public testing::Test
{
protected:
    GameFrameTest() : mCurrent(mDir.Path())
    {
        // The go cursor's two frames: a red and a green square of 4 x 4.
        for (const auto& [name, rgb] : {std::pair{"curgo001.bmp", 0xFF0000u}, {"curgo002.bmp", 0x00FF00u}})
            EXPECT_TRUE(tools::WriteBmp24(name, tools::SolidImage(4, 4, rgb)));
        EXPECT_TRUE(tools::WriteBmp24("ErrorWin.bmp", tools::SolidImage(640, 480, 0x00FF00)));
        mGame.mSettings = new Settings();
        mGame.mWindow = CreateMainWindow(false, false);
        mGame.mFlags &= ~(kFlagFullScreen | kFlagSoftware);
        mGame.InitializeRenderer();
    }
    ~GameFrameTest() override { mGame.ShutDownRenderer(); }

    // The back buffer filled with white.
    Surface& WhiteBack()
    {
        Surface* back = TheRenderer().GetBackBufferSurface();
        EXPECT_NE(back, nullptr);
        back->FillRect(nullptr, kWhite565);
        return *back;
    }

    static uint16_t Pixel(int x, int y)
    {
        Surface* back = TheRenderer().GetBackBufferSurface();
        return reinterpret_cast<const uint16_t*>(back->mSurface->View().Row(y))[x];
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    Game mGame;
};

TEST_F(GameFrameTest, BringUpLoadsTheSixCursorsAndHandsTheRendererBothFrameCallbacks)
{
    ASSERT_TRUE(mGame.IsRendererUp());
    const int frames[Game::kCursorCount] = {0, 2, 0, 0, 0, 0};  // only the go cursor's pictures exist
    for (int slot = 0; slot < Game::kCursorCount; ++slot)
    {
        ASSERT_NE(mGame.mCursors[slot], nullptr);
        EXPECT_EQ(mGame.mCursors[slot]->GetFrameCount(), frames[slot]) << slot;
        EXPECT_EQ(mGame.mCursors[slot]->mInterval, 100u);
        EXPECT_TRUE(mGame.mCursors[slot]->mbLoop);
    }
    EXPECT_TRUE(mGame.mFlags & kFlagOwnCursor);
    EXPECT_NE(TheRenderer().mFrameCallback3D, nullptr);
    EXPECT_NE(TheRenderer().mFrameCallback2D, nullptr);
    EXPECT_EQ(mGame.GetViewportWidth(), 574);
    EXPECT_EQ(mGame.GetViewportHeight(), 480);
}

// The cursor's picture goes where the mouse is less its hot spot: (1, 19) for the go cursor at 640 x 480.
TEST_F(GameFrameTest, TheGameCursorIsDrawnAtTheMouseLessItsHotSpot)
{
    mGame.mInput = new Input(*mGame.mSettings, mGame.mWindow.get(), mGame);
    static const InputHandlers kNone{};
    mGame.mInput->SetHandlers(&kNone);
    platform::WindowMessage move;
    move.mType = platform::WindowMessageType::MouseMove;
    move.mX = 100;
    move.mY = 100;
    mGame.mInput->HandleMessage(move);
    mGame.SelectCursor(1);
    WhiteBack();
    mGame.DrawGameCursor();
    const int x = mGame.mInput->GetMouseX() - 1;
    const int y = mGame.mInput->GetMouseY() - 19;
    ASSERT_GT(y, 0);
    EXPECT_NE(Pixel(x, y), kWhite565);
    EXPECT_NE(Pixel(x + 3, y + 3), kWhite565);
    EXPECT_EQ(Pixel(x - 1, y), kWhite565);
    EXPECT_EQ(Pixel(x, y + 4), kWhite565);
    mGame.SelectCursor(9);
    EXPECT_EQ(mGame.mCursorIndex, 1) << "a slot outside 0..5 is ignored";
    delete mGame.mInput;
    mGame.mInput = nullptr;
}

TEST_F(GameFrameTest, TheViewBorderFramesTheScaledViewInBlack)
{
    mGame.mViewScale = 0.75f;
    mGame.mViewScaled = 1;
    WhiteBack();
    mGame.Draw2DFrame();
    // W 640, H 332: top 42, left 80, bottom 289; the right band from 640 - 80 - 1.
    struct Probe
    {
        int x, y;
        bool black;
    };
    const Probe probes[] = {{0, 0, true},     {639, 41, true},   {320, 42, false},  {79, 100, true},
                            {80, 100, false}, {558, 100, false}, {559, 100, true},  {320, 288, false},
                            {320, 289, true}, {320, 331, true},  {320, 332, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y) == 0, p.black) << p.x << ", " << p.y;

    mGame.mViewScale = 1.0f;
    WhiteBack();
    mGame.Draw2DFrame();
    EXPECT_EQ(Pixel(0, 0), kWhite565) << "no border at full scale";
}

TEST_F(GameFrameTest, TheErrorWindowShowsItsPictureAndTheCursor)
{
    mGame.mInput = new Input(*mGame.mSettings, mGame.mWindow.get(), mGame);
    mGame.SelectCursor(1);
    mGame.mFlags &= ~kFlagOwnCursor;
    WhiteBack();
    mGame.DrawErrorWindow();
    EXPECT_EQ(Pixel(300, 5), kGreen565);
    // The mouse is at (0, 0): the cursor's picture is cut to the screen.
    EXPECT_TRUE(Pixel(0, 0) == kRed565 || Pixel(0, 0) == kGreen565);
    delete mGame.mInput;
    mGame.mInput = nullptr;
}

// The device looks along +z with y up and x to the right of the eye.
TEST(DeviceView, TheEyeFramesAxesBecomeRightUpAndDepth)
{
    Spectre avatar;
    avatar.SetPosition(Vector3(100.0f, 200.0f, 50.0f));
    avatar.VObject::s.mOrientation = Quat(Vector3::UnitZ, 1.5707964f);  // looking along +y
    Transform frame;
    avatar.GetViewFrame(frame);
    const Matrix4 view(MakeDeviceView(frame));
    struct Case
    {
        Vector3 world;
        Vector3 seen;
    };
    const Case cases[] = {
        {{100, 210, 50}, {0, 0, 10}},  // ahead
        {{90, 200, 50}, {-10, 0, 0}},  // to the left (-x)
        {{100, 200, 60}, {0, 10, 0}},  // above
    };
    for (const Case& c : cases)
    {
        const Vector3 seen = view.TransformPoint(c.world);
        EXPECT_LT(seen.Distance(c.seen), 1e-3f) << seen.x << " " << seen.y << " " << seen.z;
    }
}

}  // namespace
