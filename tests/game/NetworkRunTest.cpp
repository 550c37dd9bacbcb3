// Two copies of the program on one machine: one hosts the default scenario, the other joins it over
// the loopback. Real clock (frames paced at 16 ms or more), so frame limits stand for time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/math/Vector3.h"
#include "platform/window/EventJournal.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/LoopbackPlay.h"
#include "tests/game/NetTrace.h"
#include "tests/game/ProgramRun.h"
#include "tools/writers/SavedCameraWriter.h"

namespace
{
using gametest::ContainsInOrder;

// The places the trace of network play gave the player's avatar, in the order logged.
std::vector<Vector3> AvatarPlaces(const std::string& log, int player)
{
    std::vector<Vector3> places;
    const std::string mark = "Avatar of player " + std::to_string(player) + " at ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    {
        int x = 0, y = 0, z = 0;
        if (std::sscanf(log.c_str() + at + mark.size(), "%d %d %d", &x, &y, &z) == 3)
            places.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    }
    return places;
}

// The avatar's place each "GetCam" console line logged, in order.
std::vector<Vector3> LoggedCameraPlaces(const std::string& log)
{
    std::vector<Vector3> places;
    const std::string mark = "position is <";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (std::sscanf(log.c_str() + at + mark.size(), "%f, %f, %f", &x, &y, &z) == 3)
            places.emplace_back(x, y, z);
    }
    return places;
}

using gametest::TracedThing;
using gametest::TracedThings;

// The mean difference of the colour channels of two screen dumps over their top `rows` rows; -1 when one
// cannot be read or their sizes differ.
double MeanDifferenceAbove(const std::filesystem::path& a, const std::filesystem::path& b, int rows)
{
    gametest::ScreenPicture first, second;
    if (!gametest::ReadScreenDump(a, first) || !gametest::ReadScreenDump(b, second) ||
        first.width != second.width || first.height != second.height || first.height < rows)
        return -1.0;
    const size_t count = static_cast<size_t>(rows) * first.width * 3;
    double sum = 0.0;
    for (size_t k = 0; k < count; ++k)
        sum += std::abs(static_cast<int>(first.bytes[k]) - static_cast<int>(second.bytes[k]));
    return count ? sum / static_cast<double>(count) : -1.0;
}

// Pixels of the interface's text colour (as the 16-bit screen keeps it) in the top left quarter of a
// screen dump.
int TextPixelsTopLeft(const std::filesystem::path& dump)
{
    gametest::ScreenPicture picture;
    if (!gametest::ReadScreenDump(dump, picture))
        return -1;
    int count = 0;
    for (int y = 0; y < picture.height / 2; ++y)
        for (int x = 0; x < picture.width / 2; ++x)
        {
            const uint8_t* rgb = &picture.bytes[(static_cast<size_t>(y) * picture.width + x) * 3];
            count += rgb[0] <= 8 && rgb[1] >= 200 && rgb[1] <= 215 && rgb[2] >= 240 ? 1 : 0;
        }
    return count;
}

using gametest::Machine;

class NetworkRun : public gametest::LoopbackPlay
{
};

// Play lasts a set time on each side (QUORRIN_PLAY_CONSOLE): the host puts a house for player 1 where
// its mouse points after a second; the joiner's avatar jumps elsewhere after a second and the joiner
// quits after 12 seconds, the host after 30.
TEST_F(NetworkRun, BothMachinesPlayOneGameAndTheHostGoesOnWhenTheJoinerLeaves)
{
    Machine host("host");
    Machine joiner("joiner");
    platform::WindowMessage move;
    move.mType = platform::WindowMessageType::MouseMove;
    move.mX = 283;
    move.mY = 233;
    std::string hostJournal = "QuorrinJournal 1\n";
    for (uint32_t frame = 5; frame < 3000; frame += 100)
        hostJournal += platform::EventJournal::FormatLine(frame, move, false);
    const auto hostJournalPath = host.Dir().Write("host.journal", hostJournal);
    // Play is compared by the logs: a frame in four is drawn.
    host.Start(5000, HostArguments(),
               "QUORRIN_DRAW_EVERY=4 QUORRIN_LOBBY_START=2 QUORRIN_NET_TRACE=1 "
               "QUORRIN_PLAY_CONSOLE='1:Spawn StoneHouse 1;30:quit' QUORRIN_JOURNAL=replay:'" +
                   hostJournalPath.string() + "'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(5000, JoinArguments(),
                 "QUORRIN_DRAW_EVERY=4 QUORRIN_NET_TRACE=1 QUORRIN_PLAY_CONSOLE='1:Teleport 2500 1500;12:quit'");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 1 -> 25", "SNI:: We have connected to server", "Game state 25 -> 32",
                                         "Game state 32 -> 23", "(StoneHouse) of player 1 made as the host said",
                                         "Console line after 12 s of play: quit"}))
        << joined;
    const std::string hosted = host.Log();
    EXPECT_TRUE(ContainsInOrder(hosted, {"Game state 36 -> 22", "The lobby starts the game: 2 players are ready",
                                         "Game state 22 -> 23", "Console line after 1 s of play: Spawn StoneHouse 1",
                                         "SNI::UserDisconnected 1", "PlayerDropped",
                                         "Console line after 30 s of play: quit"}))
        << hosted;
    EXPECT_EQ(hosted.find("The console line did nothing"), std::string::npos) << hosted;
    EXPECT_EQ(joined.find("The console line did nothing"), std::string::npos) << joined;
    // Neither side refused anything of the other.
    EXPECT_EQ(hosted.find("refused"), std::string::npos) << hosted;
    EXPECT_EQ(joined.find("refused"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("Error screen"), std::string::npos) << joined;

    // The joiner's avatar (player 2) moved on the host's screen to where the joiner had it.
    const std::vector<Vector3> own = AvatarPlaces(joined.substr(0, joined.find("of play: quit")), 2);
    const std::vector<Vector3> seen = AvatarPlaces(hosted.substr(0, hosted.find("SNI::UserDisconnected")), 2);
    ASSERT_GE(own.size(), 2u) << joined;
    ASSERT_GE(seen.size(), 2u) << hosted;
    EXPECT_GT((seen.back() - seen.front()).Length(), 300.0f) << hosted;
    EXPECT_LT((seen.back() - own.back()).Length(), 150.0f) << hosted << joined;
    // The avatars of the slots nobody took are not in the joiner's world once play runs.
    for (int empty : {3, 4})
        EXPECT_TRUE(AvatarPlaces(joined, empty).empty()) << empty << "\n" << joined;
}

// Both machines put their own avatar at one place, low over the hills, from the same saved camera: each
// lifts it to its least height over the ground, and the joiner sees the ground the host sees from there.
TEST_F(NetworkRun, TheJoinersAvatarFliesOverTheSameGroundAsTheHosts)
{
    Machine host("host");
    Machine joiner("joiner");
    tools::SavedCamera camera;
    camera.position[0] = 3248.0f;
    camera.position[1] = 847.0f;
    camera.position[2] = 0.0f;
    const float orientation[4] = {-0.277816f, 0.115075f, 0.88112f, 0.364972f};
    std::copy(orientation, orientation + 4, camera.orientation);
    for (const Machine* machine : {&host, &joiner})
        machine->Dir().Write("DBGcam.poo", tools::SavedCameraBytes(camera));
    // The ground's height under the eye comes from the ground drawn around it, so each loads the camera
    // again once a frame was drawn from there: the two lifts then agree whatever each saw before.
    // Each takes its picture while the other's avatar is away, as one standing at the eye fills the view:
    // the joiner's goes away from 3 s to 7 s, the host's from 5 s on (by game time on each side).
    host.Start(5000, HostArguments(),
               "QUORRIN_LOBBY_START=2 QUORRIN_PLAY_CONSOLE='1:LoadCam;2:LoadCam;2:GetCam;4:dump=net_ground;"
               "5:Teleport 2500 1500;14:quit'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(5000, JoinArguments(),
                 "QUORRIN_PLAY_CONSOLE='1:LoadCam;2:LoadCam;2:GetCam;3:Teleport 2500 1500;7:LoadCam;"
                 "9:dump=net_ground;10:quit'");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::vector<Vector3> hostPlaces = LoggedCameraPlaces(host.Log());
    const std::vector<Vector3> joinerPlaces = LoggedCameraPlaces(joiner.Log());
    ASSERT_EQ(hostPlaces.size(), 1u) << host.Log();
    ASSERT_EQ(joinerPlaces.size(), 1u) << joiner.Log();
    // The hills there stand well above the level of the map's lowest ground.
    EXPECT_GT(hostPlaces[0].z, 50.0f) << host.Log();
    EXPECT_LT((joinerPlaces[0] - hostPlaces[0]).Length(), 0.5f) << host.Log() << joiner.Log();
    // From one place both draw the same far ground.
    const double difference =
        MeanDifferenceAbove(host.Dir().Path() / "net_ground.bmp", joiner.Dir().Path() / "net_ground.bmp", 80);
    EXPECT_GE(difference, 0.0) << host.Log() << joiner.Log();
    EXPECT_LT(difference, 12.0);
}

// Steps of QUORRIN_STATE_STEPS that leave the main menu through its last entry and confirm.
const std::string kQuitFromMainMenu = "3+10:208;3+2:208;3+2:208;3+2:208;3+2:28;17+2:28";

// A scenario with a script: the joiner reads what it needs of it (the host sends the things) and,
// loaded, waits for the host with the players page: both players in their army colours, the rules.
// Escape leaves the wait for the main menu (the host sees the player go); the host leaves its lobby later.
TEST_F(NetworkRun, AJoinerOfAScriptedScenarioWaitsForTheHostWithThePlayersPage)
{
    Machine host("host");
    Machine joiner("joiner");
    std::vector<std::string> hostArguments = HostArguments();
    hostArguments[0] = "kst=hollowmere.kst";
    host.Start(3000, hostArguments, "QUORRIN_STATE_STEPS='22+1200:1;" + kQuitFromMainMenu + "'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(3000, JoinArguments(),
                 "QUORRIN_STATE_STEPS='32+60:dump=net_join_wait;32+1:1;" + kQuitFromMainMenu + "'");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(
        joined, {"Game state 25 -> 32", "State step: the picture of state 32 as net_join_wait",
                 "Game state 32 -> 3", "Game state 17 -> 5"}))
        << joined;
    EXPECT_EQ(joined.find("Error"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("Frame limit"), std::string::npos) << joined;
    EXPECT_EQ(gametest::CompareWithGolden(joiner.Dir().Path() / "net_join_wait.bmp", "net_join_wait"), "");
    EXPECT_TRUE(ContainsInOrder(
        host.Log(), {"Game state 36 -> 22", "PlayerDropped", "Game state 22 -> 3", "Game state 17 -> 5"}))
        << host.Log();
}

// Nobody listens at the address: the join ends on the error screen, which says why.
TEST_F(NetworkRun, AJoinWithNoHostEndsOnTheErrorScreenWithItsText)
{
    Machine joiner("joiner");
    joiner.Start(200, JoinArguments());
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 1 -> 25", "Game state 25 -> 35",
                                         "Error screen: Could not join the network game.",
                                         "SNI:: We have failed to connect to server"}))
        << joined;
}

// The scenario's victory condition (last hive) holds in a network game: when the only other player
// leaves, the host has won and sees its end screens. Before it leaves (through its game menu) the
// joiner shows the players page with F9; without it the corner holds none of the page's text.
TEST_F(NetworkRun, TheHostOfALastHiveGameWinsWhenItsOnlyOpponentLeaves)
{
    Machine host("host");
    Machine joiner("joiner");
    std::vector<std::string> hostArguments = HostArguments();
    hostArguments.erase(std::find(hostArguments.begin(), hostArguments.end(), "vc=2"));
    host.Start(3000, hostArguments,
               "QUORRIN_LOBBY_START=2 QUORRIN_STATE_STEPS='37+20:1;33+40:1;" + kQuitFromMainMenu + "'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(3000, JoinArguments(),
                 "QUORRIN_STATE_STEPS='23+30:dump=net_play;23+1:67;23+10:dump=net_players_page;23+1:1;"
                 "16+4:28;40+4:28;" +
                     kQuitFromMainMenu + "'");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    EXPECT_EQ(TextPixelsTopLeft(joiner.Dir().Path() / "net_play.bmp"), 0);
    EXPECT_GT(TextPixelsTopLeft(joiner.Dir().Path() / "net_players_page.bmp"), 200);
    EXPECT_TRUE(
        ContainsInOrder(joiner.Log(), {"Game state 32 -> 23", "Game state 23 -> 16", "Game state 16 -> 40",
                                       "Game state 40 -> 3", "Game state 17 -> 5"}))
        << joiner.Log();

    const std::string hosted = host.Log();
    EXPECT_TRUE(
        ContainsInOrder(hosted, {"Game state 22 -> 23", "PlayerDropped", "The game is won by player 1",
                                 "Game state 23 -> 37", "-> 33", "Game state 33 -> 3", "Game state 17 -> 5"}))
        << hosted;
    EXPECT_EQ(hosted.find("Frame limit"), std::string::npos) << hosted;
}

// The joiner finds the hosted game through its menus (multiplayer, join, find games) and joins it.
TEST_F(NetworkRun, AGameFoundInTheMenusIsJoined)
{
    Machine host("host");
    Machine joiner("joiner");
    std::string journal = "QuorrinJournal 1\n";
    const auto key = [&journal](uint32_t frame, uint32_t code)
    { journal += gametest::KeyPressLines(frame, code); };
    constexpr uint32_t kEnter = 28, kDown = 208;
    key(20, kDown);
    key(22, kEnter);  // multiplayer
    key(30, kDown);
    key(32, kEnter);  // join a game
    key(40, kEnter);  // find games
    key(120, kEnter);  // the first game found
    const auto journalPath = joiner.Dir().Write("find.journal", journal);
    joiner.Dir().Write("Quorrin.ini", "[Quorrin]\nPlayerName=Ann\nConnectPort=" + std::to_string(mConnectPort) +
                                          "\nAnnouncePort=" + std::to_string(mAnnouncePort) + "\n");
    host.Start(5000, HostArguments(), "QUORRIN_LOBBY_START=2 QUORRIN_PLAY_CONSOLE='8:quit'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(5000, {"window"},
                 "QUORRIN_PLAY_CONSOLE='2:quit' QUORRIN_JOURNAL=replay:'" + journalPath.string() + "'");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 3 -> 8", "Game state 8 -> 19", "Game state 19 -> 20",
                                         "Game state 20 -> 25", "SNI:: We have connected to server",
                                         "Game state 32 -> 23", "Console line after 2 s of play: quit"}))
        << joined;
    EXPECT_NE(host.Log().find("The lobby starts the game: 2 players are ready"), std::string::npos) << host.Log();
}

TEST_F(NetworkRun, AVanishingHostSendsTheJoinerToTheErrorScreenAndBack)
{
    Machine host("host");
    Machine joiner("joiner");
    // Clicks in a corner, where no menu entry lies: on the error screen one of them is the way back.
    std::string journal = "QuorrinJournal 1\n";
    for (uint32_t frame = 50; frame < 900; frame += 10)
    {
        for (platform::WindowMessageType type :
             {platform::WindowMessageType::LeftDown, platform::WindowMessageType::LeftUp})
        {
            platform::WindowMessage click;
            click.mType = type;
            click.mX = 2;
            click.mY = 2;
            journal += platform::EventJournal::FormatLine(frame, click, false);
        }
    }
    const auto journalPath = joiner.Dir().Write("back.journal", journal);
    host.Start(5000, HostArguments(), "QUORRIN_LOBBY_START=2 QUORRIN_PLAY_CONSOLE='3:quit'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    // Back in the main menu it quits: the menu's world is slow to draw under the sanitizers.
    joiner.Start(900, JoinArguments(),
                 "QUORRIN_STATE_STEPS='" + kQuitFromMainMenu + "' QUORRIN_JOURNAL=replay:'" +
                     journalPath.string() + "'");
    EXPECT_EQ(host.Wait(), 0) << host.Errors();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 32 -> 23", "SNI:: We have disconnected to server",
                                         "Game state 23 -> 35",
                                         "Error screen: The connection to the host was lost.",
                                         "Game state 35 -> 3", "Game state 17 -> 5"}))
        << joined;
}

// The host opens its game menu in play, looks at the options and comes back, then ends the game for
// both: the joiner is told (its end screen), and the host waits for its answer before its main menu.
TEST_F(NetworkRun, TheHostEndsTheGameForBothFromItsGameMenu)
{
    Machine host("host");
    Machine joiner("joiner");
    const std::string hostSteps = "23+40:1;16+8:dump=net_game_menu;16+2:208;16+2:28;9+4:1;16+4:28;"
                                  "41+8:dump=net_end_confirm;41+2:28;" +
                                  kQuitFromMainMenu;
    // Each player's name, as the multiplayer options page stores it, shows on the end screen.
    host.Dir().Write("Quorrin.ini", "[Quorrin]\nPlayerName=Ada\n");
    joiner.Dir().Write("Quorrin.ini", "[Quorrin]\nPlayerName=Bo\n");
    host.Start(3000, HostArguments(), "QUORRIN_LOBBY_START=2 QUORRIN_STATE_STEPS='" + hostSteps + "'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    // The end screen shows a row more every 200 ms; 30 frames of at least 16 ms show both.
    joiner.Start(3000, JoinArguments(),
                 "QUORRIN_STATE_STEPS='33+30:dump=net_end_screen;33+40:1;" + kQuitFromMainMenu + "'");
    EXPECT_EQ(host.Wait(), 0) << host.Errors();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();

    const std::string hosted = host.Log();
    EXPECT_TRUE(ContainsInOrder(hosted, {"Game state 22 -> 23", "Game state 23 -> 16", "Game state 16 -> 9",
                                         "Game state 9 -> 16", "Game state 16 -> 41",
                                         "The host ends the network game", "Game state 41 -> 44",
                                         "Game state 44 -> 3", "Game state 17 -> 5"}))
        << hosted;
    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 32 -> 23", "-> 33", "Game state 33 -> 3", "Game state 17 -> 5"}))
        << joined;
    EXPECT_EQ(joined.find("Error screen"), std::string::npos) << joined;
    EXPECT_EQ(hosted.find("Frame limit"), std::string::npos) << hosted;

    for (const char* page : {"net_game_menu", "net_end_confirm"})
        EXPECT_EQ(gametest::CompareWithGolden(host.Dir().Path() / (std::string(page) + ".bmp"), page), "");
    EXPECT_EQ(gametest::CompareWithGolden(joiner.Dir().Path() / "net_end_screen.bmp", "net_end_screen"), "");
}

// The joiner leaves through its game menu (its own confirmation, then its main menu); the host, left
// alone, quits through its game menu at once, with nobody to wait for.
TEST_F(NetworkRun, AJoinerLeavesFromItsGameMenuAndTheHostQuitsAlone)
{
    Machine host("host");
    Machine joiner("joiner");
    host.Start(3000, HostArguments(),
               "QUORRIN_LOBBY_START=2 QUORRIN_STATE_STEPS='23+200:1;16+4:208;16+2:208;16+2:28;41+4:28'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(3000, JoinArguments(),
                 "QUORRIN_STATE_STEPS='23+40:1;16+4:28;40+4:28;" + kQuitFromMainMenu +
                     "'");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 32 -> 23", "Game state 23 -> 16", "Game state 16 -> 40",
                                         "Game state 40 -> 3", "Game state 17 -> 5"}))
        << joined;
    const std::string hosted = host.Log();
    EXPECT_TRUE(ContainsInOrder(hosted, {"Game state 22 -> 23", "PlayerDropped", "Game state 23 -> 16",
                                         "Game state 16 -> 41", "Game state 41 -> 44", "Game state 44 -> 5"}))
        << hosted;
    EXPECT_EQ(hosted.find("Frame limit"), std::string::npos) << hosted;
    EXPECT_EQ(joined.find("Frame limit"), std::string::npos) << joined;
}
// Three machines fight the skirmish with no input until its time limit of one minute ends it. Every
// machine sees the same creatures and buildings at the same second of play: in the same places, and
// each thing whose hit points stand still on the host around that second with the host's hit points (a
// grown hive, a finished tower). Nobody refuses anything of another machine. The time ran out for all
// alike: each machine ends on the defeat pause and then the same statistics page.
TEST_F(NetworkRun, ThreeMachinesFightTheSkirmishUntilItsTimeLimitAndSeeItAlike)
{
    Machine host("host");
    Machine joiners[2] = {Machine("first"), Machine("second")};
    std::vector<std::string> hostArguments = HostArguments();
    hostArguments[0] = "kst=hollowmere.kst";
    hostArguments[3] = "timelimit=1";
    // A click shows the page's final values at once. Play is compared by the trace, not by its pictures: a
    // frame in four is drawn.
    const std::string steps =
        "QUORRIN_DRAW_EVERY=4 QUORRIN_STATE_STEPS='38+10:1;34+5:left=320,200;34+10:dump=net_end_stats;34+2:1;" +
        kQuitFromMainMenu + "'";
    host.Start(9000, hostArguments, "QUORRIN_LOBBY_START=3 QUORRIN_NET_TRACE=1 " + steps);
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    for (Machine& joiner : joiners)
        joiner.Start(9000, JoinArguments(), "QUORRIN_NET_TRACE=1 " + steps);
    for (Machine& joiner : joiners)
        EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::string hosted = host.Log();
    EXPECT_TRUE(ContainsInOrder(hosted, {"The lobby starts the game: 3 players are ready",
                                         "Game state 22 -> 23", "The game is won by player 0"}))
        << hosted;
    for (const Machine* machine : {&host, &joiners[0], &joiners[1]})
    {
        const std::string log = machine->Log();
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        EXPECT_EQ(log.find("Frame limit"), std::string::npos) << log;
        EXPECT_TRUE(ContainsInOrder(
            log, {"Game state 23 -> 38", "Game state 38 -> 34", "Game state 34 -> 3", "Game state 17 -> 5"}))
            << log;
    }
    // The page counts the battle, whose course follows the real clock: the machines agree, whatever it shows.
    for (const Machine& joiner : joiners)
    {
        const double difference = MeanDifferenceAbove(host.Dir().Path() / "net_end_stats.bmp",
                                                      joiner.Dir().Path() / "net_end_stats.bmp", 480);
        EXPECT_GE(difference, 0.0);
        EXPECT_LT(difference, 1.0);
    }

    for (int second : {20, 40})
    {
        const std::map<int, TracedThing> seen = TracedThings(hosted, second);
        const std::map<int, TracedThing> earlier = TracedThings(hosted, second - 5);
        const std::map<int, TracedThing> later = TracedThings(hosted, second + 5);
        ASSERT_GT(seen.size(), 30u) << second << "\n" << hosted;
        for (const Machine& joiner : joiners)
        {
            const std::string joined = joiner.Log();
            const std::map<int, TracedThing> there = TracedThings(joined, second);
            for (const auto& [id, thing] : seen)
            {
                const auto found = there.find(id);
                ASSERT_NE(found, there.end()) << thing.name << " " << id << " at " << second << " s\n"
                                              << joined;
                EXPECT_EQ(found->second.player, thing.player) << thing.name << " " << id;
                // Each side logs at its own first frame past the second and movement crosses the network
                // after that: on a loaded machine that is up to a second of walking. Out of step is far more.
                EXPECT_LT((found->second.at - thing.at).Length(), 250.0f)
                    << thing.name << " " << id << " at " << second << " s";
                // Hit points are compared where the host's stood still for five seconds either side: a
                // joiner a little behind still shows the value from before a change just before the second.
                const auto before = earlier.find(id);
                const auto after = later.find(id);
                if (before != earlier.end() && after != later.end() && before->second.hitPoints == thing.hitPoints &&
                    after->second.hitPoints == thing.hitPoints)
                {
                    EXPECT_EQ(found->second.hitPoints, thing.hitPoints)
                        << thing.name << " " << id << " at " << second << " s";
                }
            }
        }
    }
}
}  // namespace
