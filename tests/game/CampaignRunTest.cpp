// The demo campaign played through the menus by the state steps' keys and clicks: a new campaign, the first
// mission's briefing, play (the workers sent to the crystals on the big map) until the mission's script
// declares the victory, the pause over the world, the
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
#include "tools/writers/DemoCampaign.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kDown = 208, kBigMap = 50, kCollect = 46;
constexpr uint32_t kSelectEngineers = 256 + 18;  // Control+E

TEST(CampaignRun, TheFirstMissionIsWonAndTheSecondFollows)
{
    // The first mission: the workers sent to the crystal field three times, a crystal each time, on the
    // big map.
    tools::DemoMissionLayout layout;
    tools::BuildMissionScenario(tools::DemoCampaignMissions()[0], &layout);
    const std::string field = "left=" + gametest::BigMapPixel(layout.crystals[0], layout.crystals[1]);
    const auto key = [](int state, int frames, uint32_t code)
    { return std::to_string(state) + "+" + std::to_string(frames) + ":" + std::to_string(code) + ";"; };
    const auto step = [](int state, int frames, const std::string& what)
    { return std::to_string(state) + "+" + std::to_string(frames) + ":" + what + ";"; };
    const std::string steps =
        key(3, 10, kEnter) + step(6, 6, "dump=campaign_screen") + key(6, 4, kEnter) +  // Campaign, New
        step(36, 30, "dump=campaign_briefing") + key(36, 6, kEnter) +                   // the briefing's start
        key(14, 5, kBigMap) + key(14, 2, kSelectEngineers) +                            // play
        key(14, 2, kCollect) + step(14, 2, field) + key(14, 100, kCollect) + step(14, 2, field) +
        key(14, 100, kCollect) + step(14, 2, field) +
        step(37, 5, "dump=mission_won") + key(37, 5, kEnter) +          // the pause over the world
        step(33, 40, "dump=mission_statistics") + key(33, 10, kEnter) +  // Continue: the second mission
        step(36, 30, "dump=second_briefing") + key(36, 6, kEnter) +     // its briefing's start
        key(14, 20, kEscape) + step(15, 6, "dump=game_menu") +           // the game menu
        key(15, 4, kDown) + key(15, 2, kDown) + key(15, 2, kEnter) +     // Save game
        step(13, 6, "dump=save_game") + key(13, 4, kEscape) +            // back to the game menu
        key(15, 10, kDown) + key(15, 2, kDown) + key(15, 2, kDown) + key(15, 2, kEnter) +  // Load game
        step(11, 6, "dump=load_game") + key(11, 4, kEscape) +            // back to the game menu
        key(15, 10, kDown) + key(15, 2, kEnter) +                        // Leave game
        step(40, 6, "dump=leave_game_confirm") + key(40, 4, kEnter) +    // Yes: the main menu
        "3+10:208;3+2:208;3+2:208;3+2:208;3+2:28;17+2:28";             // Quit, Yes
    const char* const dumps[] = {"campaign_screen", "campaign_briefing", "mission_won", "mission_statistics",
                                 "second_briefing", "game_menu",        "save_game",   "load_game",
                                 "leave_game_confirm"};

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "campaign", dir.Path() / "campaign", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(data / "ZezaRAraruz.cam", dir.Path() / "ZezaRAraruz.cam");
    gametest::UseHeadlessEnvironment(3000, dir.Path());
    setenv("QUORRIN_CLOCK", "fixed:100", 1);
    // The interface brings its command bar up to date as it draws: a second of play between pictures.
    setenv("QUORRIN_DRAW_EVERY", "10", 1);
    setenv("QUORRIN_STATE_STEPS", steps.c_str(), 1);
    const gametest::ProgramResult result = gametest::RunProgram(dir.Path());
    unsetenv("QUORRIN_DRAW_EVERY");
    unsetenv("QUORRIN_STATE_STEPS");
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_EQ(result.mLog.find("Frame limit"), std::string::npos) << result.mLog;
    EXPECT_TRUE(gametest::ContainsInOrder(
        result.mLog, {"Game state 3 -> 6\n", "Game state 6 -> 36\n", "Game state 36 -> 14\n", "Game state 14 -> 37\n",
                      "Game state 37 -> 33\n", "Game state 33 -> 36\n", "Game state 36 -> 14\n",
                      "Game state 14 -> 15\n", "Game state 15 -> 13\n", "Game state 13 -> 15\n",
                      "Game state 15 -> 11\n", "Game state 11 -> 15\n", "Game state 15 -> 40\n",
                      "Game state 40 -> 3\n", "Game state 3 -> 17\n", "Game state 17 -> 5\n"}))
        << result.mLog;
    // Every file the missions ask for is there: the big map's picture among them.
    EXPECT_EQ(result.mLog.find("cannot find"), std::string::npos) << result.mLog;
    // The progress file holds the mission won: the first (0).
    EXPECT_EQ(gametest::ReadText(dir.Path() / "Quorrin.csv"), std::string(4, '\0'));

    for (const char* name : dumps)
        EXPECT_EQ(gametest::CompareWithGolden(dir.Path() / (std::string(name) + ".bmp"), name), "") << name;

    // The outcome's large letters stand whole over the menu's bar along the top of the screen: its
    // text colour shows in the bar's rows.
    gametest::ScreenPicture won;
    ASSERT_TRUE(gametest::ReadScreenDump(dir.Path() / "mission_won.bmp", won));
    int lettersInBar = 0;
    for (int y = 0; y < 23 && y < won.height; ++y)
        for (int x = 0; x < won.width; ++x)
        {
            const uint8_t* pixel = &won.bytes[(static_cast<size_t>(y) * won.width + x) * 3];
            if (pixel[0] >= 200 && pixel[1] >= 170 && pixel[2] <= 60)
                ++lettersInBar;
        }
    EXPECT_GT(lettersInBar, 40);
}
}  // namespace
