// Orders a joining machine gives, over the loopback: the deciding server hosts, a peer of the test's own
// joins as player 2 and sends the order messages the joining machine's server sends; the units' brains
// take them, for the sender's own units only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/NetGlue.h"
#include "server/OrderMessages.h"
#include "tests/ai/AIFixture.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"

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
}  // namespace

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
