/*
 * Exercises console commands on a selected creature or fountain, then a script builtin that asks
 * about a fountain's collectors. The console tests select a thing through the interface and read
 * the answer from its state or the last message. The builtin test needs no interface: it builds a
 * small script for each question, runs it on a live server and reads the answer from a script
 * global.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Console.h"
#include "interface/GameInterface.h"
#include "interface/ScreenMessageList.h"
#include "server/ScenarioScript.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/things/ThingsFixture.h"
#include "things/Creature.h"
#include "things/ThingConsoleCommands.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "world/Fountain.h"

using namespace thingstest;

namespace
{
// Base classes are built in the order listed and destroyed in reverse, so RecordFirst is set up
// before ThingsTest and goes after it. Swapping the two would change that.
class ThingConsoleTest : private testsupport::RecordFirst<interfacetest::TestInterface>, public ThingsTest
{
protected:
    ThingConsoleTest()
    {
        InitConsoleCommands();
        InstallThingConsoleCommands();
        mInterface.CreateMapGrid("demo.bmp", 4096);
        interfacetest::TestInterface().mInterface = &mInterface;
    }
    ~ThingConsoleTest() override { interfacetest::TestInterface().mInterface = nullptr; }

    std::string LastMessage() const
    {
        // Gives an empty string when no message has come, which keeps the index from becoming -1.
        uint32_t colour = 0;
        const int count = mInterface.GetMessages()->GetCount();
        return count > 0 ? std::string(mInterface.GetMessages()->Get(count - 1, colour)) : std::string();
    }

    GameInterface mInterface;
};
}  // namespace

TEST_F(ThingConsoleTest, DoSpecialTurnsTheSelectedCreatureAndSuckerCountTellsAFountainsCollectors)
{
    auto* creature = Spawn<Creature>("AAA", 1);
    auto* fountain = Spawn<Fountain>("GreenFountain", 0);
    fountain->mState = Fountain::Flowing;
    auto* plant = Spawn<GameThing>("AnimaPlant", 2);
    // Collectors are counted by owner: the plant belongs to player 2, so the fountain later
    // reports 1 for team 2 and 0 for team 3.
    fountain->AddCollector(1.0f, plant->GetId());

    EXPECT_FALSE(ExecuteConsoleCommand("DoSpecial 1")) << "nothing selected";
    mInterface.SelectUnit(static_cast<uint32_t>(creature->GetId()));
    EXPECT_TRUE(ExecuteConsoleCommand("DoSpecial 1"));
    EXPECT_TRUE(creature->mbTraitor);
    EXPECT_TRUE(ExecuteConsoleCommand("DoSpecial 0"));
    EXPECT_FALSE(creature->mbTraitor);
    EXPECT_FALSE(ExecuteConsoleCommand("SuckerCount 2")) << "a creature is no fountain";

    mInterface.SelectUnit(static_cast<uint32_t>(fountain->GetId()));
    EXPECT_TRUE(ExecuteConsoleCommand("SuckerCount 2"));
    EXPECT_EQ(LastMessage(), "this fountain has 1 for team 2");
    EXPECT_TRUE(ExecuteConsoleCommand("SuckerCount 3"));
    EXPECT_EQ(LastMessage(), "this fountain has 0 for team 3");
}

TEST(ThingBuiltinsTest, PlayerCollectsFountainAsksTheFountainsCollectors)
{
    using tools::ScriptOp;
    World world;
    RegisterThingClasses();
    auto* fountain = new Fountain();
    fountain->GameThing::s.mId = 40;
    fountain->mState = Fountain::Flowing;
    world.AddThing(fountain);
    // The collector is itself a fountain, so one case can ask about a fountain that has no
    // collectors of its own.
    auto* collector = new Fountain();
    collector->GameThing::s.mId = 41;
    collector->GameThing::s.mPlayerId = 3;
    world.AddThing(collector);
    fountain->AddCollector(1.0f, 41);

    // Builds a handler that pushes the thing and then the player, calls builtin 42 and stores its
    // result in global 0. The order of the pushes is the order of the arguments.
    const auto ask = [](int32_t thing, int32_t player)
    {
        return tools::ScriptFunctionSpec{kScriptEventTimer,
                                         {},
                                         {ScriptOp(kOpPushInt, thing), ScriptOp(kOpPushInt, player),
                                          ScriptOp(kOpCallBuiltin, 42), ScriptOp(kOpStoreGlobal, 0)}};
    };
    struct Case
    {
        int32_t thing;
        int32_t player;
        int32_t answer;
    };
    // Thing 40 is collected by 41, which player 3 owns, so only 40 with player 3 gives 1. Player 2
    // has no collector there, 41 has none at all although player 3 owns it, and 99 doesn't exist;
    // these give 0 and not an error.
    for (const Case& c : {Case{40, 3, 1}, Case{40, 2, 0}, Case{41, 3, 0}, Case{99, 3, 0}})
    {
        tools::ScriptSectionSpec section;
        section.globalTypes = {ScriptValue::kInt};
        section.groups = {{ask(c.thing, c.player)}};
        auto* script = new ScenarioScript();
        std::istringstream in(tools::ScriptSectionBytes(section), std::ios::binary);
        ASSERT_TRUE(script->ReadFromKst(in, 0));
        testsupport::LiveServer server(world, script);
        // Starts at -1, so an expected 0 proves the handler ran and stored it.
        server->GetScript()->GetGlobal(0).SetInt(-1);
        server->GetScript()->QueueHandler(0, 0, 0);
        server->GetScript()->Run(0.0f);
        EXPECT_EQ(server->GetScript()->GetGlobal(0).intValue, c.answer) << c.thing << " for " << c.player;
    }
}
