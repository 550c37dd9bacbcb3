// The console commands that go through the game server, run against a started deciding server over a
// world of three creatures of player 2, with the interface's selection and on-screen messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"
#include "interface/ScreenMessageList.h"
#include "server/PlayerRecord.h"
#include "server/ServerConsoleCommands.h"
#include "server/ServerFacade.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/server/ServerFixtures.h"
#include "tests/support/TempDir.h"
#include "world/VObject.h"

namespace
{
using namespace servertest;

// A selectable thing of the given kind bits.
class Unit : public VObject
{
public:
    // The kind bits are added to those the base class already set. The placement flag is what lets
    // the interface select the unit.
    explicit Unit(uint32_t kind)
    {
        mKind |= kind;
        VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
    }
};

// The context and the three units are set up before the server starts, so a test finds them in
// player 2's object list without registering them. The local player is 1, so the units belong to
// someone else. Tests select units through the interface, run a command line, then look at the
// server, the units and the messages.
class ServerConsoleTest : public ::testing::Test
{
protected:
    ServerConsoleTest()
    {
        InitConsoleCommands();
        InstallServerConsoleCommands();
        InterfaceContext& game = interfacetest::TestInterface();
        game.mSetup.mArmies = 4;
        game.mNoAvatar = 1;
        game.mNetworkGame = 0;
        game.mWorld = &mWorld;
        mInterface.CreateMapGrid("demo.bmp", 4096);
        game.mInterface = &mInterface;

        mFirst = AddUnit(21, "Grunt");
        mSecond = AddUnit(22, "Grunt");
        mThird = AddUnit(23, "Grunt");
        // A googletest ASSERT can't be used in a constructor because it returns, so a failed start
        // is only recorded and the test body still runs.
        EXPECT_TRUE(CreateLocalServer(&mWorld, MakeScript(tools::ScriptSectionSpec{}), false, "Ann", "Game",
                                      2346, 2347));
    }
    ~ServerConsoleTest() override
    {
        // The server goes first, while the world it was started over still exists. What follows
        // resets globals that commands or tests change: without it a level base set by BioPower,
        // or an added string, would carry over into later tests.
        DestroyServer();
        InterfaceContext& game = interfacetest::TestInterface();
        game.mInterface = nullptr;
        game.mWorld = nullptr;
        game.mNetworkGame = 0;
        gLevelFactorBase = 1.1f;
        TheStringTable().Clear();
    }

    Unit* AddUnit(int32_t id, const char* name)
    {
        auto* unit = new Unit(ThingKind::Creature);
        unit->GameThing::s.mId = id;
        unit->GameThing::s.mPlayerId = 2;
        unit->mName = String(name);
        mWorld.AddThing(unit);
        return unit;
    }

    // The record is dereferenced unchecked, so the player must have one and the server must be
    // running.
    PlayerRecord& Record(int32_t player) { return *GetDecidingServer()->GetRecord(player); }

    // The on-screen lines so far.
    std::vector<std::string> Messages() const
    {
        // Reads the whole history and not just the visible lines, so a message counts however long
        // ago it came and no clock has to be set.
        std::vector<std::string> lines;
        uint32_t colour = 0;
        for (int i = 0; i < mInterface.GetMessages()->GetCount(); ++i)
            lines.emplace_back(mInterface.GetMessages()->Get(i, colour));
        return lines;
    }

    // Declared first, so it exists before the constructor body changes the setup and is destroyed
    // after the world and the interface.
    GameSettingsGuard mGuard;
    World mWorld;
    GameInterface mInterface;
    Unit* mFirst = nullptr;
    Unit* mSecond = nullptr;
    Unit* mThird = nullptr;
};

TEST_F(ServerConsoleTest, KillRemovesEverySelectedThing)
{
    ASSERT_EQ(GetPlayerObjectCount(2), 3);
    // Nothing selected: nothing to remove.
    EXPECT_TRUE(ExecuteConsoleCommand("Kill"));
    EXPECT_EQ(GetPlayerObjectCount(2), 3);

    mInterface.ToggleSelection(21);
    mInterface.ToggleSelection(23);
    // Lower case here and "Kill" above: the command is found in either spelling.
    EXPECT_TRUE(ExecuteConsoleCommand("kill"));
    EXPECT_EQ(GetPlayerObjectCount(2), 1);
    EXPECT_EQ(GetNextPlayerObject(2, 0), mSecond);
    EXPECT_EQ(mInterface.GetSelectionCount(), 0);
    // The owner's list and the selection are checked straight after the command, but the things'
    // absence from the world only after a server update, even one with no time passed. Code that
    // runs between the two should not count on FindThing giving null.
    UpdateServer(0.0f);
    EXPECT_EQ(mWorld.FindThing(21), nullptr);
    EXPECT_EQ(mWorld.FindThing(23), nullptr);
    EXPECT_EQ(mWorld.FindThing(22), mSecond);
}

TEST_F(ServerConsoleTest, ChangeOwnershipGivesTheSelectedThingsAway)
{
    mInterface.ToggleSelection(21);
    mInterface.ToggleSelection(22);
    struct Case
    {
        const char* line;
        bool answer;
        int32_t owner;
    };
    // The cases run in order and each starts from the owner the last one left. Players 8 and -1
    // and a missing number are refused, so the units stay with 3; player 0 is a valid owner.
    for (const Case& c : std::vector<Case>{{"ChangeOwnership 3", true, 3},
                                           {"ChangeOwnership 8", false, 3},
                                           {"ChangeOwnership -1", false, 3},
                                           {"ChangeOwnership", false, 3},
                                           {"ChangeOwnership 0", true, 0},
                                           {"ChangeOwnership 2", true, 2}})
    {
        EXPECT_EQ(ExecuteConsoleCommand(c.line), c.answer) << c.line;
        EXPECT_EQ(mFirst->GetPlayerId(), c.owner) << c.line;
        EXPECT_EQ(mSecond->GetPlayerId(), c.owner) << c.line;
        EXPECT_EQ(mThird->GetPlayerId(), 2) << c.line;
        // The owners' lists follow the things.
        EXPECT_EQ(GetPlayerObjectCount(c.owner), c.owner == 2 ? 3 : 2) << c.line;
        // The third unit was never selected, so player 2 keeps one thing while the other two are
        // away and has all three once they return.
        EXPECT_EQ(GetPlayerObjectCount(2), c.owner == 2 ? 3 : 1) << c.line;
    }
}

TEST_F(ServerConsoleTest, WhatIsThatShowsTheLocalisedNameOfTheSelectedThing)
{
    TheStringTable().Add("Grunt", "Hulking grunt");
    EXPECT_FALSE(ExecuteConsoleCommand("WhatIsThat"));
    EXPECT_TRUE(Messages().empty());

    mInterface.SelectUnit(22);
    // The unit now has a display name as well, and the message must still come from the string
    // table entry for "Grunt".
    mSecond->SetDisplayName("Bob");
    EXPECT_TRUE(ExecuteConsoleCommand("WhatIsThat"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Hulking grunt"});
    uint32_t colour = 0;
    mInterface.GetMessages()->Get(0, colour);
    EXPECT_EQ(colour, 1u);  // the local player's colour
}

// Alliances are decided by the host of a multiplayer game; each kind has its relation word and its
// announcement.
TEST_F(ServerConsoleTest, SetAllianceOnTheHost)
{
    TheStringTable().Add("CoopNoAlliance", "No alliance");
    TheStringTable().Add("CoopNonAggression", "Non-aggression pact");
    TheStringTable().Add("CoopSharedVision", "Shared vision");
    TheStringTable().Add("CoopCanControl", "Shared control");

    // The network flag is still 0, so a well-formed command is refused and the relation keeps its
    // starting word 1.
    EXPECT_FALSE(ExecuteConsoleCommand("SetAlliance 1 2 3"));
    EXPECT_EQ(Record(1).relation[2], 1u);

    interfacetest::TestInterface().mNetworkGame = 1;
    struct Case
    {
        const char* line;
        uint32_t word;
        const char* text;
    };
    // Kinds 1 to 3 give the words 2, 6 and 14, each keeping the bits of the one before and adding
    // the next (2, 2+4, 2+4+8). Kind 0 gives 1, a bit the others don't have.
    for (const Case& c : std::vector<Case>{{"SetAlliance 1 2 3", 14, "Shared control"},
                                           {"SetAlliance 2 1 2", 6, "Shared vision"},
                                           {"SetAlliance 1 2 1", 2, "Non-aggression pact"},
                                           {"SetAlliance 2 1 0", 1, "No alliance"}})
    {
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(Record(1).relation[2], c.word) << c.line;
        // The word is written in both directions, whichever player the command names first.
        EXPECT_EQ(Record(2).relation[1], c.word) << c.line;
        ASSERT_FALSE(Messages().empty()) << c.line;
        EXPECT_EQ(Messages().back(), c.text) << c.line;
    }

    const std::size_t shown = Messages().size();
    for (const char* line : {"SetAlliance 1 2 4", "SetAlliance 1 2 -1", "SetAlliance 1 8 2",
                             "SetAlliance -1 2 2", "SetAlliance 1 2", "SetAlliance"})
    {
        // Kinds outside 0 to 3, players 8 and -1 and missing arguments are refused. The last
        // accepted case left the word at 1, so one that slipped through with another kind would
        // show.
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
        EXPECT_EQ(Record(1).relation[2], 1u) << line;
    }
    EXPECT_EQ(Messages().size(), shown);
}

TEST_F(ServerConsoleTest, BioPowerSetsTheLevelExponent)
{
    struct Case
    {
        const char* line;
        bool answer;
        float base;
    };
    // The number is taken as a whole one: 3.7 sets 3. A missing number is refused and leaves that
    // 3 in place.
    for (const Case& c : std::vector<Case>{
             {"BioPower 2", true, 2.0f}, {"BioPower 3.7", true, 3.0f}, {"BioPower", false, 3.0f}})
    {
        EXPECT_EQ(ExecuteConsoleCommand(c.line), c.answer) << c.line;
        EXPECT_EQ(gLevelFactorBase, c.base) << c.line;
    }
}

// The player's object table, player 1 when none is named; a player without a record is reported.
TEST_F(ServerConsoleTest, DumpStatsAppliesAPlayersObjectTable)
{
    struct Case
    {
        const char* line;
        bool reported;
    };
    for (const Case& c : std::vector<Case>{
             {"DumpStats", false}, {"DumpStats 3", false}, {"DumpStats 12", true}, {"DumpStats -1", true}})
    {
        testsupport::LogCapture log;
        // The command answers true even for a player without a record; only the log line tells the
        // two outcomes apart.
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(log.Contains("couldn't find player "), c.reported) << c.line;
    }
}

TEST_F(ServerConsoleTest, EffectTimersOfTheSelectedThing)
{
    struct Case
    {
        const char* line;
        int timer;
        float seconds;
    };
    // ArmorOfGod sets timer 1 and Spooky timer 2, and the seconds keep their fraction, unlike the
    // number given to BioPower.
    const std::vector<Case> cases{{"ArmorOfGod 12.5", 1, 12.5f}, {"Spooky 3", 2, 3.0f}};
    for (const Case& c : cases)
        EXPECT_FALSE(ExecuteConsoleCommand(c.line)) << c.line;  // nothing selected

    mInterface.SelectUnit(21);
    for (const char* line : {"ArmorOfGod", "Spooky"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    // Missing seconds must leave every timer at -1, the value of one that was not started.
    for (int timer = 0; timer < VObject::kStatusTimers; ++timer)
        EXPECT_EQ(mFirst->GetStatusTimer(timer), -1.0f) << timer;

    for (const Case& c : cases)
    {
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(mFirst->GetStatusTimer(c.timer), c.seconds) << c.line;
    }
    EXPECT_EQ(mFirst->GetStatusTimer(0), -1.0f);
    EXPECT_EQ(mFirst->GetStatusTimer(3), -1.0f);
    EXPECT_EQ(mSecond->GetStatusTimer(1), -1.0f);
}

TEST_F(ServerConsoleTest, ScrewYouGuysEliminatesTheLocalPlayer)
{
    // The count matches the four armies of the setup; giving up takes away only player 1.
    ASSERT_EQ(GetActivePlayerCount(), 4);
    EXPECT_TRUE(ExecuteConsoleCommand("ScrewYouGuys"));
    EXPECT_EQ(GetGameOutcome(), 2u);
    EXPECT_FALSE(Record(1).active);
    EXPECT_TRUE(Record(2).active);
    EXPECT_EQ(GetActivePlayerCount(), 3);
}

TEST_F(ServerConsoleTest, NetworkGameRefusesWhatWouldChangeIt)
{
    interfacetest::TestInterface().mNetworkGame = 1;
    // With a unit selected, a refusal can't be put down to an empty selection. SetAlliance is left
    // out of the list because it works only in a network game.
    mInterface.SelectUnit(21);
    for (const char* line : {"Kill", "WhatIsThat", "ChangeOwnership 3", "BioPower 5", "DumpStats 12",
                             "ArmorOfGod 5", "Spooky 5", "ScrewYouGuys"})
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
        // "DumpStats 12" would log this if it got as far as looking for the player, so the refusal
        // has to come first.
        EXPECT_FALSE(log.Contains("couldn't find player")) << line;
    }
    EXPECT_EQ(GetPlayerObjectCount(2), 3);
    EXPECT_EQ(mFirst->GetPlayerId(), 2);
    EXPECT_TRUE(mFirst->IsActive());
    EXPECT_EQ(gLevelFactorBase, 1.1f);
    EXPECT_EQ(mFirst->GetStatusTimer(1), -1.0f);
    EXPECT_EQ(mFirst->GetStatusTimer(2), -1.0f);
    EXPECT_EQ(GetGameOutcome(), 0u);
    EXPECT_TRUE(Messages().empty());
}

// Without a game server the commands that need it answer false and change nothing.
TEST_F(ServerConsoleTest, CommandsNeedTheServer)
{
    // The fixture's destructor calls this again, so it must also work when no server is left.
    DestroyServer();
    // Each command gets the mode it normally accepts, 1 for SetAlliance and 0 for the rest, so the
    // missing server is the only reason left to refuse.
    interfacetest::TestInterface().mNetworkGame = 1;
    EXPECT_FALSE(ExecuteConsoleCommand("SetAlliance 1 2 3"));
    interfacetest::TestInterface().mNetworkGame = 0;
    mInterface.SelectUnit(21);
    for (const char* line : {"Kill", "ChangeOwnership 3", "DumpStats 12", "ScrewYouGuys"})
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
        EXPECT_FALSE(log.Contains("couldn't find player")) << line;
    }
    EXPECT_TRUE(mFirst->IsActive());
    EXPECT_EQ(mFirst->GetPlayerId(), 2);
    EXPECT_TRUE(Messages().empty());
}
}  // namespace
