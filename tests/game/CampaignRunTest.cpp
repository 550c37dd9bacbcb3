// The demo campaign played through the menus by the journal's keys: a new campaign, the first mission's
// briefing, play until the mission's script declares the victory, the pause over the world, the
// statistics, and on to the second mission, with the progress recorded; then the game menu's save, load
// and leave screens. Each screen on the way is compared with its stored picture; the victory's caption
// is drawn over the menu's bar, not under it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kDown = 208, kBigMap = 50;

// The first mission is won after five seconds of play (about 152 frames of 33 ms).
constexpr uint32_t kPlayStart = 40;
constexpr uint32_t kWon = kPlayStart + 152 + 20;

TEST(CampaignRun, TheFirstMissionIsWonAndTheSecondFollows)
{
    const std::vector<std::pair<uint32_t, uint32_t>> keys = {
        {10, kEnter},          // main menu: Campaign
        {20, kEnter},          // New campaign: the first mission loads
        {kPlayStart, kEnter},  // the briefing's start
        {kPlayStart + 20, kBigMap},  // the big map is open when the mission ends
        {kWon + 10, kEnter},   // the pause over the world: the statistics
        {kWon + 60, kEnter},   // Continue: the second mission loads
        {kWon + 80, kEnter},   // its briefing's start
        {kWon + 100, kEscape},                                        // the game menu
        {kWon + 110, kDown}, {kWon + 112, kDown}, {kWon + 114, kEnter},  // Save game
        {kWon + 124, kEscape},                                        // back to the game menu
        {kWon + 134, kDown}, {kWon + 136, kDown}, {kWon + 138, kDown}, {kWon + 140, kEnter},  // Load game
        {kWon + 150, kEscape},                                        // back to the game menu
        {kWon + 160, kDown}, {kWon + 162, kEnter},                    // Leave game
        {kWon + 172, kEnter},                                         // Yes: the main menu
    };
    const std::vector<std::pair<uint32_t, std::string>> dumps = {
        {16, "campaign_screen"},           {34, "campaign_briefing"},      {kWon + 5, "mission_won"},
        {kWon + 50, "mission_statistics"}, {kWon + 74, "second_briefing"}, {kWon + 106, "game_menu"},
        {kWon + 120, "save_game"},         {kWon + 146, "load_game"},      {kWon + 168, "leave_game_confirm"},
    };
    std::string journal = "QuorrinJournal 1\n";
    for (const auto& [frame, key] : keys)
        journal += gametest::KeyPressLines(frame, key);
    std::string frames;
    for (const auto& [frame, name] : dumps)
        frames += (frames.empty() ? "" : ",") + std::to_string(frame);

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "campaign", dir.Path() / "campaign", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(data / "ZezaRAraruz.cam", dir.Path() / "ZezaRAraruz.cam");
    dir.Write("play.journal", journal);
    gametest::UseHeadlessEnvironment(kWon + 185, dir.Path());
    setenv("QUORRIN_JOURNAL", ("replay:" + (dir.Path() / "play.journal").string()).c_str(), 1);
    setenv("QUORRIN_DUMP_FRAMES", frames.c_str(), 1);
    const gametest::ProgramResult result = gametest::RunProgram(dir.Path());
    unsetenv("QUORRIN_JOURNAL");
    unsetenv("QUORRIN_DUMP_FRAMES");
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(
        result.mLog, {"Game state 3 -> 6\n", "Game state 6 -> 36\n", "Game state 36 -> 14\n", "Game state 14 -> 37\n",
                      "Game state 37 -> 33\n", "Game state 33 -> 36\n", "Game state 36 -> 14\n",
                      "Game state 14 -> 15\n", "Game state 15 -> 13\n", "Game state 13 -> 15\n",
                      "Game state 15 -> 11\n", "Game state 11 -> 15\n", "Game state 15 -> 40\n",
                      "Game state 40 -> 3\n"}))
        << result.mLog;
    // Every file the missions ask for is there: the big map's picture among them.
    EXPECT_EQ(result.mLog.find("cannot find"), std::string::npos) << result.mLog;
    // The progress file holds the mission won: the first (0).
    EXPECT_EQ(gametest::ReadText(dir.Path() / "Quorrin.csv"), std::string(4, '\0'));

    gametest::ExpectDumpsMatchGolden(dir.Path(), dumps);

    // The outcome's large letters stand whole over the menu's bar along the top of the screen: its
    // text colour shows in the bar's rows.
    gametest::ScreenPicture won;
    ASSERT_TRUE(gametest::ReadScreenDump(dir.Path() / gametest::DumpFileName(kWon + 5), won));
    int lettersInBar = 0;
    for (int y = 0; y < 23 && y < won.height; ++y)
        for (int x = 0; x < won.width; ++x)
        {
            const uint8_t* pixel = &won.bytes[(static_cast<size_t>(y) * won.width + x) * 3];
            if (pixel[0] >= 200 && pixel[1] >= 170 && pixel[2] <= 60)
                ++lettersInBar;
        }
    EXPECT_GT(lettersInBar, 40);
    // The world fills the whole screen behind the outcome, though the big map was open in play: no
    // band of rows under it, nor of columns beside it, is black.
    for (int top = 0; top < won.height; top += 40)
        for (int left = 0; left < won.width - 2; left += 128)
        {
            int black = 0;
            for (int y = top; y < top + 40 && y < won.height; ++y)
                for (int x = left; x < left + 128 && x < won.width - 2; ++x)
                {
                    const uint8_t* pixel = &won.bytes[(static_cast<size_t>(y) * won.width + x) * 3];
                    black += pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 ? 1 : 0;
                }
            EXPECT_LT(black, 40 * 128 / 100) << "rows from " << top << ", columns from " << left;
        }
}
}  // namespace
