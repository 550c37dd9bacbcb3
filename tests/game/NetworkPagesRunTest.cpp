// The network pages of the front end walked with the keys through the journal, each compared with its
// stored picture: multiplayer, host game, join game, the empty list of found games, join by address,
// the multiplayer options, then a game hosted from the menu into its lobby and cancelled.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kDown = 208, kBackspace = 14;

// The keys that type a number into the selected text field of the menu, over what it held.
std::vector<uint32_t> TypeNumber(unsigned number)
{
    std::vector<uint32_t> keys{kEnter};
    keys.insert(keys.end(), 6, kBackspace);
    for (char digit : std::to_string(number))
        keys.push_back(digit == '0' ? 11u : static_cast<uint32_t>(digit - '1' + 2));
    keys.push_back(kEnter);
    return keys;
}

// Runs the program in `dir` for `frames` frames on the walk's keys, dumping the walk's pictures.
gametest::ProgramResult RunWalk(const testsupport::TempDir& dir, const gametest::PageWalk& walk, unsigned frames)
{
    gametest::UseHeadlessEnvironment(frames, dir.Path());
    dir.Write("pages.journal", walk.journal);
    setenv("QUORRIN_JOURNAL", ("replay:" + (dir.Path() / "pages.journal").string()).c_str(), 1);
    setenv("QUORRIN_DUMP_FRAMES", walk.dumpFrames.c_str(), 1);
    gametest::ProgramResult result = gametest::RunProgram(dir.Path());
    unsetenv("QUORRIN_JOURNAL");
    unsetenv("QUORRIN_DUMP_FRAMES");
    return result;
}

TEST(NetworkPagesRun, EveryNetworkPageIsDrawnAndAHostedGameReachesItsLobby)
{
    // The ports of this run, free ones, typed into the multiplayer options (the pictures show the
    // defaults), which are accepted.
    const unsigned connectPort = nettest::ClosedPort();
    const unsigned announcePort = nettest::FreeUdpPort();
    std::vector<uint32_t> setPorts = {kDown, kDown};
    for (uint32_t key : TypeNumber(connectPort))
        setPorts.push_back(key);
    setPorts.push_back(kDown);
    for (uint32_t key : TypeNumber(announcePort))
        setPorts.push_back(key);
    setPorts.insert(setPorts.end(), {kDown, kDown, kEnter});
    std::vector<uint32_t> startHosting = {kEnter};
    startHosting.insert(startHosting.end(), 8, kDown);  // from the name field to the start entry
    startHosting.push_back(kEnter);
    const gametest::PageWalk walk = gametest::WalkPages({
        {{kDown, kEnter}, "multiplayer"},
        {{kEnter}, "host_game"},
        {{kEscape, kDown, kEnter}, "join_game"},
        {{kEnter}, "find_games"},
        {{kEscape, kDown, kEnter}, "manual_join"},
        {{kEscape, kEscape, kDown, kDown, kEnter}, "multiplayer_options"},
        {setPorts, nullptr},
        {startHosting, "lobby"},
        {{kDown, kEnter}, "main_menu_after_lobby"},
    });

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    // A second scenario to host, named with an underscore (shown as a blank).
    std::filesystem::copy_file(dir.Path() / "scenarios" / "kestrune.kst", dir.Path() / "scenarios" / "Lake_shore.kst");
    // Games are looked for on the loopback only.
    dir.Write("Quorrin.ini", "[Quorrin]\nPlayerName=Ada\nGameName=Lakeside\nLastIPAddr=127.0.0.1\n");
    setenv("QUORRIN_NET_LOOPBACK", "1", 1);
    const gametest::ProgramResult result = RunWalk(dir, walk, walk.end + 2);
    unsetenv("QUORRIN_NET_LOOPBACK");
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(
        result.mLog, {"Game state 3 -> 8\n", "Game state 8 -> 18\n", "Game state 18 -> 8\n", "Game state 8 -> 19\n",
                      "Game state 19 -> 20\n", "Game state 20 -> 19\n", "Game state 19 -> 26\n",
                      "Game state 26 -> 19\n", "Game state 19 -> 8\n", "Game state 8 -> 43\n",
                      "Game state 43 -> 8\n", "Game state 8 -> 18\n", "Reading KST file Lake_shore.KST\n",
                      "Game state 36 -> 22\n", "Game state 22 -> 3\n"}))
        << result.mLog;
    EXPECT_EQ(result.mLog.find("Error screen"), std::string::npos) << result.mLog;
    const std::string settings = gametest::ReadText(dir.Path() / "Quorrin.ini");
    EXPECT_NE(settings.find("ConnectPort=" + std::to_string(connectPort)), std::string::npos) << settings;
    EXPECT_NE(settings.find("AnnouncePort=" + std::to_string(announcePort)), std::string::npos) << settings;
    gametest::ExpectDumpsMatchGolden(dir.Path(), walk.dumps);
}

// With the online launcher in the game's folder the multiplayer page offers it; chosen, the launcher runs
// and the game quits.
TEST(NetworkPagesRun, TheOnlineLauncherIsOfferedAndChosenItRunsAndTheGameQuits)
{
    const gametest::PageWalk walk = gametest::WalkPages({
        {{kDown, kEnter}, "multiplayer_online"},
        {{kDown, kDown, kEnter}, nullptr},
    });
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    dir.Write("OnlineLauncher", "#!/bin/sh\necho \"started with $# arguments\" > launched.txt\n");
    std::filesystem::permissions(dir.Path() / "OnlineLauncher", std::filesystem::perms::owner_all);
    // The run ends by the launcher's choice, long before this.
    const gametest::ProgramResult result = RunWalk(dir, walk, walk.end + 200);
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(result.mLog, {"Game state 3 -> 8\n", "Game state 8 -> 5\n"}))
        << result.mLog;
    std::string launched;
    for (int wait = 0; wait < 300 && launched.empty(); ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        launched = gametest::ReadText(dir.Path() / "launched.txt");
    }
    EXPECT_EQ(launched, "started with 0 arguments\n");
    gametest::ExpectDumpsMatchGolden(dir.Path(), walk.dumps);
}
}  // namespace

namespace
{
// A name typed on the multiplayer options page and accepted is the player's name from then on: the
// settings file keeps it and the host game page offers it. The longest name a field takes, of the
// widest letter, stands whole on the screen, clear of its right edge.
TEST(NetworkPagesRun, ANameTypedOnTheOptionsPageIsKeptAndOffered)
{
    constexpr uint32_t kW = 17;
    std::vector<uint32_t> typeName = {kEnter};
    typeName.insert(typeName.end(), 15, kW);
    typeName.push_back(kEnter);
    const gametest::PageWalk walk = gametest::WalkPages({
        {{kDown, kEnter}, nullptr},                                     // multiplayer
        {{kDown, kDown, kEnter}, nullptr},                              // its options
        {typeName, nullptr},                                            // the name field: 15 w's
        {{kDown, kDown, kDown, kDown, kDown, kEnter}, nullptr},         // accept
        {{kEnter}, "host_game_named"},                                  // host game
    });
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    dir.Write("Quorrin.ini", "[Quorrin]\nLastIPAddr=127.0.0.1\n");
    const gametest::ProgramResult result = RunWalk(dir, walk, walk.end + 2);
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(result.mLog, {"Game state 3 -> 8\n", "Game state 8 -> 43\n",
                                                        "Game state 43 -> 8\n", "Game state 8 -> 18\n"}))
        << result.mLog;
    const std::string settings = gametest::ReadText(dir.Path() / "Quorrin.ini");
    EXPECT_NE(settings.find("PlayerName=" + std::string(15, 'w') + "\n"), std::string::npos) << settings;
    gametest::ExpectDumpsMatchGolden(dir.Path(), walk.dumps);
    gametest::ScreenPicture page;
    ASSERT_TRUE(gametest::ReadScreenDump(dir.Path() / gametest::DumpFileName(walk.dumps[0].first), page));
    int textAtTheEdge = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = page.width - 20; x < page.width; ++x)
        {
            const uint8_t* rgb = &page.bytes[(static_cast<size_t>(y) * page.width + x) * 3];
            textAtTheEdge += rgb[0] <= 8 && rgb[1] >= 200 && rgb[1] <= 215 && rgb[2] >= 240 ? 1 : 0;
        }
    EXPECT_EQ(textAtTheEdge, 0);
}
}  // namespace
