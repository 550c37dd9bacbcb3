// The demo campaign's three missions, each started through the menus and played as a player would: keys
// select the units, clicks on the big map send them and the command bar raises the hive. Each is won by
// doing its task; left alone, the gathering and the hive are not won, and the defence is lost when the
// rival force razes the hive.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tools/writers/DemoCampaign.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/ScriptSectionWriter.h"

namespace
{
constexpr unsigned kFrameMs = 100;
constexpr unsigned kFrameLimit = 2500;

// Main menu: Campaign; New campaign; the briefing's start; in play, M opens the big map.
const std::string kStart = "3+10:28;6+10:28;36+30:28;14+5:50;";
// From the mission's end: the statistics, Escape to the main menu, Quit and Yes.
const std::string kLeaveWon = "37+5:28;33+10:1;";
const std::string kLeaveLost = "38+5:28;34+10:1;";
const std::string kQuit = "3+10:208;3+2:208;3+2:208;3+2:208;3+2:28;17+2:28";
// Keys as key bindings write them: Control+E selects the engineers, Control+W the warriors; C arms the
// collecting.
constexpr int kSelectEngineers = 274, kSelectWarriors = 273, kCollect = 46;

std::string BigMapPixel(const std::array<float, 2>& at)
{
    return gametest::BigMapPixel(at[0], at[1]);
}

// Steps of the workers sent to collect at the crystal field; a worker eats one crystal an order.
std::string CollectSteps(const tools::DemoMissionLayout& layout, int times)
{
    std::string steps = "14+2:" + std::to_string(kSelectEngineers) + ";";
    for (int i = 0; i < times; ++i)
        steps += std::string(i == 0 ? "14+2:" : "14+100:") + std::to_string(kCollect) + ";14+2:left=" +
                 BigMapPixel(layout.crystals) + ";";
    return steps;
}

struct MissionRun
{
    gametest::ProgramResult result;
    std::string Log() const { return result.mLog; }
    bool Won() const { return result.mLog.find("The game is won by player 1\n") != std::string::npos; }
};

// The mission as the campaign's only one, played by the steps (after the start); the play console's lines
// as QUORRIN_PLAY_CONSOLE takes them; `look` sees the run's folder before it goes, `prepare` before the run.
MissionRun Play(const tools::DemoMission& mission, const std::string& steps, const std::string& console = "",
                const std::string& start = kStart,
                const std::function<void(const std::filesystem::path&)>& look = nullptr,
                const std::function<void(const std::filesystem::path&)>& prepare = nullptr)
{
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "campaign", dir.Path() / "campaign", std::filesystem::copy_options::recursive);
    std::ofstream(dir.Path() / "ZezaRAraruz.cam") << "1\r\n" << mission.name << "\r\n";
    if (prepare)
        prepare(dir.Path());
    gametest::UseHeadlessEnvironment(kFrameLimit, dir.Path());
    setenv("QUORRIN_CLOCK", ("fixed:" + std::to_string(kFrameMs)).c_str(), 1);
    // The interface brings its command bar up to date as it draws: a second of play between pictures.
    setenv("QUORRIN_DRAW_EVERY", "10", 1);
    setenv("QUORRIN_STATE_STEPS", (start + steps).c_str(), 1);
    setenv("QUORRIN_PLAY_CONSOLE", console.c_str(), 1);
    MissionRun run{gametest::RunProgram(dir.Path())};
    for (const char* name : {"QUORRIN_DRAW_EVERY", "QUORRIN_STATE_STEPS", "QUORRIN_PLAY_CONSOLE"})
        unsetenv(name);
    EXPECT_EQ(run.result.mExitCode, 0) << run.result.mErrors;
    EXPECT_EQ(run.Log().find("Frame limit"), std::string::npos) << "the run did not reach its end\n" << run.Log();
    if (look)
        look(dir.Path());
    return run;
}

tools::DemoMissionLayout LayoutOf(const tools::DemoMission& mission)
{
    tools::DemoMissionLayout layout;
    tools::BuildMissionScenario(mission, &layout);
    return layout;
}

TEST(MissionRun, TheWorkersGatherTheAnimaAndWinTheFirstMission)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[0];
    const MissionRun run = Play(mission, CollectSteps(LayoutOf(mission), 3) + kLeaveWon + kQuit);
    EXPECT_TRUE(run.Won()) << run.Log();
    EXPECT_TRUE(gametest::ContainsInOrder(run.Log(), {"Game state 36 -> 14\n", "The game is won by player 1\n",
                                                      "Game state 14 -> 37\n", "Game state 37 -> 33\n"}))
        << run.Log();
}

TEST(MissionRun, TheHiveRaisedToItsSecondStageWinsTheSecondMission)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[1];
    const tools::DemoMissionLayout layout = LayoutOf(mission);
    // The hive chosen on the big map; its upgrade, the third command of its page, once the bar shows it.
    const std::string upgrade = "14+2:left=" + BigMapPixel(layout.hive) + ";14+12:move=285,363;14+2:left=285,363;";
    const MissionRun run = Play(mission, upgrade + CollectSteps(layout, 2) + kLeaveWon + kQuit);
    EXPECT_TRUE(run.Won()) << run.Log();
}

TEST(MissionRun, TheWarriorsSentToMeetTheRivalsWinTheLastMission)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[2];
    const tools::DemoMissionLayout layout = LayoutOf(mission);
    // Between the hive and the way the rivals come.
    const std::array<float, 2> meet = {0.6f * layout.hive[0] + 0.4f * layout.enemy[0],
                                       0.6f * layout.hive[1] + 0.4f * layout.enemy[1]};
    const MissionRun run = Play(mission, "14+2:" + std::to_string(kSelectWarriors) + ";14+2:left=" +
                                             BigMapPixel(meet) + ";" + kLeaveWon + kQuit);
    EXPECT_TRUE(run.Won()) << run.Log();
}

// Each mission opens on the player's base: its hive whole in the view with units beside it, and the
// panel's small map showing the base inside it, the hive's and the units' dots in the player's colour
// around the view's wedge, none pinned to the map's edge.
TEST(MissionRun, EachMissionOpensOnItsBaseInTheViewAndOnTheSmallMap)
{
    // Main menu: Campaign; New campaign; the briefing's start.
    const std::string start = "3+10:28;6+10:28;36+30:28;";
    constexpr int kMapLeft = 502, kMapTop = 342, kMapSize = 128;
    for (const tools::DemoMission& mission : tools::DemoCampaignMissions())
    {
        SCOPED_TRACE(mission.name);
        const std::string name = "opening_" + mission.name;
        Play(mission, "", "1:dump=" + name + ";2:quit", start,
             [&](const std::filesystem::path& dir)
             {
                 EXPECT_EQ(gametest::CompareWithGolden(dir / (name + ".bmp"), name), "");
                 gametest::ScreenPicture picture;
                 ASSERT_TRUE(gametest::ReadScreenDump(dir / (name + ".bmp"), picture));
                 ASSERT_TRUE(gametest::WriteCrop(picture, kMapLeft, kMapTop, kMapSize, kMapSize,
                                                 dir / "small_map.bmp"));
                 EXPECT_EQ(gametest::CompareWithGolden(dir / "small_map.bmp", name + "_map"), "");
                 // The player's colour on the small map: inside it, and off its edges.
                 int inside = 0, onEdge = 0;
                 for (int y = 0; y < kMapSize; ++y)
                     for (int x = 0; x < kMapSize; ++x)
                     {
                         const uint8_t* p =
                             &picture.bytes[(static_cast<size_t>(kMapTop + y) * picture.width + kMapLeft + x) * 3];
                         if (p[0] < 240 || p[1] < 195 || p[1] > 225 || p[2] > 20)
                             continue;
                         const bool edge = x < 2 || y < 2 || x >= kMapSize - 2 || y >= kMapSize - 2;
                         (edge ? onEdge : inside) += 1;
                     }
                 // The hive's dot and the units' pixels (some may lie under the wedge's lines).
                 EXPECT_GE(inside, 4 + 2);
                 EXPECT_EQ(onEdge, 0);
             });
    }
}

TEST(MissionRun, LeftAloneNoMissionIsWonAndTheHiveFalls)
{
    const auto& missions = tools::DemoCampaignMissions();
    // A minute of play with nothing done: the gathering and the hive stay undecided.
    for (size_t m : {0u, 1u})
    {
        SCOPED_TRACE(missions[m].name);
        const MissionRun run = Play(missions[m], kQuit, "60:quit");
        EXPECT_FALSE(run.Won()) << run.Log();
        EXPECT_NE(run.Log().find("Console line after 60 s of play: quit"), std::string::npos) << run.Log();
    }
    // The rival force razes the hive: the mission is lost.
    const MissionRun run = Play(missions[2], kLeaveLost + kQuit);
    EXPECT_FALSE(run.Won()) << run.Log();
    EXPECT_TRUE(gametest::ContainsInOrder(run.Log(), {"Game state 36 -> 14\n", "Game state 14 -> 38\n"}))
        << run.Log();
}

// The longest of the scripts' end texts, the skirmish's victory, stands whole over the world at 640 x 480:
// broken onto two lines under the outcome. The first mission's scenario here is won as its play starts.
TEST(MissionRun, TheSkirmishsVictoryCaptionStandsWholeOverTheWorld)
{
    constexpr int32_t kPushInt = 1, kCallBuiltin = 13, kPlayerWins = 1, kShowMessage = 7;
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[0];
    tools::ScriptFunctionSpec start;  // the start event
    start.code = {tools::ScriptPushString("The hive of army 1 is the last one standing"),
                  tools::ScriptOp(kCallBuiltin, kShowMessage), tools::ScriptOp(kPushInt, 1),
                  tools::ScriptOp(kCallBuiltin, kPlayerWins)};
    tools::ScriptSectionSpec script;
    script.groups = {{start}};
    tools::KstScenario scenario = tools::BuildMissionScenario(mission);
    scenario.scriptSection = tools::ScriptSectionBytes(script);
    const auto writeScenario = [&scenario, &mission](const std::filesystem::path& dir)
    { std::ofstream(dir / "campaign" / (mission.name + ".kst"), std::ios::binary) << tools::KstFileBytes(scenario); };
    const auto compare = [](const std::filesystem::path& dir)
    { EXPECT_EQ(gametest::CompareWithGolden(dir / "skirmish_won.bmp", "skirmish_won"), ""); };
    const MissionRun run = Play(mission, "37+5:dump=skirmish_won;" + kLeaveWon + kQuit, "",
                                "3+10:28;6+10:28;36+30:28;", compare, writeScenario);
    EXPECT_TRUE(run.Won()) << run.Log();
}
}  // namespace
