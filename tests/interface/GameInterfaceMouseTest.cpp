/*
 * Checks how mouse events change a GameInterface: held buttons, mouse look and the redraw bytes.
 * The handlers from InGameMouseHandlers receive just a position, so they find the interface, the
 * pause state and the avatar through the shared TestInterface, which the fixture points at its own
 * mInterface. State carries over between calls within a test, so the order of events matters, and
 * flags are reset just before the event whose effect is measured.
 */
#include <gtest/gtest.h>

#include "core/Input.h"
#include "interface/GameInterface.h"
#include "interface/InGameInput.h"
#include "platform/sys/Clock.h"
#include "tests/interface/InterfaceTestContext.h"

namespace
{
class GameInterfaceMouse : public testing::Test
{
protected:
    void SetUp() override
    {
        interfacetest::TestInterface().mFlags = 0;
        interfacetest::TestInterface().mPaused = false;
        interfacetest::TestInterface().mInterface = &mInterface;
    }
    // The shared pointer must not outlive mInterface, which is destroyed with the fixture.
    void TearDown() override
    {
        interfacetest::TestInterface().mInterface = nullptr;
        interfacetest::TestInterface().mPaused = false;
    }

    static void ClearRedraw(GameInterface& gi)
    {
        for (uint8_t& flag : gi.mRedrawFlags)
            flag = 0;
    }

    GameInterface mInterface;
};

TEST_F(GameInterfaceMouse, ButtonsAreHeldFromPressToReleaseAndTheRightOneLooksAround)
{
    const InputHandlers& set = InGameMouseHandlers();
    set.mLeftDown(100, 100);
    EXPECT_TRUE(mInterface.IsLeftButtonDown());
    set.mRightDown(100, 100);
    EXPECT_TRUE(mInterface.IsRightButtonDown());
    EXPECT_TRUE(mInterface.IsMouseLook());

    // Starts from a clean state, so the dirty panel and bytes 0 and 1 can be put down to the
    // release alone.
    mInterface.mbPanelDirty = false;
    ClearRedraw(mInterface);
    set.mLeftUpFirst(100, 100);
    EXPECT_FALSE(mInterface.IsLeftButtonDown());
    EXPECT_TRUE(mInterface.mbPanelDirty);
    EXPECT_EQ(mInterface.mRedrawFlags[0], 1);
    EXPECT_EQ(mInterface.mRedrawFlags[1], 1);
    set.mRightUpFirst(100, 100);
    EXPECT_FALSE(mInterface.IsRightButtonDown());
    EXPECT_FALSE(mInterface.IsMouseLook());

    // A double click ends what the first click began.
    set.mLeftDown(5, 5);
    // Both buttons are down again here; without that the checks after the double clicks would pass
    // on the state left by the releases.
    set.mRightDown(5, 5);
    set.mLeftDoubleClick(5, 5);
    set.mRightDoubleClick(5, 5);
    EXPECT_FALSE(mInterface.IsLeftButtonDown());
    EXPECT_FALSE(mInterface.IsRightButtonDown());
}

TEST_F(GameInterfaceMouse, WhilePausedPressesAndReleasesAreIgnored)
{
    const InputHandlers& set = InGameMouseHandlers();
    interfacetest::TestInterface().mPaused = true;
    set.mLeftDown(10, 10);
    set.mRightDown(10, 10);
    EXPECT_FALSE(mInterface.IsLeftButtonDown());
    EXPECT_FALSE(mInterface.IsRightButtonDown());
    EXPECT_FALSE(mInterface.IsMouseLook());

    interfacetest::TestInterface().mPaused = false;
    // Pressed while running and released while paused: the release is dropped, so the button still
    // counts as held after the pause began.
    set.mRightDown(10, 10);
    interfacetest::TestInterface().mPaused = true;
    set.mRightUpFirst(10, 10);
    EXPECT_TRUE(mInterface.IsRightButtonDown());
    // The double click has no pause test.
    set.mRightDoubleClick(10, 10);
    EXPECT_FALSE(mInterface.IsRightButtonDown());
}

TEST_F(GameInterfaceMouse, ThePointerNearThePanelAsksForARedrawAndAgainWhenItLeaves)
{
    // View height 332 at 640 x 480; the strip is the 32 pixels above the panel.
    const struct
    {
        int y;
        bool bottom;  // redraw byte 3 afterwards
        // Set on entering the strip or panel and once more on leaving. The strip covers y = 300 to
        // 331, so 301 is inside, 200 is the move that leaves and 150 asks for nothing. The rows
        // depend on each other and cannot be reordered freely.
        bool redraw;  // bytes 0 and 1 afterwards
    } moves[] = {
        {100, false, false}, {301, true, true}, {200, false, true}, {150, false, false}, {400, true, true}};
    ClearRedraw(mInterface);
    for (const auto& move : moves)
    {
        SCOPED_TRACE(move.y);
        // Byte 3 is not cleared here; it stays as the previous move left it.
        mInterface.mRedrawFlags[0] = mInterface.mRedrawFlags[1] = 0;
        mInterface.OnMouseMove(50, move.y);
        EXPECT_EQ(mInterface.mRedrawFlags[3] != 0, move.bottom);
        EXPECT_EQ(mInterface.mRedrawFlags[0] != 0, move.redraw);
        EXPECT_EQ(mInterface.mRedrawFlags[1] != 0, move.redraw);
    }
}

TEST_F(GameInterfaceMouse, WithoutAnAvatarThePointerIsNotFollowed)
{
    interfacetest::TestInterface().mSpectre = nullptr;
    ClearRedraw(mInterface);
    // At y = 320 the pointer is inside the strip, where a followed pointer would set byte 3. The
    // call goes through the handler, unlike the direct OnMouseMove above.
    InGameMouseHandlers().mMouseMove(50, 320);
    EXPECT_EQ(mInterface.mRedrawFlags[3], 0);
}

TEST_F(GameInterfaceMouse, TheHandlersDoNothingWithoutAnInterface)
{
    // Only the shared pointer is cleared; mInterface itself still exists, so its buttons can be
    // read afterwards to show that no call reached it.
    interfacetest::TestInterface().mInterface = nullptr;
    const InputHandlers& set = InGameMouseHandlers();
    set.mLeftDown(1, 1);
    set.mLeftUpFirst(1, 1);
    set.mRightDown(1, 1);
    set.mRightUpFirst(1, 1);
    set.mMiddleUpFirst(1, 1);
    EXPECT_FALSE(mInterface.IsLeftButtonDown());
    EXPECT_FALSE(mInterface.IsRightButtonDown());
}
}  // namespace
