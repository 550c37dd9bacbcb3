/*
 * Exercises the free functions through which a game creates, updates, saves and destroys its local
 * server. The fixture sets four armies in the shared test context, and a test then either works
 * with no server at all or hands a world and a script to CreateLocalServer, which fills the global
 * gServer. The later calls are given no server and depend on that shared state, so the fixture
 * destroys the server after each test and a guard puts the settings back.
 */
#include <gtest/gtest.h>

#include "tests/support/NetTestSupport.h"

#include <sstream>
#include <string>

#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "tests/support/TempDir.h"

namespace
{
using namespace servertest;
using tools::ScriptFunctionSpec;
using tools::ScriptOp;

class ServerFacadeTest : public ::testing::Test
{
protected:
    ServerFacadeTest()
    {
        // The member mGuard is built before this body runs, so it has already saved the old
        // settings when they are changed here.
        testsupport::TestServerContext().mSetup.mArmies = 4;
        testsupport::TestServerContext().mNoAvatar = 1;
    }
    // The body runs before the members are destroyed, so the server goes while mWorld, whose
    // address it was given, still exists.
    ~ServerFacadeTest() override { DestroyServer(); }

    // A script whose periodic handler counts in global 0.
    static ScenarioScript* CountingScript()
    {
        // The handler pushes global 0, adds 1 and stores the sum back, so the global tells how
        // often the periodic event has fired.
        tools::ScriptSectionSpec section;
        section.globalTypes = {ScriptValue::kInt};
        section.groups = {{ScriptFunctionSpec{kScriptEventPeriodic,
                                              {},
                                              {ScriptOp(kOpPushGlobal, 0), ScriptOp(kOpPushInt, 1),
                                               ScriptOp(kOpAdd), ScriptOp(kOpStoreGlobal, 0)}}}};
        return MakeScript(section);
    }

    GameSettingsGuard mGuard;
    World mWorld;
};

// Every failure deletes the script it was given: the leak check of the sanitizer build sees it.
TEST_F(ServerFacadeTest, AFailedCreateTakesTheScriptAndLeavesNoServer)
{
    // Keeps its port occupied for the whole loop. It matters to the last case alone, the one that
    // hosts; there the world and the script are both present, so the port is what makes the create
    // fail.
    nettest::RawListener taken;
    struct Case
    {
        const char* name;
        bool withWorld;
        bool withScript;
        bool host;
    };
    for (const Case& c : {Case{"no world", false, true, false}, Case{"no script", true, false, false},
                          Case{"hosting on a port another program listens on", true, true, true}})
    {
        EXPECT_FALSE(CreateLocalServer(c.withWorld ? &mWorld : nullptr,
                                       c.withScript ? CountingScript() : nullptr, c.host, "Ann", "Game",
                                       taken.Port(), 0))
            << c.name;
        EXPECT_EQ(gServer, nullptr) << c.name;
        EXPECT_FALSE(IsNetworkGame()) << c.name;
    }
}

TEST_F(ServerFacadeTest, ALocalServerDecidesWithTheLocalPlayerAsPlayerOne)
{
    ASSERT_TRUE(CreateLocalServer(&mWorld, CountingScript(), false, "Ann", "Game", 2346, 2347));
    EXPECT_TRUE(IsServer());
    EXPECT_NE(GetDecidingServer(), nullptr);
    EXPECT_EQ(GetLocalPlayerIndex(), 1);
    EXPECT_STREQ(GetPlayerName(1), "Ann");
    EXPECT_EQ(GetActivePlayerCount(), 4);
    EXPECT_EQ(GetGameOutcome(), 0u);

    // A second create replaces the first.
    ASSERT_TRUE(CreateLocalServer(&mWorld, CountingScript(), false, "Bo", "Game", 2346, 2347));
    EXPECT_NE(gServer, nullptr);
    EXPECT_STREQ(GetPlayerName(1), "Bo");

    // With no server left IsServer still answers true, but no local player remains, so the index
    // falls from 1 to 0.
    DestroyServer();
    EXPECT_EQ(gServer, nullptr);
    EXPECT_TRUE(IsServer());
    EXPECT_EQ(GetLocalPlayerIndex(), 0);
}

TEST_F(ServerFacadeTest, UpdateServerRunsTheScriptAndTheWorld)
{
    GameThing* doomed = AddThing(mWorld, 9, 2);
    ASSERT_TRUE(CreateLocalServer(&mWorld, CountingScript(), false, "Ann", "Game", 2346, 2347));
    ScenarioScript* script = GetDecidingServer()->GetScript();
    mWorld.RemoveThing(doomed);
    // Ten steps of half a second make five seconds, in which the periodic handler runs exactly
    // once.
    for (int i = 0; i < 10; ++i)
        UpdateServer(0.5f);
    EXPECT_EQ(script->GetGlobal(0).intValue, 1);
    EXPECT_EQ(mWorld.FindThing(9), nullptr);

    testsupport::TestServerContext().mPaused = true;
    for (int i = 0; i < 10; ++i)
        UpdateServer(0.5f);
    // Has to be cleared by hand: GameSettingsGuard restores the setup, the avatar flag and the
    // result text, but not mPaused, which would carry over into later tests.
    testsupport::TestServerContext().mPaused = false;
    EXPECT_EQ(script->GetGlobal(0).intValue, 1);
}

TEST_F(ServerFacadeTest, SavedGamePartsNeedTheDecidingServer)
{
    // Shared by both refused writes, so its being empty at the end shows that a refusal leaves no
    // partial output.
    std::ostringstream none;
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(SaveScriptingState(none));
        EXPECT_TRUE(log.Contains("WARNING: SaveScriptingState called on client"));
    }
    EXPECT_FALSE(WritePlayerTables(none));
    std::istringstream empty;
    EXPECT_FALSE(ReadPlayerTables(empty));
    EXPECT_TRUE(none.str().empty());

    ASSERT_TRUE(CreateLocalServer(&mWorld, CountingScript(), false, "Ann", "Game", 2346, 2347));
    // A value of its own makes the saved state differ from that of a script that has just been
    // read.
    GetDecidingServer()->GetScript()->GetGlobal(0).SetInt(5);
    std::ostringstream state;
    ASSERT_TRUE(SaveScriptingState(state));
    std::ostringstream expected;
    ASSERT_TRUE(GetDecidingServer()->GetScript()->SaveState(expected));
    EXPECT_EQ(state.str(), expected.str());

    std::ostringstream tables;
    ASSERT_TRUE(WritePlayerTables(tables));
    // Eight entries of 32 bytes plus the setup bytes, although only four armies are set up: the
    // size does not follow the number of armies.
    EXPECT_EQ(tables.str().size(), 8u * (8 * 4 + GServer::kSetupBytes));
}

TEST_F(ServerFacadeTest, PlayerRequestsWithoutAServerDoNothing)
{
    // The value must survive the call, since without a server the output is left unwritten; the
    // two null outputs are accepted as well.
    float a = 3.0f;
    GetPlayerAnima(1, &a, nullptr, nullptr);
    EXPECT_EQ(a, 3.0f);
    EXPECT_FALSE(SetPlayerAnimaValues(1, 0, 0, 0));
    {
        testsupport::LogCapture log;
        IncreasePlayerAnima(1, 5.0f, 0);
        EXPECT_TRUE(log.Contains("WARNING: IncreasePlayerAnima called on client"));
    }
    SetPlayerAlliance(1, 2, 0);
    EliminatePlayer(1);
    RemoveObject(0, 5);
    EXPECT_EQ(GetLocalSpectre(), nullptr);
    EXPECT_FALSE(ArePlayersAllied(1, 1, 1));
    EXPECT_TRUE(AreAllPlayersReady(nullptr, nullptr));
    EXPECT_EQ(GetScriptObjectives(nullptr), nullptr);
}

TEST_F(ServerFacadeTest, AnimaRequestsReachTheDecidingServer)
{
    AddSpectre(mWorld, 10, 1, {100, 100, 100});
    ASSERT_TRUE(CreateLocalServer(&mWorld, CountingScript(), false, "Ann", "Game", 2346, 2347));
    EXPECT_NE(GetLocalSpectre(), nullptr);
    // Adds 40 to the second amount. Setting 15 then takes that much away and leaves 25, and asking
    // for 30 is refused because only 25 remain, which leaves the 25 untouched.
    IncreasePlayerAnima(1, 40.0f, 1);
    EXPECT_TRUE(SetPlayerAnimaValues(1, 0.0f, 15.0f, 0.0f));
    EXPECT_FALSE(SetPlayerAnimaValues(1, 0.0f, 30.0f, 0.0f));
    float amounts[3] = {};
    GetPlayerAnima(1, &amounts[0], &amounts[1], &amounts[2]);
    EXPECT_EQ(amounts[1], 25.0f);
}
}  // namespace
