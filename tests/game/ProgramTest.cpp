#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/Program.h"
#include "core/GameState.h"
#include "core/LogText.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/SingleInstance.h"
#include "platform/window/EventJournal.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
using gametest::ContainsInOrder;
using gametest::RunProgram;

TEST(Program, StartsFallsBackToTheMainMenuWithoutMoviesAndQuitsAtTheFrameLimit)
{
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    gametest::UseHeadlessEnvironment(10, dir.Path());
    const gametest::ProgramResult result = RunProgram(dir.Path());
    EXPECT_EQ(result.mExitCode, 0) << result.mErrors;
    // The main menu runs the default scenario behind it.
    EXPECT_TRUE(ContainsInOrder(
        result.mLog,
        {"DIS. Physical memory: ", "Initializing InputHandler", "Initializing string localization code.",
         "SetupSubsystems successful!", "Game state 1 -> 1\n", "mMovie could not open .\\Movies\\Logo.avi\n",
         "Game state 1 -> 3\n", "&&&&& STARTING GAME &&&&&&&&&&&\n", "Reading KST file Kestrune.kst\n",
         "Frame limit of 10 reached\n", "Game state 3 -> 5\n"}))
        << result.mLog;
    EXPECT_EQ(result.mLog.find("No Spectre in map"), std::string::npos) << result.mLog;
    // The creatures' motion database is read from the data folder (and again when the game ends).
    EXPECT_EQ(result.mLog.find("MotionDatabase:"), std::string::npos) << result.mLog;
    // The settings are written back at shutdown.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "Quorrin.ini"));
}

TEST(Program, FrameLimitCountsEveryFrame)
{
    // A logo movie of 400 ms is over in the 13th frame of 33 ms.
    const struct
    {
        unsigned frames;
        std::vector<std::string> expected;
    } cases[] = {
        {12, {"Game state 1 -> 1\n", "Frame limit of 12 reached\n", "Game state 1 -> 5\n"}},
        {13, {"Game state 1 -> 2\n", "Frame limit of 13 reached\n", "Game state 2 -> 5\n"}},
    };
    for (const auto& c : cases)
    {
        testsupport::TempDir dir;
        gametest::WriteSolidMovie(dir.Path() / "Movies" / "Logo.avi", 0xFF0000, 6);
        gametest::WriteSolidMovie(dir.Path() / "Movies" / "Intro.avi", 0x0000FF, 9);
        gametest::UseHeadlessEnvironment(c.frames, dir.Path());
        const gametest::ProgramResult result = RunProgram(dir.Path());
        EXPECT_EQ(result.mExitCode, 0) << result.mErrors;
        EXPECT_TRUE(ContainsInOrder(result.mLog, c.expected)) << result.mLog;
        EXPECT_EQ(result.mLog.find(c.frames == 12 ? "Game state 1 -> 2" : "Game state 2 -> 3"),
                  std::string::npos)
            << result.mLog;
    }
}

TEST(Program, ClosingTheWindowEndsTheProgram)
{
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    gametest::UseHeadlessEnvironment(1000, dir.Path());
    platform::WindowMessage close;
    close.mType = platform::WindowMessageType::Close;
    dir.Write("close.journal",
              "QuorrinJournal 1\n" + platform::EventJournal::FormatLine(5, close, false) + "\n");
    setenv("QUORRIN_JOURNAL", ("replay:" + (dir.Path() / "close.journal").string()).c_str(), 1);
    const gametest::ProgramResult result = RunProgram(dir.Path());
    unsetenv("QUORRIN_JOURNAL");
    EXPECT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(ContainsInOrder(result.mLog, {"Game state 1 -> 3\n", "Game state 3 -> 5\n"})) << result.mLog;
    EXPECT_EQ(result.mLog.find("Frame limit"), std::string::npos) << result.mLog;
}

TEST(Program, FailedStartShowsItsBoxAndExitsWithFive)
{
    testsupport::TempDir dir;
    gametest::UseHeadlessEnvironment(10, dir.Path());
    // A display backend that cannot start: the main window cannot be made.
    setenv("QUORRIN_VIDEO", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    const gametest::ProgramResult result = RunProgram(dir.Path());
    EXPECT_EQ(result.mExitCode, 5);
    EXPECT_TRUE(
        ContainsInOrder(result.mLog, {"InitializeWindows() failed.", "Unable to initialize correctly."}))
        << result.mLog;
    EXPECT_NE(result.mErrors.find("Kestrune : Major error!"), std::string::npos) << result.mErrors;
}

// A folder setting damaged in the settings file leaves the main menu without its game, and a scenario
// named on the command line unread: the start ends as before, and the box and the log name the setting,
// the folder it names and what is wrong with it, so the file can be mended.
TEST(Program, AFolderSettingNamingNoFolderIsNamedWhenTheStartFails)
{
    const struct
    {
        const char* key;
        const char* value;   // as the file holds it
        const char* shown;   // as the message shows it
        const char* fault;
    } cases[] = {
        {"ScenarioPath", ".\\Scenar\x01os\\", ".\\Scenar\\x01os\\", "is not there."},
        {"TerrainPath", ".\\Terrqin\\", ".\\Terrqin\\", "is not there."},
        {"ScenarioPath", ".\\Terrain\\", ".\\Terrain\\", "holds no \"Kestrune.kst\"."},
        // Empty: the current folder, which holds not the map the default scenario names.
        {"TerrainPath", "", "", "holds no \"kestrune.tgf\"."},
    };
    const struct
    {
        std::vector<std::string> arguments;
        const char* failure;
    } starts[] = {
        {{}, "Unable to initialize game."},
        {{"kst=Kestrune.kst"}, "The scenario could not be read."},
    };
    for (const auto& start : starts)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.key) + ", " + start.failure);
            testsupport::TempDir dir;
            gametest::CopyDemoData(dir.Path());
            dir.Write("Quorrin.ini", std::string("[Quorrin]\n") + c.key + "=" + c.value + "\n");
            gametest::UseHeadlessEnvironment(10, dir.Path());
            const gametest::ProgramResult result = RunProgram(dir.Path(), start.arguments);
            EXPECT_EQ(result.mExitCode, 3) << result.mErrors;
            const std::string line = std::string("The setting ") + c.key + " of Quorrin.ini names the folder \"" +
                                     c.shown + "\", which " + c.fault;
            EXPECT_NE(result.mLog.find(line), std::string::npos) << result.mLog;
            EXPECT_NE(result.mErrors.find(std::string("Fatal Error: ") + start.failure), std::string::npos)
                << result.mErrors;
            EXPECT_NE(result.mErrors.find(line), std::string::npos) << result.mErrors;
        }
    }
}

// A copy kept out by another says which guard kept it out, and where: kept out of its data folder, on the
// terminal alone (the folder's log file is the running copy's, and is left alone); kept out by the instance
// guard in a folder of its own, in that folder's log. A guard whose lock cannot be made is named in the log
// of the run, with the reason, and the run goes on. The instance guard's file goes with the run that held it.
// A very long name or path is shown shortened, so that the line keeps what it says after it.
TEST(Program, TheGuardThatKeepsACopyOutOrCannotBeMadeIsNamedInTheLog)
{
    enum class Setting
    {
        InstanceHeld,
        FolderHeld,
        LockIsAFolder,
        LockIsABrokenLink,
        InstanceNameTooLong,
        InstanceLockIsAFolder,
        // Held under a name as long as a lock file's name allows, in a data folder some 3,000 characters deep
        // that holds the guard's file too.
        LongInstanceHeldInADeepFolder,
    };
    const struct
    {
        const char* what;
        Setting setting;
        std::size_t addedToName;  // letters added to the instance name
        bool keptOut;
        // Its parts in order, @ the folder's path and # the guard's file as the log shows them.
        std::vector<std::string> line;
    } cases[] = {
        {"another copy under the same instance name", Setting::InstanceHeld, 0, true,
         {"Another copy of the game holds the instance guard \"quorrin-test-",
          "): one copy runs at a time. This copy, in @, ends; a second copy on this machine needs a data folder "
          "and an instance name (QUORRIN_INSTANCE) of its own"}},
        {"another copy in the same data folder", Setting::FolderHeld, 0, true,
         {"Another copy of the game holds the data folder's lock @/Quorrin.lock: one copy runs in a data folder "
          "at a time. This copy ends; a second copy"}},
        {"the lock's path a folder", Setting::LockIsAFolder, 0, false,
         {"The data folder's lock @/Quorrin.lock cannot be made (it is a folder); going on without it"}},
        {"the lock's path a broken link", Setting::LockIsABrokenLink, 0, false,
         {"The data folder's lock @/Quorrin.lock cannot be made (it is a broken link); going on without it"}},
        {"an instance name too long for a file's name", Setting::InstanceNameTooLong, 300, false,
         {"The instance guard \"quorrin-test-",
          "qqq\" (#) cannot be made (its name is too long for the file system); going on without it: another "
          "copy under this name could run at the same time"}},
        {"an instance name of 5,000 letters", Setting::InstanceNameTooLong, 5000, false,
         {"The instance guard \"quorrin-test-",
          "qqq...[5032 characters]\" (#) cannot be made (its name is too long for the file system); going on "
          "without it: another copy under this name could run at the same time\n"}},
        {"another copy under a long instance name in a deep folder",
         Setting::LongInstanceHeldInADeepFolder, 180, true,
         {"Another copy of the game holds the instance guard \"quorrin-test-",
          "qqq\" (#): one copy runs at a time. This copy, in @, ends; a second copy on this machine needs a "
          "data folder and an instance name (QUORRIN_INSTANCE) of its own\n"}},
        {"the instance guard's file a folder", Setting::InstanceLockIsAFolder, 0, false,
         {"The instance guard \"quorrin-test-",
          "\" (#) cannot be made (it is a folder); going on without it"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        gametest::UseHeadlessEnvironment(1, dir.Path());
        std::filesystem::path runIn = dir.Path();
        if (c.setting == Setting::LongInstanceHeldInADeepFolder)
        {
            for (int depth = 0; depth < 15; ++depth)
                runIn /= std::string(200, 'd');
            std::filesystem::create_directories(runIn);
        }
        const std::string folder = std::filesystem::canonical(runIn).string();
        std::string guard = std::string(std::getenv("QUORRIN_INSTANCE")) + std::string(c.addedToName, 'q');
        setenv("QUORRIN_INSTANCE", guard.c_str(), 1);
        const char* runtimeSet = std::getenv("XDG_RUNTIME_DIR");
        const std::optional<std::string> runtime =
            runtimeSet ? std::optional<std::string>(runtimeSet) : std::nullopt;
        const std::string runningLog = "the running copy's log\n";
        std::ofstream(runIn / "Quorrin.log") << runningLog;
        switch (c.setting)
        {
        case Setting::InstanceHeld:
            ASSERT_EQ(platform::AcquireInstanceGuard(guard), platform::InstanceGuard::Acquired);
            break;
        case Setting::FolderHeld:
            ASSERT_EQ(platform::AcquireFolderGuard(folder), platform::InstanceGuard::Acquired);
            break;
        case Setting::LockIsAFolder: std::filesystem::create_directory(dir.Path() / "Quorrin.lock"); break;
        case Setting::LockIsABrokenLink:
            std::filesystem::create_symlink(dir.Path() / "gone", dir.Path() / "Quorrin.lock");
            break;
        case Setting::InstanceNameTooLong: break;
        case Setting::InstanceLockIsAFolder:
            // The guard's file in the data folder, for this run.
            setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            std::filesystem::create_directory(platform::InstanceLockPath(guard));
            break;
        case Setting::LongInstanceHeldInADeepFolder:
            setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            ASSERT_EQ(platform::AcquireInstanceGuard(guard), platform::InstanceGuard::Acquired);
            break;
        }
        const std::string guardLock = platform::InstanceLockPath(guard);
        const gametest::ProgramResult result = RunProgram(runIn);
        if (runtime)
            setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(result.mExitCode == kExitAnotherInstance, c.keptOut) << result.mErrors;
        // Left only where this process holds the guard, or where a folder stands in the file's place.
        std::error_code tooLong;
        EXPECT_EQ(std::filesystem::exists(guardLock, tooLong),
                  c.setting == Setting::InstanceHeld || c.setting == Setting::InstanceLockIsAFolder ||
                      c.setting == Setting::LongInstanceHeldInADeepFolder);
        std::vector<std::string> pieces = c.line;
        for (std::string& piece : pieces)
        {
            if (const size_t at = piece.find('@'); at != std::string::npos)
                piece.replace(at, 1, ShortenedForLog(folder));
            if (const size_t at = piece.find('#'); at != std::string::npos)
                piece.replace(at, 1, ShortenedForLog(guardLock));
        }
        if (c.setting == Setting::FolderHeld)
        {
            EXPECT_TRUE(ContainsInOrder(result.mErrors, pieces)) << result.mErrors;
            EXPECT_NE(result.mErrors.find("An instance of this game is already running!"), std::string::npos);
            EXPECT_EQ(result.mLog, runningLog);
        }
        else if (c.keptOut)
        {
            EXPECT_TRUE(ContainsInOrder(result.mLog, pieces)) << result.mLog;
            EXPECT_NE(result.mErrors.find("An instance of this game is already running!"), std::string::npos);
        }
        else
        {
            // Without the game's data the run ends at its start, past the guards.
            pieces.push_back("SetupSubsystems successful!");
            EXPECT_TRUE(ContainsInOrder(result.mLog, pieces)) << result.mLog;
        }
    }
}

int gPlaysEntered = 0;

void EnterPlayCounted(int previous)
{
    ++gPlaysEntered;
    FrontEndStateHandlers().mEnter[PlaySingle](previous);
}

// Runs of the program one after another inside one process, as the tests make them: each is a run of its
// own, not the last one's going on.
class ProgramInProcess : public gametest::FrontEndInFolder
{
protected:
    ~ProgramInProcess() override { unsetenv("QUORRIN_STATE_STEPS"); }
};

// Each run takes the state steps set for it, from the first.
TEST_F(ProgramInProcess, EachRunTakesItsOwnStateSteps)
{
    gametest::UseHeadlessEnvironment(20, mDir.Path());
    for (const char* name : {"first", "second"})
    {
        setenv("QUORRIN_STATE_STEPS", (std::string("3+2:dump=") + name).c_str(), 1);
        EXPECT_EQ(WinMain(""), kExitOk);
        EXPECT_TRUE(std::filesystem::exists(mDir.Path() / (std::string(name) + ".bmp"))) << name;
    }
}

// A scenario on one run's command line starts play at once; the next run, without one, starts at the menus.
TEST_F(ProgramInProcess, OnlyTheRunWithAScenarioOnItsCommandLineStartsPlay)
{
    gametest::UseHeadlessEnvironment(5, mDir.Path());
    mHandlers.mEnter[PlaySingle] = EnterPlayCounted;
    gPlaysEntered = 0;
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    EXPECT_EQ(gPlaysEntered, 1);
    EXPECT_EQ(WinMain(""), kExitOk);
    EXPECT_EQ(gPlaysEntered, 1) << "the second run began play too";
}
}  // namespace
