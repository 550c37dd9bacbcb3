// A building of a joining player tells that player's machine what it builds: the host hosts on the
// loopback and a peer of the test's own joins as player 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/NetGlue.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "tests/things/ThingsFixture.h"
#include "things/Building.h"

using namespace thingstest;

namespace
{
class BuildingNetwork : public ThingsTest
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::HostWithOneJoiner(mMachine, mServer.Get(), mPeer)); }
    void TearDown() override { testsupport::EndHosting(mPeer); }

    // Waits for the count of build updates the peer has had to reach `count`.
    bool UpdatesReach(int count)
    {
        return testsupport::PeerHears(mPeer, [&] { return mPeer.Count(105) >= count; });
    }

    // The n-th build update the peer has had, or empty.
    std::vector<uint8_t> Update(int n) const
    {
        for (const std::vector<uint8_t>& message : mPeer.mMessages)
            if (!message.empty() && message[0] == 105 && n-- == 0)
                return message;
        return {};
    }

    GameStateMachine mMachine;
    nettest::GamePeer mPeer;
};
}  // namespace

TEST_F(BuildingNetwork, StartingAndCancellingABuildReachTheOwnersMachine)
{
    auto* building = Spawn<Building>("Barracks", 2);
    ASSERT_NE(building, nullptr);
    building->mBuildProgress = Building::kDone;
    const int32_t index = mWorld.FindPrototypeIndex("AAA");
    ASSERT_GE(index, 0);

    building->BuildCreature(index);
    ASSERT_TRUE(UpdatesReach(1));
    const std::vector<uint8_t> started = Update(0);
    ASSERT_EQ(started.size(), 23u);
    EXPECT_EQ(nettest::MessageField<uint32_t>(started, 1), static_cast<uint32_t>(building->GetId()));
    EXPECT_EQ(nettest::MessageField<uint16_t>(started, 5), static_cast<uint16_t>(index));

    building->CancelBuild();
    ASSERT_TRUE(UpdatesReach(2));
    EXPECT_EQ(nettest::MessageField<uint16_t>(Update(1), 5), 0xFFFF) << "no build any more";
}
