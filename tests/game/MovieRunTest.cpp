#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Program.h"
#include "common/renderer/Renderer.h"
#include "frontend/StateHandlers.h"
#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
using gametest::ContainsInOrder;

// What the program showed when a state was entered.
struct Seen
{
    int state = 0;
    uint32_t frame = 0;       // ticks so far
    uint32_t shown = 0;       // the middle pixel of the last presented frame; 0xFFFFFFFF for none
    int presents = 0;         // frames presented so far
    bool player = false;      // a movie player exists
    bool rendererUp = false;  // the renderer was brought up
    uint32_t history = 0;     // states on the history
};
std::vector<Seen> gSeen;

void Record(int state)
{
    Seen seen;
    seen.state = state;
    seen.frame = gFrameCount;
    seen.shown = 0xFFFFFFFF;
    seen.player = TheGame().mMoviePlayer != nullptr;
    seen.rendererUp = TheGame().IsRendererUp();
    seen.history = TheGame().mStateMachine->GetHistoryCount();
    Renderer& renderer = TheRenderer();
    auto* presenter = renderer.mDisplay
                          ? dynamic_cast<platform::gfx::NullPresenter*>(renderer.mDisplay->GetPresenter())
                          : nullptr;
    if (presenter)
    {
        seen.presents = presenter->PresentCount();
        const platform::gfx::PixelView frame = presenter->LastFrame();
        if (frame.pixels)
            seen.shown = reinterpret_cast<const uint16_t*>(frame.Row(frame.height / 2))[frame.width / 2];
    }
    gSeen.push_back(seen);
}

// The front end's own handlers, with a record of each entry; the main menu ends the run.
void EnterIntro(int previous)
{
    Record(IntroMovie);
    FrontEndStateHandlers().mEnter[IntroMovie](previous);
}

void EnterMainMenu(int)
{
    Record(MainMenu);
    TheGame().mStateMachine->RequestState(Quit);
}

// The main menu asks for the won-campaign movie; the credits after it end the run.
void EnterMainMenuThenWon(int)
{
    Record(MainMenu);
    TheGame().mStateMachine->RequestState(WonCampaignMovie);
}

void EnterCredits(int)
{
    Record(Credits);
    TheGame().mStateMachine->RequestState(Quit);
}

class MovieRun : public testing::Test
{
protected:
    MovieRun()
    {
        gSeen.clear();
        gFrameCount = 0;
        mHandlers = FrontEndStateHandlers();
        mHandlers.mEnter[IntroMovie] = EnterIntro;
        mHandlers.mEnter[MainMenu] = EnterMainMenu;
        gStateHandlers = &mHandlers;
        gametest::UseHeadlessEnvironment(1000, mDir.Path());
    }
    ~MovieRun() override { gStateHandlers = nullptr; }

    // What this run logged (the log file is the first run's when several share a process).
    std::string Log() const { return mLog.Text(); }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent{mDir.Path()};
    testsupport::LogCapture mLog;
    StateHandlerTable mHandlers;
};

constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kBlue565 = 0x001F;

TEST_F(MovieRun, TheLogoAndIntroMoviesPlayTheirFramesToTheEndBeforeTheMainMenu)
{
    // 400 ms of red, then 600 ms of blue, against a clock of 33 ms a frame.
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Logo.avi", 0xFF0000, 6);
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Intro.avi", 0x0000FF, 9);
    EXPECT_EQ(WinMain(""), kExitOk);

    ASSERT_EQ(gSeen.size(), 2u);
    // The logo ends in frame 13 (429 ms), having shown red in every frame before.
    EXPECT_EQ(gSeen[0].state, IntroMovie);
    EXPECT_EQ(gSeen[0].frame, 13u);
    EXPECT_EQ(gSeen[0].shown, kRed565);
    EXPECT_GE(gSeen[0].presents, 12);
    EXPECT_TRUE(gSeen[0].rendererUp);
    // The intro starts in that frame and ends 19 frames (627 ms) later.
    EXPECT_EQ(gSeen[1].state, MainMenu);
    EXPECT_EQ(gSeen[1].frame, 32u);
    EXPECT_EQ(gSeen[1].shown, kBlue565);
    EXPECT_GE(gSeen[1].presents, gSeen[0].presents + 18);
    EXPECT_FALSE(gSeen[1].player) << "leaving the intro closes its movie";

    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(
        log, {"Game state 1 -> 1\n", "Game state 1 -> 2\n", "Game state 2 -> 3\n", "Game state 3 -> 5\n"}))
        << log;
    EXPECT_EQ(log.find("Movie could not"), std::string::npos) << log;
    EXPECT_EQ(log.find("mMovie"), std::string::npos) << log;
}

TEST_F(MovieRun, TheSkipFlagGoesStraightToTheMainMenuWithoutAPlayer)
{
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Logo.avi", 0xFF0000, 6);
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Intro.avi", 0x0000FF, 9);
    // A restart pass is the one that skips the movies.
    gRestart = 1;
    TheGame().mPendingUseHardware = 0;
    EXPECT_EQ(WinMain(""), kExitOk);

    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].state, MainMenu);
    EXPECT_EQ(gSeen[0].frame, 0u);
    EXPECT_FALSE(gSeen[0].player);
    EXPECT_FALSE(gSeen[0].rendererUp) << "no movie brought the renderer up";
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 1 -> 3\n", "Game state 3 -> 5\n"})) << log;
}

TEST_F(MovieRun, AMissingIntroFallsBackToTheMainMenuAfterTheLogo)
{
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Logo.avi", 0xFF0000, 3);
    EXPECT_EQ(WinMain(""), kExitOk);

    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].state, MainMenu);
    EXPECT_EQ(gSeen[1].frame, gSeen[0].frame) << "in the same frame as the intro was entered";
    EXPECT_FALSE(gSeen[1].player);
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 1 -> 2\n", "mMovie could not open .\\Movies\\Intro.avi\n",
                                      "Movie: no such file\n", "Game state 2 -> 3\n", "Game state 3 -> 5\n"}))
        << log;
}

TEST_F(MovieRun, ADamagedLogoIsReportedAndTheMainMenuFollows)
{
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Intro.avi", 0x0000FF, 3);
    mDir.Write("Movies/Logo.avi",
               "RIFF\x04\x00\x00\x00"
               "AVI " +
                   std::string(3000, '\x7f'));
    EXPECT_EQ(WinMain(""), kExitOk);
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 1 -> 1\n", "mMovie could not open .\\Movies\\Logo.avi\n",
                                      "Movie: ", "Game state 1 -> 3\n"}))
        << log;
}
TEST_F(MovieRun, AMovieThatBreaksOffIsReportedAndEndsItsState)
{
    // The logo's file ends inside its third frame.
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Logo.avi", 0xFF0000, 6);
    const std::string bytes = gametest::ReadText(mDir.Path() / "Movies" / "Logo.avi");
    size_t third = bytes.find("00db");
    for (int i = 0; i < 2; ++i)
        third = bytes.find("00db", third + 8);
    mDir.Write("Movies/Logo.avi", bytes.substr(0, third + 50));
    EXPECT_EQ(WinMain(""), kExitOk);

    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen[0].state, IntroMovie);
    EXPECT_EQ(gSeen[0].shown, kRed565) << "the frames before the damage were shown";
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(
        log, {"Game state 1 -> 1\n", "Movie could not update!\n", "Movie: ", "Game state 1 -> 2\n"}))
        << log;
}

TEST_F(MovieRun, TheWonCampaignMoviePlaysAndTheCreditsFollowOverAClearedHistory)
{
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "woncampaign.avi", 0x00FF00, 4);
    mHandlers.mEnter[MainMenu] = EnterMainMenuThenWon;
    mHandlers.mEnter[Credits] = EnterCredits;
    gRestart = 1;  // straight to the main menu
    EXPECT_EQ(WinMain(""), kExitOk);

    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].state, Credits);
    // Asked for in frame 0, entered in frame 1; 267 ms of movie take 9 more frames.
    EXPECT_EQ(gSeen[1].frame, 10u);
    EXPECT_EQ(gSeen[1].shown, 0x07E0) << "green, the movie's colour";
    EXPECT_FALSE(gSeen[1].player) << "leaving the movie's state closes it";
    EXPECT_EQ(gSeen[1].history, 1u) << "only the movie's state lies beneath the credits";
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 1 -> 3\n", "Game state 3 -> 39\n", "Game state 39 -> 4\n"}))
        << log;
}
// A journal that presses the space bar at each of the frames.
std::string SpaceBarJournal(const std::vector<uint32_t>& frames)
{
    std::string journal = "QuorrinJournal 1\n";
    for (uint32_t frame : frames)
        journal += gametest::KeyPressLines(frame, 57);
    return journal;
}

TEST_F(MovieRun, AKeySkipsTheLogoToTheIntroAndTheIntroToTheMainMenu)
{
    // Two seconds each.
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Logo.avi", 0xFF0000, 30);
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "Intro.avi", 0x0000FF, 30);
    mDir.Write("keys.journal", SpaceBarJournal({3, 8}));
    setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "keys.journal").string()).c_str(), 1);
    EXPECT_EQ(WinMain(""), kExitOk);
    unsetenv("QUORRIN_JOURNAL");

    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].state, IntroMovie);
    EXPECT_LE(gSeen[0].frame, 4u);
    EXPECT_EQ(gSeen[1].state, MainMenu);
    EXPECT_LE(gSeen[1].frame, 9u);
    EXPECT_FALSE(gSeen[1].player) << "the skipped intro's movie is closed";
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 1 -> 2\n", "Game state 2 -> 3\n"})) << log;
}

TEST_F(MovieRun, AKeySkipsTheWonCampaignMovieToTheCreditsOverTheMainMenu)
{
    gametest::WriteSolidMovie(mDir.Path() / "Movies" / "woncampaign.avi", 0x00FF00, 30);
    mHandlers.mEnter[MainMenu] = EnterMainMenuThenWon;
    mHandlers.mEnter[Credits] = EnterCredits;
    gRestart = 1;  // straight to the main menu
    mDir.Write("keys.journal", SpaceBarJournal({4}));
    setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "keys.journal").string()).c_str(), 1);
    EXPECT_EQ(WinMain(""), kExitOk);
    unsetenv("QUORRIN_JOURNAL");

    ASSERT_GE(gSeen.size(), 2u);
    EXPECT_EQ(gSeen.back().state, Credits);
    EXPECT_LE(gSeen.back().frame, 5u);
    EXPECT_EQ(gSeen.back().history, 1u) << "the main menu lies beneath the credits";
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 3 -> 39\n", "Game state 39 -> 3\n", "Game state 3 -> 4\n"}))
        << log;
}

// The main menu asks for the won-campaign movie the first time; when the credits after it lead back to
// it, the run ends.
void EnterMainMenuWonOnce(int)
{
    Record(MainMenu);
    const bool first = std::count_if(gSeen.begin(), gSeen.end(), [](const Seen& s) { return s.state == MainMenu; }) == 1;
    TheGame().mStateMachine->RequestState(first ? WonCampaignMovie : Quit);
}

void EnterCreditsRecorded(int previous)
{
    Record(Credits);
    FrontEndStateHandlers().mEnter[Credits](previous);
}

// After the won campaign no menu is up behind the credits: any key turns their pages all the same, Escape
// and Enter among them, up to the main menu after the roll.
TEST_F(MovieRun, AnyKeyTurnsTheCreditsPagesAfterTheWonCampaign)
{
    constexpr uint32_t kEscape = 1, kEnter = 28, kA = 30;
    for (const uint32_t key : {kEscape, kEnter, kA})
    {
        SCOPED_TRACE(key);
        gSeen.clear();
        gFrameCount = 0;
        gametest::WriteSolidMovie(mDir.Path() / "Movies" / "woncampaign.avi", 0x00FF00, 4);
        mHandlers.mEnter[MainMenu] = EnterMainMenuWonOnce;
        mHandlers.mEnter[Credits] = EnterCreditsRecorded;
        gRestart = 1;  // straight to the main menu
        // The credits come in frame 10; nine presses turn their eight pages and leave the roll.
        std::string journal = "QuorrinJournal 1\n";
        for (uint32_t frame = 14; frame < 14 + 9 * 3; frame += 3)
            journal += gametest::KeyPressLines(frame, key);
        mDir.Write("keys.journal", journal);
        setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "keys.journal").string()).c_str(), 1);
        EXPECT_EQ(WinMain(""), kExitOk);
        unsetenv("QUORRIN_JOURNAL");

        ASSERT_EQ(gSeen.size(), 3u);
        EXPECT_EQ(gSeen[1].state, Credits);
        EXPECT_EQ(gSeen[2].state, MainMenu);
        EXPECT_LE(gSeen[2].frame, 14u + 8 * 3 + 2) << "the ninth press leaves the credits";
    }
}
}  // namespace
