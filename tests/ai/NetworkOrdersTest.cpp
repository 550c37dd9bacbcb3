// Orders a joining machine gives, over the loopback: the deciding server hosts, a peer of the test's own
// joins as player 2 and sends the order messages the joining machine's server sends; the units' brains
// take them, for the sender's own units only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ai/MoveTasks.h"
#include "core/Buffer.h"
#include "core/GameStateMachine.h"
#include "core/LimitedLog.h"
#include "platform/sys/Memory.h"
#include "server/NetGlue.h"
#include "server/OrderMessages.h"
#include "tests/ai/AIFixture.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"
#include "things/Building.h"
#include "world/ThingMessage.h"

using namespace aitest;

namespace
{
class NetworkOrders : public AITest
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::HostWithOneJoiner(mMachine, mServer.Get(), mPeer)); }
    void TearDown() override { testsupport::EndHosting(mPeer); }

    // The order message the joining machine's server sends, delivered and handled by the host.
    void Send(OrderKind kind, const std::vector<uint32_t>& ids, const Order& order)
    {
        const std::string bytes = EncodeOrderMessage(kind, ids.data(), static_cast<int32_t>(ids.size()), order);
        mPeer.Send(3002, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        nettest::PumpFor(30, [] { gnet::update(); });
    }

    GameStateMachine mMachine;
    nettest::GamePeer mPeer;
};

// An order a unit takes and then cannot carry out, and the line it writes about it.
struct UndoneOrder
{
    const char* unit;
    int32_t code;
    const char* line;
};

void PrintTo(const UndoneOrder& order, std::ostream* out)
{
    *out << order.unit << " ordered " << order.code;
}

class UndoneOrders : public NetworkOrders, public ::testing::WithParamInterface<UndoneOrder>
{
};

const UndoneOrder kUndoneOrders[] = {
    {"GunTower1", OrderHoldPosition, "GunTower ai received order that it ignored"},
    {"AAA", OrderGetRune, "is not a rune"},
};
}  // namespace

// A joiner giving a unit of its own, as fast as it can, an order the unit takes and cannot carry out: each
// order takes a line of the log only while the joiner's few lines of the minute last.
TEST_P(UndoneOrders, TakeAFewLinesOfTheLog)
{
    auto* unit = Spawn<VObject>(GetParam().unit, 2);
    ASSERT_NE(unit, nullptr);
    if (auto* building = dynamic_cast<Building*>(unit))
        building->mBuildProgress = Building::kDone;
    const std::vector<uint32_t> ids = {static_cast<uint32_t>(unit->GetId())};
    Order order;
    order.code = GetParam().code;
    order.target = unit->GetId();
    nettest::LogCapture log;
    for (int i = 0; i < 40; ++i)
    {
        Send(OrderKind::Set, ids, order);
        Brain(unit).Update(0.05f);
    }
    EXPECT_TRUE(log.Contains(GetParam().line));
    EXPECT_LE(log.Lines().size(), LimitedLog::kLinesPerPeriod);
}

INSTANTIATE_TEST_SUITE_P(Units, UndoneOrders, ::testing::ValuesIn(kUndoneOrders));

TEST_F(NetworkOrders, AJoinersOrdersReachItsOwnUnitsOnTheHost)
{
    Creature* own = Unit(2);
    Creature* hosts = Unit(1, {200.0f, 100.0f, 0.0f});
    Brain(own).ClearAll();
    Brain(hosts).ClearAll();
    const std::vector<uint32_t> ids = {static_cast<uint32_t>(own->GetId()), static_cast<uint32_t>(hosts->GetId())};
    Order move;
    move.code = OrderMove;
    move.position = Vector3(500.0f, 400.0f, 0.0f);

    testsupport::LogCapture log;
    Send(OrderKind::Set, ids, move);
    ASSERT_EQ(Brain(own).GetOrders().size(), 1u);
    EXPECT_EQ(Brain(own).GetOrders()[0]->code, OrderMove);
    EXPECT_EQ(Brain(own).GetOrders()[0]->position, move.position);
    EXPECT_TRUE(Brain(hosts).GetOrders().empty());
    EXPECT_TRUE(log.Contains("refused an order of player 2 for thing " + std::to_string(hosts->GetId())));

    Send(OrderKind::Append, ids, move);
    EXPECT_EQ(Brain(own).GetOrders().size(), 2u);
    Send(OrderKind::Cancel, ids, move);
    EXPECT_EQ(Brain(own).GetOrders().size(), 1u) << "the last of the same order is taken back";
}

// A joiner appending long patrols as fast as it can, each of its units named many times a message: each
// takes the order once a message, its queue stops at the bound with a few lines of the log, what the host
// holds stays as it was, and an order that replaces the queue still does.
TEST_F(NetworkOrders, AFloodOfAppendsStopsAtEachUnitsBound)
{
    Creature* first = Unit(2);
    Creature* second = Unit(2, {300.0f, 100.0f, 0.0f});
    Still(first);
    Still(second);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 60; ++i)
        for (const Creature* unit : {first, second})
            ids.push_back(static_cast<uint32_t>(unit->GetId()));
    Order patrol;
    patrol.code = OrderPatrol;
    patrol.waypoints.assign(40, Vector3(500.0f, 400.0f, 0.0f));
    const std::string bytes =
        EncodeOrderMessage(OrderKind::Append, ids.data(), static_cast<int32_t>(ids.size()), patrol);
    ASSERT_LE(bytes.size(), kMaxOrderMessageBytes);

    Send(OrderKind::Append, ids, patrol);
    EXPECT_EQ(Brain(first).GetOrders().size(), 1u);
    EXPECT_EQ(Brain(second).GetOrders().size(), 1u);

    testsupport::LogCapture log;
    const uint64_t before = platform::HeapBytesInUse();
    uint64_t most = before;
    for (int batch = 0; batch < 15; ++batch)
    {
        for (int i = 0; i < 20; ++i)
            mPeer.Send(3002, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        nettest::PumpFor(5, [] { gnet::update(); });
        most = std::max(most, platform::HeapBytesInUse());
    }
    // The waypoints' bound stops the long patrols first.
    EXPECT_EQ(Brain(first).GetOrders().size(), AI::kMaxQueuedWaypoints / patrol.waypoints.size());
    EXPECT_EQ(Brain(second).GetOrders().size(), AI::kMaxQueuedWaypoints / patrol.waypoints.size());
    EXPECT_LT(most - before, size_t{1024} * 1024);
    EXPECT_TRUE(log.Contains("refused an order of player 2 for thing " + std::to_string(first->GetId()) +
                             ": its 40 waypoints would take its queue past the"));
    EXPECT_LE(std::count(log.Text().begin(), log.Text().end(), '\n'), LimitedLog::kLinesPerPeriod);

    Order move;
    move.code = OrderMove;
    Send(OrderKind::Set, {static_cast<uint32_t>(first->GetId())}, move);
    EXPECT_EQ(Brain(first).GetOrders().size(), 1u);
}

// A joiner's append that a unit's queue has no room for: the line says which bound refused it, the orders
// a queue holds or the waypoints.
TEST_F(NetworkOrders, AnAppendAQueueRefusesIsLoggedWithTheBoundThatRefusedIt)
{
    const struct
    {
        const char* what;
        size_t queuedOrders;
        size_t queuedWaypoints;  // in the first of them
        size_t waypoints;        // of the order appended
        std::string line;
    } cases[] = {
        {"as many orders as a queue holds", AI::kMaxQueuedOrders, 0, 0, "its queue is full"},
        {"as many orders as a queue holds, the order a patrol", AI::kMaxQueuedOrders, 0, 3, "its queue is full"},
        {"a queue's waypoints but for four", 1, AI::kMaxQueuedWaypoints - 4, 5,
         "its 5 waypoints would take its queue past the " + std::to_string(AI::kMaxQueuedWaypoints) +
             " waypoints a queue holds"},
        {"nothing", 0, 0, AI::kMaxQueuedWaypoints + 1,
         "its " + std::to_string(AI::kMaxQueuedWaypoints + 1) + " waypoints would take its queue past the " +
             std::to_string(AI::kMaxQueuedWaypoints) + " waypoints a queue holds"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Creature* unit = Unit(2);
        AI& brain = Still(unit);
        for (size_t i = 0; i < c.queuedOrders; ++i)
        {
            std::unique_ptr<Order> order = MakeOrder(i == 0 && c.queuedWaypoints ? OrderPatrol : OrderMove);
            if (i == 0)
                order->waypoints.assign(c.queuedWaypoints, Vector3(500.0f, 400.0f, 0.0f));
            brain.AppendOrder(std::move(order));
        }
        ASSERT_EQ(brain.GetOrders().size(), c.queuedOrders);
        Order order;
        order.code = c.waypoints ? OrderPatrol : OrderMove;
        order.waypoints.assign(c.waypoints, Vector3(500.0f, 400.0f, 0.0f));
        testsupport::LogCapture log;
        Send(OrderKind::Append, {static_cast<uint32_t>(unit->GetId())}, order);
        EXPECT_EQ(brain.GetOrders().size(), c.queuedOrders);
        EXPECT_TRUE(log.Contains("refused an order of player 2 for thing " + std::to_string(unit->GetId()) + ": " +
                                 c.line))
            << log.Text();
        EXPECT_EQ(log.Text().find(c.line == "its queue is full" ? "waypoints" : "queue is full"), std::string::npos)
            << log.Text();
    }
}

namespace
{
// The orders of the unit that the state the host sent for it carries, read into a copy of the unit.
std::vector<Order> OrdersInState(World& world, const std::vector<uint8_t>& state)
{
    constexpr size_t kHeadBytes = 1 + 4 + 4 + 4;  // type, id, "AAA" and its end, owner
    auto* copy = static_cast<Creature*>(world.FindPrototype("AAA")->Clone());
    std::unique_ptr<GameThing> owned(copy);
    Buffer in(state.data() + kHeadBytes, static_cast<uint16_t>(state.size() - kHeadBytes));
    std::vector<Order> orders;
    copy->HandleMessage(ThingMsgReadState, &in, 0);
    EXPECT_EQ(in.GetLength(), in.capacity) << "read whole";
    if (const AI* brain = AsAI(copy->GetBrain()))
        for (const auto& order : brain->GetOrders())
            orders.push_back(*order);
    return orders;
}
}  // namespace

// Units whose queues a joiner fills as full as it can, first with the longest patrols it may send, then
// with patrols of half the waypoints a queue holds and with plain moves: each queue stops at its bounds,
// and the state the host sends a joining machine carries every order.
TEST_F(NetworkOrders, AJoiningMachineGetsEveryOrderOfAFullQueue)
{
    std::vector<Creature*> units;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i)
    {
        units.push_back(Unit(2, {100.0f + 100.0f * static_cast<float>(i), 100.0f, 0.0f}));
        Still(units.back());
        ids.push_back(static_cast<uint32_t>(units.back()->GetId()));
    }
    const auto bytesOf = [&](size_t waypoints, int32_t code)
    {
        Order order;
        order.code = code;
        order.waypoints.assign(waypoints, Vector3(500.0f, 400.0f, 0.0f));
        const std::string bytes = EncodeOrderMessage(OrderKind::Append, ids.data(), 4, order);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    for (size_t i = 0; i <= AI::kMaxQueuedOrders; ++i)
        mPeer.Send(3002, bytesOf(70, OrderPatrol));
    for (int i = 0; i < 2; ++i)
        mPeer.Send(3002, bytesOf(AI::kMaxQueuedWaypoints / 2, OrderPatrol));
    for (size_t i = 0; i <= AI::kMaxQueuedOrders; ++i)
        mPeer.Send(3002, bytesOf(0, OrderMove));
    ASSERT_TRUE(nettest::PumpUntil(
        [&]
        {
            return std::all_of(units.begin(), units.end(),
                               [](Creature* unit)
                               { return Brain(unit).GetOrders().size() == AI::kMaxQueuedOrders; });
        },
        [] { gnet::update(); }));
    for (Creature* unit : units)
    {
        const auto& queue = Brain(unit).GetOrders();
        EXPECT_EQ(queue[0]->waypoints.size(), AI::kMaxQueuedWaypoints / 2);
        EXPECT_EQ(queue[1]->waypoints.size(), AI::kMaxQueuedWaypoints / 2);
        EXPECT_EQ(queue[2]->code, OrderMove);
    }

    testsupport::LogCapture log;
    mPeer.Send(3002, {3});
    ASSERT_TRUE(testsupport::PeerHears(mPeer, [&] { return mPeer.Count(24) > 0; }));
    for (Creature* unit : units)
    {
        const auto state = std::find_if(mPeer.mMessages.begin(), mPeer.mMessages.end(),
                                        [&](const std::vector<uint8_t>& message)
                                        {
                                            uint32_t id = 0;
                                            if (message.size() < 5 || message[0] != 1)
                                                return false;
                                            std::memcpy(&id, message.data() + 1, 4);
                                            return id == static_cast<uint32_t>(unit->GetId());
                                        });
        ASSERT_NE(state, mPeer.mMessages.end());
        const std::vector<Order> orders = OrdersInState(mWorld, *state);
        ASSERT_EQ(orders.size(), Brain(unit).GetOrders().size()) << unit->GetId();
        for (size_t i = 0; i < orders.size(); ++i)
        {
            EXPECT_EQ(orders[i].code, Brain(unit).GetOrders()[i]->code);
            EXPECT_EQ(orders[i].waypoints.size(), Brain(unit).GetOrders()[i]->waypoints.size());
        }
    }
    EXPECT_FALSE(log.Contains("do not fit its state"));
}

// Lines about a joiner's units that the joiner causes on the host, about their queues and about states
// their tasks do not fit, take a few lines of the log a minute.
TEST_F(NetworkOrders, LinesAboutAJoinersQueuesTakeAFewLinesOfTheLogAMinute)
{
    Creature* unit = Unit(2);
    AI& brain = Still(unit);
    for (int i = 0; i < 200; ++i)
        brain.AddTask(
            std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(500.0f, 400.0f, 0.0f), true));
    nettest::LogCapture log;
    for (int i = 0; i < 40; ++i)
    {
        brain.AppendOrder(MakeOrder(OrderMove));
        Order patrol;
        patrol.code = OrderPatrol;
        patrol.waypoints.assign(AI::kMaxQueuedWaypoints + 1, Vector3(500.0f, 400.0f, 0.0f));
        brain.SetOrder(std::make_unique<Order>(patrol));
        Buffer state(4096);
        unit->HandleMessage(ThingMsgWriteState, &state, 0);
    }
    for (const char* line :
         {"its queue holds", "waypoints are more than a queue holds", "do not fit its state"})
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_LE(log.Lines().size(), LimitedLog::kLinesPerPeriod);
}
