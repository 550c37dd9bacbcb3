/*
 * Checks how the credits text from the string table is split into pages and how the final page
 * scrolls. Page text is placed in the table by hand and loaded into a screen object directly,
 * while leaving the screen is tested through the game's own input handlers and state machine.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "core/StringTable.h"
#include "frontend/CreditsScreen.h"
#include "frontend/ScreenFlow.h"
#include "tests/frontend/FrontEndFixture.h"

namespace
{
class CreditsTest : public fronttest::FrontEnd
{
};

TEST_F(CreditsTest, PagesSplitIntoTitleEntriesAndPictures)
{
    // The title runs to the first star, and a star ends each entry. An entry may begin with a
    // picture name between two minus signs for the left side or two plus signs for the right. The
    // unfinished -nowhere adds no entry.
    const struct
    {
        const char* text;
        const char* title;
        std::vector<std::string> entries;
        std::vector<int> pictures;  // 1 left, 2 right, 0 none
    } cases[] = {
        {"Title*one*two*", "Title", {"one", "two"}, {0, 0}},
        {"Title*-menuselect.bmp-Art*+menuselect.bmp+Sound*", "Title", {"Art", "Sound"}, {1, 2}},
        {"Cut*first*-nowhere", "Cut", {"first"}, {0}},
        {"No stars", "No stars", {}, {}},
    };
    for (const auto& c : cases)
    {
        // Removes the CreditLine0 of the case before, which would otherwise still be in the table.
        TheStringTable().Clear();
        TheStringTable().Add("CreditLine0", c.text);
        CreditsScreen credits(false);
        credits.LoadPage(0, 0);
        EXPECT_EQ(credits.GetTitle(), c.title) << c.text;
        ASSERT_EQ(credits.GetEntries().size(), c.entries.size()) << c.text;
        for (std::size_t i = 0; i < c.entries.size(); ++i)
        {
            const CreditsScreen::Entry& entry = credits.GetEntries()[i];
            EXPECT_EQ(entry.mText, c.entries[i]) << c.text;
            const int picture = entry.mPicture ? (entry.mbLeftPicture ? 1 : 2) : 0;
            EXPECT_EQ(picture, c.pictures[i]) << c.text << " entry " << i;
        }
    }
}

TEST_F(CreditsTest, TheRollScrollsThirtyRowsASecondAndTheLastKeyGoesToTheMainMenu)
{
    TheStringTable().Clear();
    TheStringTable().Add("CreditLine8", "a*b*c");
    Game& game = TheGame();
    game.mStateMachine->SetState(MainMenu, true);
    game.mStateMachine->SetState(Credits, true);
    CreditsScreen credits(false);
    credits.LoadPage(CreditsScreen::kRollPage, 1000);
    EXPECT_EQ(credits.GetRoll(), (std::vector<std::string>{"a", "b", "c"}));
    // One second moves a line up by 30 rows, and neighbouring lines are 15 rows apart.
    EXPECT_EQ(credits.RollLineY(0, 1000) - credits.RollLineY(0, 2000), 30);
    EXPECT_EQ(credits.RollLineY(1, 1000) - credits.RollLineY(0, 1000), 15);
    // The roll is the last page, so there is no next one.
    EXPECT_FALSE(credits.NextPage(3000));

    // Through the input set: eight turns show the roll, the ninth leaves.
    const InputHandlers* handlers = game.mInput->GetHandlers();
    ASSERT_NE(handlers, nullptr);
    for (int i = 0; i < 8; ++i)
        handlers->mKeyDown(28);
    EXPECT_EQ(game.mStateMachine->GetState(), Credits);
    // A mouse click turns the page just as a key does, so it serves as the ninth turn.
    handlers->mLeftDown(5, 5);
    EXPECT_EQ(game.mStateMachine->GetState(), MainMenu);
    EXPECT_EQ(game.mStateMachine->GetHistoryCount(), 0u);
}
}  // namespace
