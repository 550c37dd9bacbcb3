/*
 * Draws menus into the renderer's back buffer and reads pixels back, so that drawing is judged by
 * colour and place. Each test builds a menu from mark-up; the drawing tests then pass it through
 * DrawOnBlue and examine the result with Pixel and Count. Blue is the background because it
 * differs from the text, bar, fringe and marker colours, so whatever the menu leaves alone stays
 * recognisable. The later tests compare the place of an item's text with the points that HitTest
 * accepts.
 */
#include "common/renderer/BitmapFont.h"
#include "platform/gfx/Surface.h"
#include "tests/frontend/FrontEndFixture.h"

namespace
{
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;
constexpr uint16_t kYellow565 = 0xFFE0;
// (0, 210, 255) in 5-6-5.
constexpr uint16_t kText565 = (210 >> 2) << 5 | (255 >> 3);

class MenuDraw : public fronttest::FrontEnd
{
protected:
    // The back buffer cleared to blue, then the menu drawn on it.
    Surface& DrawOnBlue()
    {
        Surface& back = *TheRenderer().GetBackBufferSurface();
        // The fill must come before Draw: it wipes what an earlier call left, such as the marker
        // at the old selection, which would otherwise be counted again.
        back.FillRect(nullptr, kBlue565);
        TheMenu().Draw();
        return back;
    }

    static uint16_t Pixel(const Surface& surface, int x, int y)
    {
        const platform::gfx::PixelView view = surface.mSurface->View();
        // The cast makes x count 16-bit pixels instead of bytes. Nothing checks the bounds, so
        // callers must stay inside the surface.
        return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
    }

    // The right and bottom edges are exclusive: an area from 0 to 120 leaves out column 120, where
    // the first column of items begins.
    static int Count(const Surface& surface, uint16_t colour, int left, int top, int right, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
                count += Pixel(surface, x, y) == colour ? 1 : 0;
        }
        return count;
    }
};

TEST_F(MenuDraw, TheBarsTheItemsAndTheMarkerOfTheSelection)
{
    Menu& menu = TheMenu();
    menu.Build("$B $N $F 1 Title $E $B $F 1 $Y 60 Alpha $E $B $F 1 Beta $E");
    Surface& back = DrawOnBlue();

    // The bar, then its fringe: black is clear.
    EXPECT_EQ(Pixel(back, 5, 5), kRed565);
    EXPECT_EQ(Pixel(back, 100, kBarHeight + 1), kBlue565);
    EXPECT_EQ(Pixel(back, 400, kBarHeight + 1), kGreen565);

    // Every item's text in its place, in the menu colour.
    const int width = MediumFont->GetStringWidth("Alpha");
    // The width of "Alpha" serves for all three items, since a single pixel of text colour inside
    // the box is enough.
    for (int i = 0; i < 3; ++i)
    {
        const MenuItem& item = *menu.GetItem(i);
        EXPECT_GT(Count(back, kText565, item.mX, item.mY, item.mX + width, item.mY + item.mRowHeight), 0)
            << i;
    }
    EXPECT_EQ(Count(back, kText565, 0, 0, 120, 480), 0);

    // The marker stands 34 left of the selected text, 16 above 0.64 of its font's height.
    const MenuItem& alpha = *menu.GetItem(1);
    // Alpha's row is 30 + 30 + 60 = 120, so the marker's corner is x = 120 - 34 = 86 and y =
    // int(120 + 19.2) - 16 = 123.
    const int markerX = alpha.mX - 34;
    const int markerY = static_cast<int>(alpha.mY + 30 * 0.64f) - 16;
    // An exact count over the whole screen shows both that the square is filled and that no second
    // marker exists.
    EXPECT_EQ(Count(back, kYellow565, 0, 0, 640, 480), kMarkerSize * kMarkerSize);
    EXPECT_EQ(Pixel(back, markerX, markerY), kYellow565);
    EXPECT_EQ(Pixel(back, markerX + kMarkerSize - 1, markerY + kMarkerSize - 1), kYellow565);
    EXPECT_NE(Pixel(back, markerX - 1, markerY), kYellow565);

    menu.SelectNext();
    Surface& again = DrawOnBlue();
    const MenuItem& beta = *menu.GetItem(2);
    EXPECT_EQ(Pixel(again, beta.mX - 34, static_cast<int>(beta.mY + 30 * 0.64f) - 16), kYellow565);
    EXPECT_EQ(Count(again, kYellow565, 0, 0, 640, 480), kMarkerSize * kMarkerSize);
}

TEST_F(MenuDraw, NoMarkerWithoutASelectionAndOnlyTheBarsWithoutItems)
{
    Menu& menu = TheMenu();
    menu.Build("$B $N $F 1 Only $E");
    Surface& back = DrawOnBlue();
    EXPECT_EQ(Count(back, kYellow565, 0, 0, 640, 480), 0);
    EXPECT_GT(Count(back, kText565, 0, 0, 640, 480), 0);

    menu.Clear();
    Surface& empty = DrawOnBlue();
    EXPECT_EQ(Count(empty, kText565, 0, 0, 640, 480), 0);
    // With no items left the red area is exactly one strip, 640 wide and kBarHeight high.
    EXPECT_EQ(Count(empty, kRed565, 0, 0, 640, 480), 640 * kBarHeight);
}

TEST_F(MenuDraw, ACentredItemIsDrawnAndHitAroundTheMiddle)
{
    Menu& menu = TheMenu();
    menu.Build("$B $C $F 1 Middle $E");
    const int width = MediumFont->GetStringWidth("Middle");
    // A centred text starts half its width left of 320, the middle of the 640 pixel screen; the
    // marker is measured from this edge too.
    const int left = 320 - width / 2;
    const int y = menu.GetItem(0)->mY;
    Surface& back = DrawOnBlue();
    EXPECT_GT(Count(back, kText565, left, y, left + width, y + 30), 0);
    EXPECT_EQ(Count(back, kText565, 0, y, left, y + 30), 0);
    EXPECT_EQ(Pixel(back, left - 34, static_cast<int>(y + 30 * 0.64f) - 16), kYellow565);

    // Selection 5 does not exist in this menu, so a later 0 can only come from the hit test.
    menu.SetSelection(5);
    EXPECT_TRUE(menu.HitTest(left, y));
    EXPECT_EQ(menu.GetSelection(), 0);
    menu.SetSelection(5);
    EXPECT_FALSE(menu.HitTest(left - 1, y));
    EXPECT_FALSE(menu.HitTest(320 + width / 2, y));
}

TEST_F(MenuDraw, TheHitTestSelectsTheFirstSelectableItemUnderThePoint)
{
    Menu& menu = TheMenu();
    // A long label that is not selectable reaches over the value beside it.
    const std::string text = "$B $N $F 1 Title $E $B $F 1 Alpha $E $B $F 1 Beta $E $B $N $F 1 " +
                             std::string(120, 'x') + " $E $B $2 $F 1 Value $E";
    // Items 1, 2 and 4 are selectable and become selections 0, 1 and 2; the title and the long
    // label take no number.
    menu.Build(text.c_str());
    const MenuItem& beta = *menu.GetItem(2);
    const int betaWidth = MediumFont->GetStringWidth("Beta");
    const struct
    {
        int x, y;
        bool hit;
        int selection;
    } cases[] = {
        {beta.mX, beta.mY, true, 1},
        {beta.mX + betaWidth - 1, beta.mY + beta.mRowHeight - 1, true, 1},
        {beta.mX + betaWidth, beta.mY, false, 1},
        {beta.mX, beta.mY + beta.mRowHeight, false, 1},
        {beta.mX - 1, beta.mY, false, 1},
        {menu.GetItem(0)->mX, menu.GetItem(0)->mY, false, 1},  // the title is not selectable
        {menu.GetItem(1)->mX + 1, menu.GetItem(1)->mY + 1, true, 0},
        {menu.GetItem(4)->mX + 1, menu.GetItem(4)->mY + 1, true, 2},  // under the label, the value
        {600, 470, false, 2},
    };
    menu.SetSelection(1);
    // The cases build on each other, because a miss must leave the selection of the case before
    // it. The right and bottom edges of an item already count as misses.
    for (const auto& c : cases)
    {
        EXPECT_EQ(menu.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(menu.GetSelection(), c.selection) << c.x << "," << c.y;
    }
}
}  // namespace
