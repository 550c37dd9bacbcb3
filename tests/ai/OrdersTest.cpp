// Orders from players through the server, on the wire, and from the scenario script's built-ins.
#include <gtest/gtest.h>

#include <sstream>

#include "server/OrderMessages.h"
#include "server/ScenarioScript.h"
#include "tests/ai/AIFixture.h"
#include "things/Markers.h"
#include "tools/writers/ScriptSectionWriter.h"

using namespace aitest;

// Player 1 gives each order to one list that mixes its own unit, an enemy, an ally and an id of
// none of the three. A refused unit must not stop the order for those behind it: the ally stands
// after the enemy in the list and still gets its orders.
TEST_F(AITest, APlayersOrdersReachItsOwnAndItsAlliesUnitsOnly)
{
    Creature* own = Unit(1);
    Creature* enemy = Unit(2, {200.0f, 100.0f, 0.0f});
    Creature* ally = Unit(3, {300.0f, 100.0f, 0.0f});
    SetPlayerAlliance(1, 3, 8);
    for (GameThing* unit : {static_cast<GameThing*>(own), static_cast<GameThing*>(enemy),
                            static_cast<GameThing*>(ally)})
        Brain(unit).ClearAll();
    const uint32_t ids[] = {static_cast<uint32_t>(own->GetId()), static_cast<uint32_t>(enemy->GetId()),
                            static_cast<uint32_t>(ally->GetId()), 99999};
    Order move;
    move.code = OrderMove;
    move.position = Vector3(500.0f, 500.0f, 0.0f);
    // The same move given twice is queued twice, so an append does not merge equal orders.
    AppendOrder(1, ids, 4, &move);
    AppendOrder(1, ids, 4, &move);
    EXPECT_EQ(Brain(own).GetOrders().size(), 2u);
    EXPECT_EQ(Brain(ally).GetOrders().size(), 2u);
    EXPECT_TRUE(Brain(enemy).GetOrders().empty());

    Order scatter;
    scatter.code = OrderScatter;
    // Set replaces the whole queue: the two moves go and one scatter stays.
    SetOrder(1, ids, 4, &scatter);
    ASSERT_EQ(Brain(own).GetOrders().size(), 1u);
    EXPECT_EQ(Brain(own).GetOrders()[0]->code, OrderScatter);
    CancelOrder(1, ids, 4, &scatter);
    EXPECT_TRUE(Brain(own).GetOrders().empty());
    EXPECT_TRUE(Brain(ally).GetOrders().empty());
}

TEST_F(AITest, AnOrderMessageRoundTripsAndADamagedOneIsRefused)
{
    Order patrol;
    patrol.code = OrderPatrol;
    patrol.position = Vector3(1.0f, 2.0f, 3.0f);
    patrol.target = 44;
    patrol.flag = 1;
    patrol.waypoints = {Vector3(4.0f, 5.0f, 6.0f), Vector3(7.0f, 8.0f, 9.0f)};
    const uint32_t ids[] = {11, 12, 13};
    for (OrderKind kind : {OrderKind::Append, OrderKind::Set, OrderKind::Cancel})
    {
        const std::string bytes = EncodeOrderMessage(kind, ids, 3, patrol);
        // The type takes one byte, two waypoints of three floats take 24 and three ids of four
        // bytes take 12, 61 bytes in all. A field added to the message changes this sum and the
        // offsets written to further down.
        ASSERT_EQ(bytes.size(), 1u + 1 + 4 + 12 + 4 + 1 + 2 + 24 + 12);
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), OrderMessageType(kind));
        OrderKind read = OrderKind::Append;
        std::vector<uint32_t> readIds;
        Order order;
        ASSERT_TRUE(DecodeOrderMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, readIds,
                                       order));
        EXPECT_EQ(read, kind);
        EXPECT_EQ(readIds, (std::vector<uint32_t>{11, 12, 13}));
        EXPECT_EQ(order.code, OrderPatrol);
        EXPECT_EQ(order.target, 44);
        EXPECT_EQ(order.flag, 1);
        EXPECT_EQ(order.waypoints, patrol.waypoints);
        // Each shorter length from 0 to 60 has to be refused, so a message cut between two whole
        // ids does not pass for an order to fewer units.
        for (size_t length = 0; length < bytes.size(); ++length)
            EXPECT_FALSE(DecodeOrderMessage(reinterpret_cast<const uint8_t*>(bytes.data()), length, read, readIds,
                                            order))
                << length;
    }
    // A waypoint count beyond the bound is refused before anything is read.
    std::string bytes = EncodeOrderMessage(OrderKind::Set, ids, 0, patrol);
    // The terms of the size above put the waypoint count at 1 + 1 + 4 + 12 + 4 + 1 = 23. With both
    // bytes at 0xFF it reads 65535 in either byte order, while the message still holds two
    // waypoints.
    bytes[23] = static_cast<char>(0xFF);
    bytes[24] = static_cast<char>(0xFF);
    OrderKind kind;
    std::vector<uint32_t> readIds;
    Order order;
    EXPECT_FALSE(
        DecodeOrderMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kind, readIds, order));
}

// The test runs the script functions by their place in the group: 0 to 2 give orders that arrive,
// 3 and 4 address the wrong sort of unit, and 5 to 12 name something that is gone. A call added in
// the middle shifts these numbers.
TEST_F(AITest, TheScriptsOrderBuiltinsGiveTheirUnitsOrders)
{
    using tools::ScriptOp;
    Creature* unit = Unit(1);
    auto* barracks = Spawn<Building>("Barracks", 1, {400.0f, 400.0f, 0.0f});
    auto* rect = Spawn<KeyRect>("KeyRect", 0, {10.0f, 20.0f, 0.0f});
    // The rect's own position is its near corner, and these two fields are the far one.
    rect->mFarX = 30.0f;
    rect->mFarY = 40.0f;
    Brain(unit).ClearAll();
    const auto call = [](std::vector<tools::ScriptInstructionSpec> pushes, int32_t builtin)
    {
        pushes.push_back(ScriptOp(kOpCallBuiltin, builtin));
        return tools::ScriptFunctionSpec{kScriptEventTimer, {}, pushes};
    };
    tools::ScriptSectionSpec section;
    section.groups = {{
        call({ScriptOp(kOpPushInt, unit->GetId()), ScriptOp(kOpPushInt, rect->GetId())}, 17),
        call({ScriptOp(kOpPushInt, unit->GetId()), ScriptOp(kOpPushInt, rect->GetId())}, 18),
        call({ScriptOp(kOpPushInt, barracks->GetId()), tools::ScriptPushString("AAA")}, 9),
        call({ScriptOp(kOpPushInt, barracks->GetId()), ScriptOp(kOpPushInt, unit->GetId())}, 11),
        call({ScriptOp(kOpPushInt, unit->GetId()), tools::ScriptPushString("NoSuchThing")}, 9),
        // Orders for a unit that is gone, or to a place or key that is gone.
        call({ScriptOp(kOpPushInt, 999), ScriptOp(kOpPushInt, rect->GetId())}, 17),
        call({ScriptOp(kOpPushInt, unit->GetId()), ScriptOp(kOpPushInt, 999)}, 17),
        call({ScriptOp(kOpPushInt, unit->GetId()), ScriptOp(kOpPushInt, 999)}, 18),
        call({ScriptOp(kOpPushInt, unit->GetId()), ScriptOp(kOpPushInt, 999)}, 14),
        call({ScriptOp(kOpPushInt, unit->GetId()), ScriptOp(kOpPushInt, 999)}, 12),
        call({ScriptOp(kOpPushInt, unit->GetId()), tools::ScriptPushString("AAA"), ScriptOp(kOpPushInt, 999)},
             13),
        call({ScriptOp(kOpPushInt, unit->GetId()), tools::ScriptPushString("NoSuchThing"),
              ScriptOp(kOpPushInt, rect->GetId())},
             13),
        call({ScriptOp(kOpPushInt, 999), tools::ScriptPushString("AAA")}, 9),
    }};
    ScenarioScript running;
    std::istringstream in(tools::ScriptSectionBytes(section), std::ios::binary);
    ASSERT_TRUE(running.ReadFromKst(in, 0));
    running.BindWorld(&mServer.Get());
    const auto run = [&running](int32_t function)
    {
        // Queueing alone runs nothing; the Run after it does, so the orders are in the brains when
        // this returns.
        running.QueueHandler(function, 0, 0);
        running.Run(0.0f);
    };

    run(0);
    ASSERT_EQ(Brain(unit).GetOrders().size(), 1u);
    EXPECT_EQ(Brain(unit).GetOrders()[0]->code, OrderMove);
    EXPECT_EQ(Brain(unit).GetOrders()[0]->position, rect->GetPosition());
    run(1);
    // Still one order: the patrol has taken the place of the move.
    ASSERT_EQ(Brain(unit).GetOrders().size(), 1u);
    const Order& patrol = *Brain(unit).GetOrders()[0];
    EXPECT_EQ(patrol.code, OrderPatrol);
    EXPECT_EQ(patrol.flag, 1);
    // The corners go round the rect from the near one: y rises to 40, then x to 30, then y comes
    // back to 20.
    EXPECT_EQ(patrol.waypoints, (std::vector<Vector3>{{10.0f, 20.0f, 0.0f}, {10.0f, 40.0f, 0.0f},
                                                       {30.0f, 40.0f, 0.0f}, {30.0f, 20.0f, 0.0f}}));
    run(2);
    ASSERT_EQ(Brain(barracks).GetOrders().size(), 1u);
    // This order's target is the index of a prototype, not the id of a thing.
    EXPECT_EQ(Brain(barracks).GetOrders()[0]->target, mWorld.FindPrototypeIndex("AAA"));
    // A creature order to a building, and a building order to a creature, are left alone.
    run(3);
    run(4);
    EXPECT_EQ(Brain(barracks).GetOrders().size(), 1u);
    EXPECT_EQ(Brain(unit).GetOrders()[0]->code, OrderPatrol);
    // None of the orders whose unit, place or class is missing reaches a brain.
    for (int32_t function = 5; function <= 12; ++function)
    {
        // The patrol and the barracks' one order must outlast each call, so an order that fails
        // may not clear the queue first either.
        run(function);
        ASSERT_EQ(Brain(unit).GetOrders().size(), 1u) << function;
        EXPECT_EQ(Brain(unit).GetOrders()[0]->code, OrderPatrol) << function;
        EXPECT_EQ(Brain(barracks).GetOrders().size(), 1u) << function;
    }
}
