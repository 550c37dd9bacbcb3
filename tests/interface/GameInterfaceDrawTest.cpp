/*
 * Draws a GameInterface into a back buffer and checks the result pixel by pixel. Tests that draw
 * make the interface, set up messages, clock or flags, clear the buffer and only then call Draw,
 * so a pixel of 0 afterwards is one that Draw left alone. Colours go through Value before they are
 * compared with what Pixel and Count read. The last test goes the other way and shuts the renderer
 * down to see Create fail.
 */
#include <gtest/gtest.h>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/interface/InterfaceTestContext.h"

using namespace interfacetest;

namespace
{
using GameInterfaceDraw = InterfaceFixture;

// First row of the panel on the 640 x 480 screen; the view takes rows 0 to 331.
constexpr int kViewHeight = 332;

TEST_F(GameInterfaceDraw, MessagesStandOnChatBarStripsInTheirPlayersColours)
{
    GameInterface& gi = MakeInterface();
    const struct
    {
        int player;
        // Player 2 has a colour of its own, while -1 and 9 share one.
        uint32_t rgb;
    } lines[] = {{2, 0xDC6E6E}, {-1, 0x00D2FF}, {9, 0x00D2FF}};
    for (const auto& line : lines)
        gi.AddScreenMessage("abcd", line.player);
    ClearBack();
    gi.Draw();

    // The text starts at x = 6, so the extra 10 leaves 4 pixels of bar after it; the end piece
    // begins at x = strip.
    const int strip = SmallFont->GetStringWidth("abcd") + 10;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Lines are 14 pixels apart: strips start at y = 15, 29 and 43.
        const int y = 15 + 14 * i;
        EXPECT_EQ(Pixel(1, y + 1), Value(kChatBarColour));
        EXPECT_EQ(Pixel(strip - 1, y + 1), Value(kChatBarColour));
        EXPECT_EQ(Pixel(strip, y + 1), Value(kChatBarEndColour));
        EXPECT_EQ(Pixel(strip + kChatBarEndWidth - 1, y + 1), Value(kChatBarEndColour));
        EXPECT_EQ(Pixel(strip + kChatBarEndWidth, y + 1), 0u);
        // The text from x = 6, in the line's colour.
        const uint32_t ink = Value(lines[i].rgb);
        EXPECT_EQ(Count(ink, 0, y, 6, y + 12), 0);
        EXPECT_GT(Count(ink, 6, y, strip, y + 12), 0);
    }
}

TEST_F(GameInterfaceDraw, OnlyTheLastThreeMessagesShowAndEachGoesAfterFiveSeconds)
{
    GameInterface& gi = MakeInterface();
    // The clock is fixed before messages are added, since their age is counted from that moment.
    platform::UseFixedClock(20, 1000);
    gi.AddScreenMessage("one", 1);
    gi.AddScreenMessage("two", 1);
    gi.AddScreenMessage("three", 1);
    platform::UseFixedClock(20, 2000);
    gi.AddScreenMessage("four", 1);
    auto stripsShown = [&]
    {
        ClearBack();
        gi.Draw();
        int strips = 0;
        // Looks at five places although three strips are the limit, so a fourth would be counted.
        for (int i = 0; i < 5; ++i)
            strips += Pixel(1, 16 + 14 * i) == Value(kChatBarColour) ? 1 : 0;
        return strips;
    };
    EXPECT_EQ(stripsShown(), 3);
    // "two" and "three" are now 5001 ms old and gone; "four", added at 2000, is 4001 ms old and
    // stays until the next step.
    platform::UseFixedClock(20, 6001);
    EXPECT_EQ(stripsShown(), 1);
    platform::UseFixedClock(20, 7001);
    EXPECT_EQ(stripsShown(), 0);
}

TEST_F(GameInterfaceDraw, PanelAndFringesSitOnTheBottomOfTheView)
{
    GameInterface& gi = MakeInterface();
    ClearBack();
    gi.Draw();
    EXPECT_EQ(Pixel(5, kViewHeight), Value(kPanelColour));
    EXPECT_EQ(Pixel(639, 479), Value(kPanelColour));
    // Fringe1 13 pixels up from the view's bottom line + 1, Fringe2 14 and Fringe3 24, side by side.
    const struct
    {
        // An x inside each fringe and its top row: 320, 319 and 309. The row above each top must
        // be untouched.
        int x, top;
    } fringes[] = {{0, kViewHeight + 1 - 13}, {10, kViewHeight + 1 - 14}, {30, kViewHeight + 1 - 24}};
    for (const auto& f : fringes)
    {
        SCOPED_TRACE(f.x);
        EXPECT_EQ(Pixel(f.x, f.top), Value(kFringeColour));
        EXPECT_EQ(Pixel(f.x, f.top - 1), 0u);
    }
    // To the right of the fringes the view's last row stays empty.
    EXPECT_EQ(Pixel(60, kViewHeight - 1), 0u);
}

TEST_F(GameInterfaceDraw, PausedIsCentredOverTheView)
{
    GameInterface& gi = MakeInterface();
    interfacetest::TestInterface().mPaused = true;
    ClearBack();
    gi.Draw();
    const uint32_t ink = Value(0x00D2FF);
    // An empty range: the first inked pixel sets both ends, and if none is found right stays below
    // left and the fatal check fails.
    int left = 640, right = -1;
    for (int y = 190; y < 190 + LargeFont->GetHeight(); ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            if (Pixel(x, y) == ink)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, left);
    // Exact centring gives 640, as with columns 270 to 369; a tolerance of 4 lets the middle be
    // off by 2 pixels.
    EXPECT_NEAR(left + right + 1, 640, 4);
    EXPECT_EQ(Count(ink, 0, 150, 640, 189), 0);
}

TEST_F(GameInterfaceDraw, NothingWhileTheInterfaceIsHidden)
{
    GameInterface& gi = MakeInterface();
    // Gives Draw something it would show if the flag were ignored.
    gi.AddScreenMessage("hidden", 1);
    interfacetest::TestInterface().mFlags &= ~kFlagInterfaceShown;
    ClearBack();
    gi.Draw();
    EXPECT_EQ(Count(0, 0, 0, 640, 480), 640 * 480);
}

TEST_F(GameInterfaceDraw, CreateFailsWithoutARenderer)
{
    TheRenderer().Shutdown();
    testsupport::LogCapture log;
    GameInterface gi;
    EXPECT_FALSE(gi.Create());
    EXPECT_TRUE(log.Contains("GameInterface")) << log.Text();
}
}  // namespace
