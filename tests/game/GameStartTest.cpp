// The game start over the demo content: the default scenario read into a live world with its
// server, the first frame of play, saving and resuming, and the start's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/GameSetupBlock.h"
#include "app/SaveSlots.h"
#include "core/Console.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "server/NetGlue.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "terrain/PathFinding.h"
#include "terrain/QuadrantFile.h"
#include "terrain/Terrain.h"
#include "tests/game/GameInFolder.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"
#include "things/ThingClasses.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/World.h"
#include "world/WorldConsoleCommands.h"

namespace
{
using GameStart = gametest::GameInFolder;

TEST_F(GameStart, TheDefaultScenarioStartsWithItsServerAndTheFirstFrameTakesTheAvatar)
{
    testsupport::LogCapture log;
    Game& game = TheGame();
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    ASSERT_NE(game.mWorld, nullptr);
    ASSERT_NE(game.mTerrain, nullptr);
    EXPECT_NE(gServer, nullptr);
    EXPECT_TRUE(IsServer());
    EXPECT_EQ(game.mSpectre, nullptr) << "the avatar is taken at the first frame";

    game.BeginPlay();
    ASSERT_NE(game.mSpectre, nullptr);
    EXPECT_EQ(game.mSpectre, GetLocalSpectre());
    EXPECT_EQ(game.mSpectre->GetPlayerId(), 1);
    EXPECT_EQ(game.GetElapsedMs(), 0u);
    EXPECT_NE(log.Text().find("STARTING GAME"), std::string::npos);
    EXPECT_EQ(log.Text().find("cannot find"), std::string::npos)
        << "the cursor and the effects find their bitmaps";

    game.EndGame();
    EXPECT_FALSE(game.IsGameLoaded());
    EXPECT_EQ(gServer, nullptr);
    EXPECT_EQ(game.mWorld, nullptr);
    EXPECT_EQ(game.mTerrain, nullptr);
    EXPECT_EQ(game.mSpectre, nullptr);
}

TEST_F(GameStart, AnAvatarThatLeavesTheWorldIsLetGoBeforeTheFrameIsDrawn)
{
    Game& game = TheGame();
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    game.mStateMachine->SetState(PlaySingle, false);
    game.Tick();
    ASSERT_NE(game.mSpectre, nullptr);

    // Removed in the server's step, deleted by the world's: the frame drawn after it has no avatar.
    RemoveObject(1, static_cast<uint32_t>(game.mSpectre->GetId()));
    game.Tick();
    EXPECT_EQ(game.mSpectre, nullptr);
    game.Tick();
    EXPECT_EQ(game.mSpectre, nullptr);
    game.EndGame();
}

TEST_F(GameStart, TheSkirmishsScriptSetsItsArmiesGoingAndGrowsTheirHives)
{
    Game& game = TheGame();
    std::snprintf(game.mSetup.mScenario, sizeof(game.mSetup.mScenario), "%s", "hollowmere.kst");
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    RealServer* server = GetDecidingServer();
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->GetScript(), nullptr);
    std::vector<int32_t> firstHives;
    for (int32_t player = 1; player <= 4; ++player)
    {
        GameThing* hive = GetPlayerHive(player);
        ASSERT_NE(hive, nullptr) << player;
        EXPECT_EQ(hive->mName, "HiveBld1");
        firstHives.push_back(hive->GetId());
    }
    game.BeginPlay();
    uint8_t changed = 0;
    EXPECT_EQ(server->GetScript()->GetObjectives(changed).size(), 1u) << "the start handler ran";

    // The start grows every hive before the first wave; the new stages report their ids.
    for (int32_t player = 1; player <= 4; ++player)
    {
        GameThing* hive = GetPlayerHive(player);
        ASSERT_NE(hive, nullptr) << player;
        EXPECT_EQ(hive->mName, "HiveBld2") << player;
        EXPECT_EQ(server->GetScript()->GetGlobal(player).intValue, hive->GetId()) << player;
        EXPECT_EQ(game.mWorld->FindThing(firstHives[static_cast<size_t>(player - 1)]), nullptr);
    }
    // The first wave after 20 s of script time.
    for (int frame = 0; frame < 210; ++frame)
        UpdateServer(0.1f);
    EXPECT_EQ(server->GetScript()->GetGlobal(5).intValue, 1) << "one wave so far";
    EXPECT_EQ(GetGameOutcome(), 0u) << "every hive stands: nobody has won";
    game.EndGame();
}

TEST_F(GameStart, StartingAnimaIsAddedByLevelExceptInACampaign)
{
    Game& game = TheGame();
    struct Case
    {
        int32_t level;
        uint8_t campaign;
        float added[3];
    } cases[] = {
        {0, 0, {0, 0, 0}},   {1, 0, {1000, 500, 250}}, {2, 0, {500, 250, 0}},
        {3, 0, {250, 0, 0}}, {2, 1, {0, 0, 0}},
    };
    // Every player slot gets the amounts on top of what its scenario gives it.
    float base[GServer::kPlayerCount][3] = {};
    for (const Case& c : cases)
    {
        ResetGameSetup(game.mSetup);
        game.mSetup.mAnimaLevel = c.level;
        // A campaign mission is read from the campaign folder: the demo's lies beside the scenarios.
        game.mSetup.mbCampaign = c.campaign;
        if (c.campaign)
            std::snprintf(game.mSettings->CampaignPath, sizeof(game.mSettings->CampaignPath),
                          ".\\Scenarios\\");
        game.StartGame();
        ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
        for (int player = 0; player < GServer::kPlayerCount; ++player)
        {
            float anima[3] = {};
            float room[3] = {};
            GetPlayerAnima(player, &anima[0], &anima[1], &anima[2]);
            GetPlayerAnimaCapacity(player, &room[0], &room[1], &room[2]);
            if (c.level == 0)
                std::copy(anima, anima + 3, base[player]);
            // What the army cannot store is lost.
            for (int kind = 0; kind < 3; ++kind)
                EXPECT_FLOAT_EQ(anima[kind], std::min(base[player][kind] + c.added[kind], room[kind]))
                    << "level " << c.level << " player " << player << " kind " << kind;
        }
    }
    // The default scenario's armies store anima: the test sees the amounts arrive for more than one.
    int storing = 0;
    for (int player = 0; player < GServer::kPlayerCount; ++player)
    {
        float room[3] = {};
        GetPlayerAnimaCapacity(player, &room[0], &room[1], &room[2]);
        storing += room[0] > 0.0f ? 1 : 0;
    }
    EXPECT_GE(storing, 2);
}

TEST_F(GameStart, ASavedGameResumesWithItsTimeThingsAndRelations)
{
    Game& game = TheGame();
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded());
    game.BeginPlay();
    for (int frame = 0; frame < 30; ++frame)
    {
        platform::AdvanceFrame();
        UpdateServer(game.StepClock());
    }
    const uint32_t elapsed = game.GetElapsedMs();
    ASSERT_GT(elapsed, 0u);
    // What a save holds: the shared things (local effects such as halos and blood are not saved).
    const auto sharedThings = [&game]()
    {
        int count = 0;
        for (const GameThing* thing : game.mWorld->GetThingTable())
            count += thing->GetId() >= 0 ? 1 : 0;
        return count;
    };
    const int things = sharedThings();
    SetPlayerAlliance(1, 2, 0x13);
    game.mSaveSlots->SetSource(&game.GetRunningGameParts());
    ASSERT_TRUE(game.mSaveSlots->SaveGame(3, 1, String("Before the storm")));

    game.EndGame();
    game.mSetup.mbResume = 1;
    std::snprintf(game.mSetup.mSaveFile, sizeof(game.mSetup.mSaveFile), "%s",
                  game.mSaveSlots->GetSaveFileName(3, 1).c_str());
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    EXPECT_EQ(game.GetElapsedMs(), elapsed);
    EXPECT_EQ(sharedThings(), things);
    EXPECT_TRUE(TestPlayerRelation(1, 2, 0x10));
    EXPECT_FALSE(TestPlayerRelation(1, 2, 0x08));

    game.BeginPlay();
    EXPECT_EQ(game.GetElapsedMs(), elapsed) << "the clock keeps the saved game time";
    EXPECT_EQ(game.mSetup.mbResume, 0);
    EXPECT_NE(game.mSpectre, nullptr);
}

TEST_F(GameStart, FailuresEndTheGameOnTheErrorScreen)
{
    Game& game = TheGame();
    mDir.Write("save/Save00.sav", std::string("\x01\0\0\0short", 9));
    // A save whose scenario name lost its end: the set-up block names no scenario that could be read.
    GameSetup block;
    ResetGameSetup(block);
    std::string damaged = SerializeGameSetup(block);
    damaged.replace(0, 260, 260, '\xFF');
    mDir.Write("save/Save01.sav", std::string("\x01\0\0\0", 4) + damaged + std::string(4 + kPlayerTablesSize + 64, '\0'));
    struct Case
    {
        const char* what;
        const char* scenario;
        const char* saveFile;
        const char* text;
    } cases[] = {
        {"missing scenario", "Nowhere.kst", nullptr, "The scenario could not be read."},
        {"missing save", "Kestrune.kst", ".\\Save\\Save99.sav", "The saved game could not be read."},
        {"short save", "Kestrune.kst", ".\\Save\\Save00.sav", "The saved game could not be read."},
        // The scenario as the damaged block gave it: the save is at fault, not a scenario.
        {"damaged set-up block", "\xFF\xFF\xFF\xFF", ".\\Save\\Save01.sav", "The saved game could not be read."},
    };
    for (const Case& c : cases)
    {
        ResetGameSetup(game.mSetup);
        std::snprintf(game.mSetup.mScenario, sizeof(game.mSetup.mScenario), "%s", c.scenario);
        if (c.saveFile)
        {
            game.mSetup.mbResume = 1;
            std::snprintf(game.mSetup.mSaveFile, sizeof(game.mSetup.mSaveFile), "%s", c.saveFile);
        }
        game.mStateMachine->SetState(Loading, false);
        game.StartGame();
        EXPECT_FALSE(game.IsGameLoaded()) << c.what;
        EXPECT_EQ(gServer, nullptr) << c.what;
        EXPECT_EQ(game.mWorld, nullptr) << c.what;
        EXPECT_EQ(game.mStateMachine->GetState(), ErrorScreen) << c.what;
        EXPECT_STREQ(game.mErrorText.CStr(), c.text) << c.what;
    }
}
TEST_F(GameStart, AJoinThatCannotStartShowsTheErrorScreen)
{
    Game& game = TheGame();
    // A host address where nobody listens fails while connecting; a game that was never found at once.
    game.mSettings->ConnectPort = nettest::ClosedPort();
    const std::function<void()> joins[] = {
        [&] { game.ConnectToAddress("127.0.0.1"); },
        [&] { game.JoinTcpIpGame(0); },
    };
    for (const auto& join : joins)
    {
        game.mStateMachine->ClearHistory();
        game.mStateMachine->SetState(MainMenu, false);
        join();
        nettest::PumpUntil([&] { return game.mStateMachine->GetState() == ErrorScreen; }, [] { gnet::update(); });
        // The failed connection is taken down by the next frame's network update.
        gnet::update();
        EXPECT_FALSE(IsNetworkGame());
        EXPECT_EQ(game.mSetup.mGameType, kGameTypeNetwork);
        EXPECT_EQ(game.mSetup.mbHosts, 0);
        EXPECT_EQ(game.mStateMachine->GetState(), ErrorScreen);
        EXPECT_EQ(game.mStateMachine->GetHistoryEntry(game.mStateMachine->GetHistoryCount()), ClientLoading);
        EXPECT_STREQ(game.mErrorText.CStr(), "Could not join the network game.");
        // Leaving the error screen ends the game with its server.
        game.EndGame();
        EXPECT_EQ(gServer, nullptr);
    }
    EXPECT_TRUE(game.mSetup.mHostAddress == "127.0.0.1");
}
}  // namespace

// The demo map's obstacle sets come with its quadrant file: paths go round the lake, the lake is not
// walkable, the console shows the outlines, and server frames resolve collisions.
TEST_F(GameStart, TheDemoMapsPathsGoRoundTheLake)
{
    Game& game = TheGame();
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    game.BeginPlay();
    QuadrantFile* file = GetCurrentQuadrantFile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->GetObstacles(0).HasRegions());
    ASSERT_TRUE(file->GetObstacles(1).HasRegions());
    const Vector2 lake(2252.8f, 1843.2f);
    EXPECT_FALSE(IsPointWalkable(lake, 1.0f, true));
    EXPECT_TRUE(IsPointWalkable(Vector2(600, 600), 20.0f, true));
    Polyline2 path;
    ASSERT_TRUE(FindPath(Vector2(lake.x, 1000), Vector2(lake.x, 2700), path, true));
    EXPECT_GE(path.GetPointCount(), 2) << "a bend round the lake";
    for (const Vector2& p : path.mPoints)
        EXPECT_TRUE(IsPointWalkable(p, 0.0f, true)) << p;
    InstallWorldConsoleCommands();
    EXPECT_TRUE(ExecuteConsoleCommand("ObstacleView"));
    EXPECT_GT(game.mTerrain->GetDebugLineCount(), 1);
    for (int frame = 0; frame < 5; ++frame)
        UpdateServer(0.033f);
    EXPECT_TRUE(game.mWorld->GetCollisionDetector()->IsBuilt());
    game.EndGame();
}
