/*
 * Tests the menu mark-up at two levels. ReadMenuToken is run alone to see how a text falls into
 * words, codes and errors; then Menu::Build is run on whole texts, and the resulting items are
 * compared by text, number of selectable items and position. Malformed texts get the same exact
 * expectations as good ones, so a change in how the parser recovers shows up here. Tokens and
 * BuildOf turn a text into plain values that a table of cases can compare.
 */
#include <string>
#include <vector>

#include "tests/frontend/FrontEndFixture.h"

namespace
{
using fronttest::FrontEnd;

// The tokens of a text: "w:<word>", the code letter, "bad" or "end".
std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> tokens;
    char word[Menu::kWordSize];
    const char* cursor = text;
    // The limit turns a reader that stops advancing into a failed test instead of an endless loop.
    // The longest case needs 11 tokens.
    for (int guard = 0; guard < 50; ++guard)
    {
        // The call moves the cursor past the token. The buffer is read only after a word token,
        // since codes arrive in the return value.
        const int token = ReadMenuToken(cursor, word, sizeof(word));
        if (token == kMenuTokenEnd)
        {
            tokens.push_back("end");
            EXPECT_EQ(*cursor, '\0') << text;
            return tokens;
        }
        if (token == kMenuTokenWord)
            tokens.push_back("w:" + std::string(word));
        else if (token == kMenuTokenBadCode)
            tokens.push_back("bad");
        else
            tokens.push_back(std::string(1, static_cast<char>(token)));
    }
    ADD_FAILURE() << "no end: " << text;
    return tokens;
}

TEST(MenuTokens, WordsCodesAndTheEndOfTheText)
{
    // A word ends at a blank or at the next '$', so "ab$Ccd $E" gives ab, C, cd and E. An unknown
    // code uses up its letter, and reading goes on behind it; codes are case-sensitive, which
    // makes "$b" bad.
    const struct
    {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {"end"}},
        {" \t\r\n\v\f", {"end"}},
        {"  word\t$B x", {"w:word", "B", "end"}},
        {"ab$Ccd $E", {"w:ab", "C", "w:cd", "E", "end"}},
        {"$2$B$C$E$F$N$T$V$X$Y", {"2", "B", "C", "E", "F", "N", "T", "V", "X", "Y", "end"}},
        {"$q $b $$ $E", {"bad", "bad", "bad", "E", "end"}},
        {"tail", {"end"}},        // the word the text ends in is not used
        {"x $", {"w:x", "end"}},  // a '$' at the very end ends the text
        {"$", {"end"}},
        {"$ $E", {"bad", "E", "end"}},  // the blank is the code letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << '"' << c.text << '"';
}

TEST(MenuTokens, AnOverlongWordIsCutToTheBuffer)
{
    const std::string text = std::string(600, 'x') + " $E";
    char word[Menu::kWordSize];
    const char* cursor = text.c_str();
    ASSERT_EQ(ReadMenuToken(cursor, word, sizeof(word)), kMenuTokenWord);
    EXPECT_EQ(std::string(word), std::string(511, 'x'));
    // The 89 characters that did not fit are skipped with their word; otherwise they would come
    // back here as a second word.
    EXPECT_EQ(ReadMenuToken(cursor, word, sizeof(word)), 'E');

    char small[4];
    cursor = "abcdef ";
    // Four bytes hold three characters and the terminator.
    ASSERT_EQ(ReadMenuToken(cursor, small, sizeof(small)), kMenuTokenWord);
    EXPECT_EQ(std::string(small), "abc");
}

// The texts of the items and how many are selectable.
struct Built
{
    std::vector<std::string> texts;
    int selectable = 0;
    bool operator==(const Built&) const = default;
};

// GoogleTest prints a failed comparison through this operator, so the message shows the texts
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Built& built)
{
    for (const std::string& text : built.texts)
        out << '[' << text << ']';
    return out << " selectable " << built.selectable;
}

Built BuildOf(Menu& menu, const char* text)
{
    // Build starts a new menu, so one menu object can serve all cases without items left from the
    // case before.
    menu.Build(text);
    Built built;
    for (int i = 0; i < menu.GetCount(); ++i)
        built.texts.push_back(menu.GetItemText(i));
    built.selectable = menu.GetSelectableCount();
    return built;
}

using MenuMarkup = FrontEnd;

TEST_F(MenuMarkup, EveryCodeAndEveryMalformedTextGivesADefinedMenu)
{
    // An item enters the table at its $E, so text without one adds nothing. A font number out of
    // range, such as 7 or the huge one, drops just that item, and the next is built normally. With
    // $V the first value takes the place of the label, and '*' stands for a blank.
    const struct
    {
        const char* text;
        Built built;
    } cases[] = {
        {"$B one   two\t\n\r three $E", {{"one two three"}, 1}},
        {"$B label $V left $V right*hand*side $E", {{"left"}, 1}},
        {"$B $N $F 1 Title $E $B $F 0 a $E $B $F 7 dropped $E $B $F 2 b $E", {{"Title", "a", "b"}, 2}},
        {"$B $F x9 digits-first-only $E", {{"digits-first-only"}, 1}},
        {"$B $F 99999999999999999999 huge $E $B ok $E", {{"ok"}, 1}},
        {"$B a $Z $q $E", {{"a"}, 1}},
        {"$B a $E b $E", {{"a", "a b"}, 2}},  // $E keeps the pending item
        {"$B $F", {{}, 0}},
        {"$B $F 1 x $E $B $V", {{"x"}, 1}},
        {"$B $F 1 x $E $B $X $E", {{"x"}, 1}},  // the code after $X is no number: the build ends
        {"$B a $E$", {{"a"}, 1}},
        {"no end $B", {{}, 0}},
        {"$B a $E trailing", {{"a"}, 1}},
        {"$B $N $C $2 $X 10 $Y 10 $T 30 $V v $E", {{"v"}, 0}},
        {"", {{}, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildOf(TheMenu(), c.text), c.built) << c.text;
    EXPECT_EQ(BuildOf(TheMenu(), nullptr), Built{});
}

TEST_F(MenuMarkup, TheTableStopsAtFiftyItemsAndLabelsAtOneWordsLength)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "$B item" + std::to_string(i) + " $E ";
    Menu& menu = TheMenu();
    menu.Build(text.c_str());
    EXPECT_EQ(menu.GetCount(), Menu::kMaxItems);
    EXPECT_EQ(menu.GetSelectableCount(), Menu::kMaxItems);
    EXPECT_STREQ(menu.GetItemText(49), "item49");
    menu.SetSelection(49);
    EXPECT_STREQ(menu.GetSelectedText(), "item49");
    // The ten items past the fiftieth were dropped, so moving on from item 49 wraps to the first.
    menu.SelectNext();
    EXPECT_EQ(menu.GetSelection(), 0);

    std::string words = "$B ";
    // These 300 words make about 3000 characters, far more than the label's buffer; the excess is
    // cut and the item is still added.
    for (int i = 0; i < 300; ++i)
        words += "abcdefghi ";
    words += "$E";
    menu.Build(words.c_str());
    ASSERT_EQ(menu.GetCount(), 1);
    EXPECT_EQ(std::string(menu.GetItemText(0)).size(), Menu::kWordSize - 1);
}

TEST_F(MenuMarkup, ItemsArePlacedInColumnsAndRowsScaledToTheScreen)
{
    Menu& menu = TheMenu();
    // MediumFont is 30 high and SmallFont 13 at 640 x 480.
    menu.Build("$B $N $F 1 A $E $B $2 $F 1 $V x $E $B $F 1 $X 64 $Y 48 B $E $B $F 0 C $E $B $F 1 D $E");
    ASSERT_EQ(menu.GetCount(), 5);
    // Columns start at 120 and 450, and $2 stays in the current row. B is at 120 + 64 = 184 and 30
    // + 30 + 48 = 108; C follows 30 lower at 138, and D only 13 lower at 151, because C uses the
    // small font.
    const struct
    {
        int x, y;
    } expected[] = {{120, 30}, {450, 30}, {184, 108}, {120, 138}, {120, 151}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(menu.GetItem(i)->mX, expected[i].x) << i;
        EXPECT_EQ(menu.GetItem(i)->mY, expected[i].y) << i;
    }
    EXPECT_EQ(menu.GetItem(0)->mFontHeight, 30);
    EXPECT_EQ(menu.GetItem(0)->mRowHeight, 30);
    EXPECT_EQ(menu.GetItem(0)->mLengthLimit, 1);
    EXPECT_GT(menu.GetItem(0)->mWidthOfW, 0);

    // In low resolution the positions and offsets are halved: column 450 becomes 225, and $X 64
    // adds 32.
    TheGame().mFlags |= kFlagLowResolution;
    menu.Build("$B A $E $B $2 $X 64 B $E");
    EXPECT_EQ(menu.GetItem(0)->mX, 60);
    EXPECT_EQ(menu.GetItem(0)->mY, 15);
    EXPECT_EQ(menu.GetItem(1)->mX, 32 + 225);
    EXPECT_EQ(menu.GetItem(1)->mY, 15);
    // The flag belongs to the shared game object and must be cleared before the next build, which
    // expects full-size positions again.
    TheGame().mFlags &= ~kFlagLowResolution;

    // Offsets may be negative: a second column moved left, a row moved up.
    menu.Build("$B A $E $B $2 $X -40 B $E $B $Y -10 C $E");
    EXPECT_EQ(menu.GetItem(1)->mX, 410);
    EXPECT_EQ(menu.GetItem(2)->mY, menu.GetItem(1)->mY + menu.GetItem(1)->mFontHeight - 10);
}

TEST_F(MenuMarkup, ATextFieldStartsWithSeventeenCharactersOfItsLabel)
{
    Menu& menu = TheMenu();
    menu.Build("$B $T 40 ABCDEFGHIJKLMNOPQRSTUVWXYZ $E $B $T 2 $E");
    ASSERT_EQ(menu.GetCount(), 2);
    // Of the 26 letters, A to Q remain. The second field has no label and starts empty.
    EXPECT_STREQ(menu.GetItemText(0), "ABCDEFGHIJKLMNOPQ");
    EXPECT_TRUE(menu.GetItem(0)->mbTextField);
    EXPECT_EQ(menu.GetItem(0)->mLengthLimit, 18);
    EXPECT_STREQ(menu.GetItemText(1), "");
}
}  // namespace
