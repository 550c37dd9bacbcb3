#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
using gametest::ContainsInOrder;
using gametest::RunProgram;

TEST(RendererRun, AHostedStartBringsTheRendererAndSoundUpAndEndsCleanly)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {"kst=foo.kst", "server", "window"},
        {"kst=foo.kst", "server", "software"},
        {"kst=foo.kst", "server", "lowres", "hardware"},
    };
    for (const std::vector<std::string>& arguments : commandLines)
    {
        SCOPED_TRACE(arguments.back());
        testsupport::TempDir dir;
        gametest::CopyDemoData(dir.Path());
        gametest::UseHeadlessEnvironment(20, dir.Path());
        const gametest::ProgramResult result = RunProgram(dir.Path(), arguments);
        EXPECT_EQ(result.mExitCode, 0) << result.mErrors;
        EXPECT_EQ(result.mErrors.find("runtime error"), std::string::npos) << result.mErrors;
        EXPECT_TRUE(ContainsInOrder(
            result.mLog, {"SetupSubsystems successful!", "Game state 1 -> 36", "&&&&& STARTING GAME",
                          "Cannot open .KST file foo.kst", "Game state 36 -> 35", "Frame limit of 20 reached",
                          "Game state 35 -> 5"}))
            << result.mLog;
        EXPECT_EQ(result.mLog.find("InitializeRenderer() failed."), std::string::npos) << result.mLog;
    }
}

TEST(RendererRun, TheRealClockPacesTheLoopInsteadOfSpinning)
{
    constexpr unsigned kFrames = 120;
    auto timedRun = [](bool realClock)
    {
        // Cheap frames: a thirty-second logo movie outlasts both runs, even on a loaded machine, so no
        // frame costs more than its 16 ms and the pacing shows.
        testsupport::TempDir dir;
        gametest::WriteSolidMovie(dir.Path() / "Movies" / "Logo.avi", 0x00FF00, 450);
        gametest::UseHeadlessEnvironment(kFrames, dir.Path());
        if (realClock)
            unsetenv("QUORRIN_CLOCK");
        const auto start = std::chrono::steady_clock::now();
        const gametest::ProgramResult result = RunProgram(dir.Path());
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.mExitCode, 0) << result.mErrors;
        return std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
    };
    const long long unpaced = timedRun(false);
    const long long paced = timedRun(true);
    // At least 16 ms a frame, however little the frames themselves cost.
    EXPECT_GE(paced, static_cast<long long>(kFrames) * 16) << "paced " << paced << " ms";
    // Slower than the fixed clock, which never waits; a machine so loaded that the unpaced frames take
    // a quarter of the pace themselves cannot show the difference.
    if (unpaced < static_cast<long long>(kFrames) * 4)
    {
        EXPECT_GE(paced - unpaced, static_cast<long long>(kFrames) * 16 / 2)
            << "paced " << paced << " ms, unpaced " << unpaced << " ms";
    }
}
}  // namespace
