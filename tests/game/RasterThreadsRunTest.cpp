// The program drawing on several raster threads, as the settings file asks, shows exactly the pictures it
// shows on one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
// The main menu over the running world of the default scenario, frame 30 dumped.
gametest::ProgramResult RunMenu(const std::filesystem::path& folder, int threads)
{
    gametest::CopyDemoData(folder);
    {
        std::ofstream ini(folder / "Quorrin.ini", std::ios::binary);
        ini << "[Quorrin]\r\nRasterThreads=" << threads << "\r\n";
    }
    gametest::UseHeadlessEnvironment(32, folder);
    setenv("QUORRIN_DUMP_FRAMES", "30", 1);
    gametest::ProgramResult result = gametest::RunProgram(folder);
    unsetenv("QUORRIN_DUMP_FRAMES");
    return result;
}
}  // namespace

TEST(RasterThreadsRun, FourThreadsDrawTheOneThreadPicture)
{
    testsupport::TempDir one;
    testsupport::TempDir four;
    const gametest::ProgramResult a = RunMenu(one.Path(), 1);
    const gametest::ProgramResult b = RunMenu(four.Path(), 4);
    ASSERT_EQ(a.mExitCode, 0) << a.mErrors;
    ASSERT_EQ(b.mExitCode, 0) << b.mErrors;
    EXPECT_EQ(a.mLog.find("the rasterizer draws on"), std::string::npos);
    EXPECT_NE(b.mLog.find("the rasterizer draws on 4 threads"), std::string::npos) << b.mLog.substr(0, 4000);

    const std::string first = gametest::ReadText(one.Path() / "frame00030.bmp");
    const std::string second = gametest::ReadText(four.Path() / "frame00030.bmp");
    ASSERT_GT(first.size(), 640u * 480u * 3u);
    EXPECT_TRUE(first == second) << "the pictures differ";
}
