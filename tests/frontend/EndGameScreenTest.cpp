// The end-of-game screens: the statistics and ranks, the rows filling in, the keys and clicks, and the
// short pause before them.
#include <gtest/gtest.h>

#include <cstring>

#include "app/Game.h"
#include "frontend/EndGameScreens.h"
#include "server/PlayerRecord.h"
#include "tests/support/NetTestSupport.h"
#include "tests/frontend/FrontEndFixture.h"

namespace
{
using endgame::ClassKind;

// Key codes in the form that EndGameScreen::OnKeyUp and the installed mKeyUpFirst handler take
// them.
constexpr uint32_t kEscape = 1, kEnter = 28, kLeft = 203, kRight = 205;

// The bounds of the rank table and of the anima points, then the two meet in a side's total.
TEST(EndGameStatistics, RanksAndAnimaPointsFollowTheirBounds)
{
    // The bounds at 10000, 25000 and 250000 are tried on both sides, because a bound belongs to
    // the higher rank: 24999 is still rank 1 and 25000 is rank 2. The last row needs the full 64
    // bits: the low 32 bits of 1 << 40 are all zero, so a value cut to 32 bits would fall back to
    // rank 0.
    const struct
    {
        int64_t value;
        const char* rank;
    } ranks[] = {{0, "EndGameRank0"},        {9999, "EndGameRank0"},       {10000, "EndGameRank1"},
                 {24999, "EndGameRank1"},    {25000, "EndGameRank2"},      {50000, "EndGameRank3"},
                 {100000, "EndGameRank4"},   {249999, "EndGameRank4"},     {250000, "EndGameRank5"},
                 {int64_t{1} << 40, "EndGameRank5"}};
    for (const auto& c : ranks)
        EXPECT_STREQ(endgame::RankKey(c.value), c.rank) << c.value;

    // Nothing or less gives no points. From 1 up the rows fit one point plus one for each whole
    // thousand: 999 gives 1, 1000 gives 2 and 2500 gives 1 + 2 = 3.
    const struct
    {
        float anima;
        int points;
    } anima[] = {{-5.0f, 0}, {0.0f, 0}, {1.0f, 1}, {999.0f, 1}, {1000.0f, 2}, {2500.0f, 3}};
    for (const auto& c : anima)
        EXPECT_EQ(endgame::AnimaPoints(c.anima), c.points) << c.anima;

    // A total of 10 ranks a multiplayer player (score 10000) above a campaign side (10).
    endgame::SideStatistics side;
    side.kills = 4;
    side.razings = 3;
    side.creatures = 2;
    side.anima = {1.0f, 0.0f, 0.0f};
    // 4 kills + 3 razings + 2 creatures + 1 anima point = 10. Anima enters the total as points,
    // not as the raw amount.
    ASSERT_EQ(side.Total(), 10);
    // The total is widened before the multiplication, so the product is made in 64 bits. 10 * 1000
    // lands exactly on the first bound, while the bare 10 stays at rank 0.
    EXPECT_STREQ(endgame::RankKey(int64_t{side.Total()} * 1000), "EndGameRank1");
    EXPECT_STREQ(endgame::RankKey(side.Total()), "EndGameRank0");
}

// Pages count from 0 to 5 and wrap at both ends.
TEST(EndGameStatistics, PagesTurnRound)
{
    EXPECT_EQ(endgame::NextPage(5), 0);
    EXPECT_EQ(endgame::PreviousPage(0), 5);
    EXPECT_EQ(endgame::NextPage(2), 3);
}

// A setup block as the game server keeps it.
std::array<uint8_t, 552> SetupBlock(uint32_t kills, uint32_t razings, std::array<float, 3> anima,
                                    std::vector<std::pair<int, int16_t>> classCounts)
{
    // The block starts as zeros, so a field that a test does not set reads as nothing.
    std::array<uint8_t, 552> block{};
    // Writes the lowest byte first, one byte at a time, so the layout does not depend on the
    // host's byte order or on the offset being aligned.
    const auto put = [&block](int offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            block[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    // Both values are nonzero so that reading them by mistake would show up in the totals the test
    // expects.
    put(PlayerSetup::kCreatureCount, 77);  // the start counts are not statistics
    put(PlayerSetup::kBuildingCount, 88);
    put(PlayerSetup::kCounter1, kills);
    put(PlayerSetup::kCounter2, razings);
    for (int kind = 0; kind < 3; ++kind)
    {
        uint32_t bits = 0;
        // The block holds the float's bit pattern, so the bytes are copied; a cast to an integer
        // would store 1500 as a number instead.
        std::memcpy(&bits, &anima[static_cast<size_t>(kind)], 4);
        put(PlayerSetup::kGathered + 4 * kind, bits);
    }
    for (const auto& [index, count] : classCounts)
    {
        // Class counts are 16 bits each, so class 255 lies 510 bytes after the first. Nothing
        // checks the index here: the caller must keep it between 0 and 255.
        const int offset = PlayerSetup::kClassCounts + 2 * index;
        block[static_cast<size_t>(offset)] = static_cast<uint8_t>(count & 0xFF);
        block[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>((count >> 8) & 0xFF);
    }
    return block;
}

TEST(EndGameStatistics, TheServersBlockGivesKillsRazingsAnimaAndClassCounts)
{
    // The table gives the kind of each class index. Classes 20 and 255 keep the default kind, so
    // their counts of 50 and 1 must appear in neither sum.
    std::array<ClassKind, 256> kinds{};
    kinds[3] = ClassKind::Creature;
    kinds[4] = ClassKind::Creature;
    kinds[9] = ClassKind::Structure;
    const auto block = SetupBlock(5, 2, {1500.0f, 0.0f, 1.0f}, {{3, 4}, {4, 1}, {9, 6}, {20, 50}, {255, 1}});
    // Creatures come from classes 3 and 4 (4 + 1 = 5) and structures from class 9. The total is 5
    // kills + 2 razings + 5 creatures + 6 structures + 3 anima points = 21.
    const endgame::SideStatistics side = endgame::ReadStatistics(block.data(), kinds);
    EXPECT_EQ(side.kills, 5);
    EXPECT_EQ(side.razings, 2);
    EXPECT_EQ(side.creatures, 5);
    EXPECT_EQ(side.structures, 6);
    EXPECT_EQ(side.AnimaPoints(), 3);  // 2 + 0 + 1
    EXPECT_EQ(side.Total(), 21);

    // A damaged float gives no anima rather than a wild number.
    auto bad = SetupBlock(0, 0, {0.0f, 0.0f, 0.0f}, {});
    // Four bytes of 0xFF form a NaN, for which every ordering comparison is false, so a plain test
    // for "zero or less" would let it through.
    std::memset(bad.data() + PlayerSetup::kGathered, 0xFF, 4);  // NaN
    EXPECT_EQ(endgame::ReadStatistics(bad.data(), kinds).AnimaPoints(), 0);
    // A null block is allowed and reads as a side with no statistics.
    EXPECT_EQ(endgame::ReadStatistics(nullptr, kinds).Total(), 0);
}

class EndGameScreenTest : public fronttest::FrontEnd
{
protected:
    // The main menu here starts no game of its own once the game has ended.
    static void QuietMainMenu()
    {
        // Works on a copy of the front end's table with the enter handler of MainMenu taken out,
        // registered over the one the fixture put in. Call it before the state changes to
        // MainMenu.
        StateHandlerTable quiet = FrontEndStateHandlers();
        quiet.mEnter[MainMenu] = nullptr;
        TheGame().mStateMachine->RegisterStates(quiet);
    }

    // Ann, in slot 0, totals 3 + 4 = 7 and Bo 1, so a sum that wrongly takes in both shows as 8.
    static std::array<EndGameScreen::Player, 5> TwoPlayers()
    {
        std::array<EndGameScreen::Player, 5> players{};
        players[0].mbPresent = true;
        players[0].mName = "Ann";
        players[0].mStatistics.kills = 3;
        players[0].mStatistics.creatures = 4;
        players[1].mbPresent = true;
        players[1].mName = "Bo";
        players[1].mStatistics.razings = 1;
        return players;
    }
};

TEST_F(EndGameScreenTest, ACampaignPageFillsRowByRowAndAClickShowsThemAll)
{
    EndGameScreen screen(true, true, 1000);
    screen.SetPlayers(TwoPlayers());
    EXPECT_EQ(screen.RowsShown(1000), 0);
    EXPECT_EQ(screen.RowsShown(1000 + 2 * EndGameScreen::kStepMs), 2);
    // The row count stops at the page's five rows however much time has passed.
    EXPECT_EQ(screen.RowsShown(1000 + 60 * EndGameScreen::kStepMs), 5);
    // Without alliances the campaign side is player 1 alone.
    EXPECT_EQ(screen.GetSide().Total(), 7);

    EndGameScreen clicked(true, true, 1000);
    // Silences the cues first, so that the menuchange cue heard below must come from the click.
    StopCues();
    // A click in the continue corner while the rows fill only completes them.
    EXPECT_EQ(clicked.OnLeftUp(600, 440, 1100), EndGameScreen::Action::None);
    EXPECT_TRUE(IsPlaying(gCueMenuchange));
    // The time is still 1100, so it is the click and not the clock that ended the filling.
    EXPECT_FALSE(clicked.IsFilling(1100));
    EXPECT_EQ(clicked.OnLeftUp(600, 440, 1150), EndGameScreen::Action::Continue);
    EXPECT_EQ(clicked.OnLeftUp(100, 440, 1150), EndGameScreen::Action::MainMenu);
    EXPECT_EQ(clicked.OnLeftUp(320, 440, 1150), EndGameScreen::Action::None);
}

// Enter goes on after a won mission and replays a lost one; outside a campaign both Enter and
// Escape lead to the main menu. The release comes at the screen's own start time, so a key does
// not wait for the rows as a click does.
TEST_F(EndGameScreenTest, KeysContinueReplayOrLeaveByTheOutcome)
{
    const struct
    {
        bool victory;
        bool campaign;
        uint32_t key;
        EndGameScreen::Action action;
    } cases[] = {
        {true, true, kEnter, EndGameScreen::Action::Continue},
        {false, true, kEnter, EndGameScreen::Action::Replay},
        {true, true, kEscape, EndGameScreen::Action::MainMenu},
        {true, false, kEnter, EndGameScreen::Action::MainMenu},
        {false, false, kEscape, EndGameScreen::Action::MainMenu},
        {true, false, kLeft, EndGameScreen::Action::None},
    };
    for (const auto& c : cases)
    {
        EndGameScreen screen(c.victory, c.campaign, 0);
        EXPECT_EQ(screen.OnKeyUp(c.key, 0), c.action) << c.victory << c.campaign << " key " << c.key;
    }
}

TEST_F(EndGameScreenTest, MultiplayerPagesTurnByArrowsTabsAndKeys)
{
    EndGameScreen screen(true, false, 0);
    screen.SetPlayers(TwoPlayers());
    screen.OnKeyUp(kLeft, 0);
    EXPECT_EQ(screen.GetPage(), 5);
    screen.OnKeyUp(kRight, 0);
    EXPECT_EQ(screen.GetPage(), 0);
    // Far enough on for the rows to be filled, since a click during the filling would only
    // complete them.
    const uint32_t later = 100 * EndGameScreen::kStepMs;
    // On the 640 x 480 screen this is the point (268, 57).
    screen.OnLeftUp(static_cast<int>(640 * 0.42f), static_cast<int>(480 * 0.12f), later);  // the third tab
    EXPECT_EQ(screen.GetPage(), 2);
    screen.OnLeftUp(20, 40, later);  // the left arrow
    EXPECT_EQ(screen.GetPage(), 1);
    screen.OnLeftUp(610, 40, later);  // the right arrow
    EXPECT_EQ(screen.GetPage(), 2);
    // Every page draws, filling or filled.
    for (int page = 0; page < endgame::kPageCount; ++page)
    {
        screen.Draw(EndGameScreen::kStepMs);
        screen.Draw(later);
        // Six turns to the right bring the screen from page 2 round to page 2 again, so each page
        // is drawn once in both ways.
        screen.OnKeyUp(kRight, later);
    }

    // A campaign page has no other pages.
    EndGameScreen campaign(true, true, 0);
    campaign.OnKeyUp(kRight, 0);
    EXPECT_EQ(campaign.GetPage(), 0);
}

TEST_F(EndGameScreenTest, ContinuingAfterTheLastMissionPlaysTheWonCampaignMovie)
{
    Game& game = TheGame();
    // The file gives the number of missions and then their names. Mission 2, counted from 0, is
    // the last of the three.
    ASSERT_TRUE(platform::WriteFileAtomically("ZezaRAraruz.cam", "3\r\none\r\ntwo\r\nthree\r\n"));
    game.mSetup.mbCampaign = 1;
    game.mSetup.mCampaignMission = 2;
    QuietMainMenu();
    game.mStateMachine->SetState(EndGameScreenA, false);
    // The capture starts after the statistics screen is entered, so the transition it finds is the
    // one the key caused.
    testsupport::LogCapture log;
    game.mInput->GetHandlers()->mKeyUpFirst(kEnter);
    EXPECT_TRUE(log.Contains("Game state 33 -> 39"));
    // The fixture's TearDown leaves mSetup alone, so the test puts the campaign fields back
    // itself.
    game.mSetup.mbCampaign = 0;
    game.mSetup.mCampaignMission = -1;
}

TEST_F(EndGameScreenTest, TheMissionEndPauseIgnoresReleasesForItsFirstMoments)
{
    Game& game = TheGame();
    // The clock is set before the state is entered, so the pause is measured from 5000. Six frames
    // of 20 ms are still too early for a release and the seventh, at 140 ms, is enough.
    platform::UseFixedClock(20, 5000);
    game.mStateMachine->SetState(MissionEndA, false);
    const InputHandlers* handlers = game.mInput->GetHandlers();
    ASSERT_TRUE(handlers && handlers->mKeyUpFirst && handlers->mLeftUpFirst);
    for (int frame = 0; frame < 6; ++frame)  // 120 ms
        platform::AdvanceFrame();
    handlers->mLeftUpFirst(10, 10);
    handlers->mKeyUpFirst(kEnter);
    EXPECT_EQ(State(), MissionEndA);
    platform::AdvanceFrame();
    handlers->mKeyUpFirst(kEnter);
    EXPECT_EQ(State(), EndGameScreenA);

    // The B pause leads to the B screen, and a mouse release ends it just as a key does. The
    // handlers are fetched anew after each change of state, because the pointer above was taken
    // for the first pause.
    game.mStateMachine->SetState(MissionEndB, false);
    for (int frame = 0; frame < 7; ++frame)
        platform::AdvanceFrame();
    game.mInput->GetHandlers()->mLeftUpFirst(10, 10);
    EXPECT_EQ(State(), EndGameScreenB);
    // Escape leaves the statistics (and ends the game) for the main menu, which here starts no game.
    QuietMainMenu();
    game.mInput->GetHandlers()->mKeyUpFirst(kEscape);
    EXPECT_EQ(State(), MainMenu);
}
}  // namespace
