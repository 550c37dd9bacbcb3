/*
 * Drives a Menu directly, without input or screens, through its three kinds of change: moving the
 * selection, stepping an item's values and typing into a text field. Selections count selectable
 * items only, while the calls on values and texts take an index into the whole table, so the two
 * numbers often differ. Editing locks the rest: between the two ToggleEdit calls, moves and hit
 * tests have no effect. Wrong indices are part of the tests and must give null, an empty text or
 * zero.
 */
#include <string>

#include "tests/frontend/FrontEndFixture.h"

namespace
{
using MenuSelection = fronttest::FrontEnd;

TEST_F(MenuSelection, UpAndDownWrapOverTheSelectableItemsOnly)
{
    Menu& menu = TheMenu();
    // Items 1, 3 and 4 can be selected and are selections 0, 1 and 2, so "b" is selection 1 but
    // item 3.
    menu.Build("$B $N Title $E $B a $E $B $N label $E $B b $E $B c $E");
    EXPECT_EQ(menu.GetSelection(), 0);
    EXPECT_STREQ(menu.GetSelectedText(), "a");
    EXPECT_EQ(menu.GetSelectedItem(), 1);
    menu.SelectPrevious();
    EXPECT_STREQ(menu.GetSelectedText(), "c");
    menu.SelectNext();
    EXPECT_STREQ(menu.GetSelectedText(), "a");
    menu.SelectNext();
    EXPECT_STREQ(menu.GetSelectedText(), "b");
    EXPECT_EQ(menu.GetSelectedItem(), 3);

    // A selection set out of range names nothing, and moving brings it back into the list.
    menu.SetSelection(-7);
    EXPECT_EQ(menu.GetSelectedText(), nullptr);
    menu.SelectNext();
    EXPECT_GE(menu.GetSelection(), 0);
    EXPECT_LT(menu.GetSelection(), 3);
    menu.SetSelection(40);
    EXPECT_EQ(menu.GetSelectedText(), nullptr);
    // These two calls have no result to check; they only must not touch an item that does not
    // exist.
    menu.NextValue();
    menu.PreviousValue();
    EXPECT_EQ(menu.ToggleEdit(), 0);
}

TEST_F(MenuSelection, AMenuWithoutSelectableItemsNeverSelects)
{
    Menu& menu = TheMenu();
    menu.Build("$B $N one $E $B $N $V x $V y $E");
    for (int i = 0; i < 3; ++i)
    {
        menu.SelectNext();
        menu.SelectPrevious();
        // The item with values is not selectable, so stepping must not reach it: its text is still
        // "x" after the loop.
        menu.NextValue();
    }
    EXPECT_EQ(menu.GetSelection(), 0);
    EXPECT_EQ(menu.GetSelectedText(), nullptr);
    EXPECT_STREQ(menu.GetItemText(1), "x");
    EXPECT_EQ(menu.ToggleEdit(), 0);
    EXPECT_TRUE(menu.IsShown());
    menu.Clear();
    EXPECT_FALSE(menu.IsShown());
    // Past the end GetItem gives null but GetItemText an empty string, so a caller may use the
    // text without a check.
    EXPECT_EQ(menu.GetItem(0), nullptr);
    EXPECT_STREQ(menu.GetItemText(0), "");
}

TEST_F(MenuSelection, ValuesStepWithoutWrapping)
{
    Menu& menu = TheMenu();
    menu.Build("$B $V first $V two*words $E $B plain $E");
    // The steps run in sequence. The repeated ones push against either end of the list, where the
    // value stays put instead of wrapping as the selection does.
    const struct
    {
        bool right;
        const char* text;
        int index;
    } steps[] = {
        {true, "two words", 1},
        {true, "two words", 1},
        {false, "first", 0},
        {false, "first", 0},
    };
    for (const auto& step : steps)
    {
        step.right ? menu.NextValue() : menu.PreviousValue();
        EXPECT_STREQ(menu.GetItemText(0), step.text);
        EXPECT_EQ(menu.GetValueIndex(0), step.index);
    }
    // An item without values keeps its label and index.
    menu.SelectNext();
    menu.PreviousValue();
    menu.NextValue();
    EXPECT_STREQ(menu.GetItemText(1), "plain");
    EXPECT_EQ(menu.GetValueIndex(1), 0);
}

TEST_F(MenuSelection, AValueIndexOutsideTheListShowsTheFirstValue)
{
    Menu& menu = TheMenu();
    menu.Build("$B $V a $V b $V c $E");
    for (int index : {2, 9, -1})
    {
        menu.SetValueIndex(0, index);
        menu.ShowValue(0);
        // Index 2 shows "c"; 9 and -1 lie outside the three values and fall back to 0, which shows
        // "a".
        const int shown = index >= 0 && index < 3 ? index : 0;
        EXPECT_EQ(menu.GetValueIndex(0), shown) << index;
        EXPECT_EQ(std::string(menu.GetItemText(0)), std::string(1, static_cast<char>('a' + shown))) << index;
    }
    menu.ShowValue(-1);
    menu.ShowValue(5);
    menu.SetValueIndex(5, 1);
    EXPECT_EQ(menu.GetValueIndex(5), 0);
}

TEST_F(MenuSelection, ATextFieldTakesPrintableCharactersUpToFifteen)
{
    Menu& menu = TheMenu();
    menu.Build("$B $T 20 name $E $B other $E");
    // ToggleEdit returns 1 when an edit starts, 2 when it ends and 0 when the selection is no text
    // field. Starting clears the old label and shows the cursor.
    EXPECT_EQ(menu.ToggleEdit(), 1);
    EXPECT_TRUE(menu.IsEditing());
    EXPECT_STREQ(menu.GetSelectedText(), "_");

    menu.OnChar(Menu::kEraseCode);  // nothing to erase
    EXPECT_STREQ(menu.GetSelectedText(), "_");
    // The refused codes include '$', which starts a code in the mark-up, and 0x141, whose low byte
    // is a plain 'A': the whole number must be tested, not just its low byte.
    for (uint32_t code :
         {uint32_t('$'), uint32_t('\n'), uint32_t(0x7F), uint32_t(200), uint32_t(254), 0x141u})
        menu.OnChar(code);
    EXPECT_STREQ(menu.GetSelectedText(), "_");
    for (char c : std::string("Ab 1.x"))
        menu.OnChar(static_cast<unsigned char>(c));
    EXPECT_STREQ(menu.GetSelectedText(), "Ab 1.x_");
    menu.OnChar(Menu::kEraseCode);
    EXPECT_STREQ(menu.GetSelectedText(), "Ab 1._");
    // Five characters are already there, so ten of the twenty fit and the others are dropped. The
    // cursor is not part of the fifteen.
    for (int i = 0; i < 20; ++i)
        menu.OnChar('z');
    EXPECT_EQ(std::string(menu.GetSelectedText()), "Ab 1.zzzzzzzzzz_");

    // While typing, the selection and the values stay.
    menu.SelectNext();
    menu.SelectPrevious();
    EXPECT_EQ(menu.GetSelection(), 0);
    EXPECT_FALSE(menu.HitTest(menu.GetItem(1)->mX, menu.GetItem(1)->mY));
    EXPECT_EQ(menu.GetSelection(), 0);

    EXPECT_EQ(menu.ToggleEdit(), 2);
    EXPECT_FALSE(menu.IsEditing());
    EXPECT_STREQ(menu.GetSelectedText(), "Ab 1.zzzzzzzzzz");
    // Outside an edit, characters are ignored even though the field is still selected.
    menu.OnChar('q');
    EXPECT_STREQ(menu.GetSelectedText(), "Ab 1.zzzzzzzzzz");

    // Each edit starts from an empty field.
    EXPECT_EQ(menu.ToggleEdit(), 1);
    EXPECT_STREQ(menu.GetSelectedText(), "_");
    EXPECT_EQ(menu.ToggleEdit(), 2);
    EXPECT_STREQ(menu.GetSelectedText(), "");
    menu.SelectNext();
    EXPECT_EQ(menu.ToggleEdit(), 0);
}
}  // namespace
