#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Program.h"
#include "core/Settings.h"
#include "platform/window/EventJournal.h"
#include "platform/window/WindowMessage.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
std::vector<int> gEntered;
std::filesystem::path gFolder;

// Other copies started while the first runs: in its folder or another, under its guard or another.
struct OtherCopy
{
    const char* what;
    const char* folder;  // below the first copy's; empty for its own
    bool ownGuard;
    bool refused;
    gametest::ProgramResult result;
} gOtherCopies[] = {
    {"another folder, the same guard", "second", false, true, {}},
    {"the same folder, another guard", "", true, true, {}},
    // Without the game's data it ends at its main menu; it is not kept out.
    {"another folder, another guard", "third", true, false, {}},
};

void RunOtherCopies()
{
    const std::string guard = std::getenv("QUORRIN_INSTANCE");
    const std::string frames = std::getenv("QUORRIN_FRAMES");
    for (OtherCopy& copy : gOtherCopies)
    {
        const std::filesystem::path folder = gFolder / copy.folder;
        std::filesystem::create_directories(folder);
        if (copy.ownGuard)
            setenv("QUORRIN_INSTANCE", (guard + "-" + copy.folder + "-own").c_str(), 1);
        setenv("QUORRIN_FRAMES", "1", 1);
        copy.result = gametest::RunProgram(folder);
        setenv("QUORRIN_INSTANCE", guard.c_str(), 1);
    }
    setenv("QUORRIN_FRAMES", frames.c_str(), 1);
}

void EnterMovie(int)
{
    gEntered.push_back(TheGame().mStateMachine->GetState());
}

// The main menu of the first pass asks for a restart with the hardware renderer turned off, as
// the graphics options do; in the second pass it starts other copies of the program and quits.
void EnterMainMenu(int)
{
    gEntered.push_back(MainMenu);
    Game& game = TheGame();
    if (gEntered.size() < 4)
    {
        game.mPendingUseHardware = 0;
        game.mPendingLowRes = 0;
        game.mPendingUseAlpha = 1;
        gRestart = 1;
    }
    else
    {
        RunOtherCopies();
    }
    game.mStateMachine->RequestState(Quit);
}

TEST(Restart, SecondPassSkipsTheMoviesAppliesTheChoicesAndKeepsOtherCopiesOut)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir current(dir.Path());
    gFolder = dir.Path();
    gametest::UseHeadlessEnvironment(1000, dir.Path());
    // The log file is the first run's when several share a process: read what this run logs.
    testsupport::LogCapture capture;

    StateHandlerTable handlers;
    handlers.mEnter[LogoMovie] = EnterMovie;
    handlers.mEnter[IntroMovie] = EnterMovie;
    handlers.mEnter[MainMenu] = EnterMainMenu;
    gStateHandlers = &handlers;

    EXPECT_EQ(WinMain(""), kExitOk);
    EXPECT_EQ(gEntered, (std::vector<int>{LogoMovie, IntroMovie, MainMenu, MainMenu}));
    EXPECT_EQ(gRestart, 0);

    for (const OtherCopy& copy : gOtherCopies)
    {
        EXPECT_EQ(copy.result.mExitCode == kExitAnotherInstance, copy.refused)
            << copy.what << ": " << copy.result.mErrors;
        EXPECT_EQ(copy.result.mErrors.find("An instance of this game is already running!") != std::string::npos,
                  copy.refused)
            << copy.what << ": " << copy.result.mErrors;
    }

    const std::string log = capture.Text();
    EXPECT_TRUE(gametest::ContainsInOrder(
        log, {"SetupSubsystems successful!", "Game state 2 -> 3\n", "use emulation = 1\n",
              "SetupSubsystems successful!", "Game state 1 -> 3\n", "Game state 3 -> 5\n"}))
        << log;
    Settings saved;
    EXPECT_EQ(saved.UseHardware, 0);
    EXPECT_EQ(saved.UseAlpha, 1);
    EXPECT_TRUE((TheGame().mFlags & kFlagSoftware) != 0);
    gStateHandlers = nullptr;
}

uint32_t gFramesAtQuit = 0;
int gMainMenus = 0;

void EnterMainMenuRestartingOnce(int)
{
    Game& game = TheGame();
    if (++gMainMenus == 1)
    {
        game.mPendingUseHardware = 1;
        game.mPendingLowRes = 0;
        game.mPendingUseAlpha = 1;
        gRestart = 1;
        game.mStateMachine->RequestState(Quit);
    }
}

void EnterQuit(int)
{
    gFramesAtQuit = gFrameCount;
}

TEST(Restart, TheJournalCountsEachFrameOnceAndGoesOnAcrossARestart)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir current(dir.Path());
    gametest::UseHeadlessEnvironment(1000, dir.Path());
    // The window closes at the journal's frame 30: the 30th frame of the run, the restart's
    // frames counted in.
    platform::WindowMessage close;
    close.mType = platform::WindowMessageType::Close;
    dir.Write("close.journal", "QuorrinJournal 1\n" + platform::EventJournal::FormatLine(30, close, false));
    setenv("QUORRIN_JOURNAL", ("replay:" + (dir.Path() / "close.journal").string()).c_str(), 1);
    StateHandlerTable handlers;
    handlers.mEnter[MainMenu] = EnterMainMenuRestartingOnce;
    handlers.mEnter[Quit] = EnterQuit;
    gStateHandlers = &handlers;
    gFrameCount = 0;
    gMainMenus = 0;

    EXPECT_EQ(WinMain(""), kExitOk);
    unsetenv("QUORRIN_JOURNAL");
    gStateHandlers = nullptr;
    EXPECT_EQ(gMainMenus, 2) << "the restart happened";
    EXPECT_EQ(gFramesAtQuit, 30u);
}

TEST(RestartDeathTest, FatalErrorShowsItsBoxAndExitsNonZero)
{
    InstallFatalErrorBox();
    EXPECT_EXIT(FatalError("The disk has gone."), testing::ExitedWithCode(kExitFatalError),
                "Fatal Error: The disk has gone.");
}
}  // namespace
