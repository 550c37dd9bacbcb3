// Buildings in a network game: what a building of a joining player tells that player's machine, and how a
// joining machine builds along with the host and stops when the host does. The host hosts on the loopback
// and a peer of the test's own joins as player 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/NetGlue.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "tests/things/EffectsFixture.h"
#include "tests/things/JoiningMachine.h"
#include "tests/things/ThingsFixture.h"
#include "things/Building.h"
#include "things/SprayEffects.h"

using namespace thingstest;
using Bytes = std::vector<uint8_t>;
using nettest::MessageField;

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

// The host raises buildings while a joining machine, over a world of its own, builds along from what the
// peer heard, later than the host as a joining machine does.
class BuildingAlongNetwork : public effectstest::EffectsTest
{
protected:
    static constexpr float kFrameSeconds = 0.1f;

    void SetUp() override
    {
        ASSERT_TRUE(testsupport::HostWithOneJoiner(mMachine, mServer.Get(), mPeer));
        // Each player keeps its anima in its avatar.
        for (int32_t player : {1, 2})
            mServer->GetRecord(player)->spectreId =
                static_cast<uint32_t>(AddAvatar(mWorld, player)->GetId());
        Prepare(mJoined);
    }
    void TearDown() override { testsupport::EndHosting(mPeer); }

    // The host's frames until `done`, then until the peer has heard message `message` of each building.
    bool HostBuilds(const std::vector<Building*>& buildings, uint32_t message, const std::function<bool()>& done)
    {
        for (int frame = 0; frame < 1000 && !done(); ++frame)
            mServer->Update(kFrameSeconds);
        const auto heard = [&](const Building* building)
        {
            for (const Bytes& m : mPeer.mMessages)
                if (!m.empty() && m[0] == 77 && MessageField<int32_t>(m, 1) == building->GetId() &&
                    MessageField<uint32_t>(m, 5) == message)
                    return true;
            return false;
        };
        return done() && testsupport::PeerHears(mPeer,
                                                [&]
                                                {
                                                    for (const Building* building : buildings)
                                                        if (!heard(building))
                                                            return false;
                                                    return true;
                                                });
    }

    // The joining machine hears what the peer heard (up to `upTo`) after what it heard before, but what
    // moves the front end, then runs its frames.
    void JoinerHearsAndRuns(JoiningMachine& machine, size_t upTo, int frames)
    {
        static const std::set<uint8_t> kFrontEnd = {4, 10, 20, 21, 23, 81, 82};
        for (; mJoinerHeard < upTo; ++mJoinerHeard)
            if (const Bytes& m = mPeer.mMessages[mJoinerHeard]; !m.empty() && !kFrontEnd.count(m[0]))
                machine.Hear(m);
        for (int frame = 0; frame < frames; ++frame)
            machine.Server().Update(kFrameSeconds);
    }

    static int DustIn(const World& world)
    {
        int dust = 0;
        for (const GameThing* thing : world.GetThingTable())
            dust += dynamic_cast<const Debris*>(thing) && thing->IsActive() ? 1 : 0;
        return dust;
    }

    static const Debris* DustOf(World& world, const Building& building)
    {
        GameThing* thing = building.mDustId != 0 ? world.FindThing(building.mDustId) : nullptr;
        return thing && thing->IsActive() ? dynamic_cast<const Debris*>(thing) : nullptr;
    }

    GameStateMachine mMachine;
    nettest::GamePeer mPeer;
    size_t mJoinerHeard = 0;
    // The joining machine's world; it goes after the network, as a game's world does.
    World mJoined;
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

// The host decides when a building is done: a joining machine that says so of its own is not heard.
TEST_F(BuildingNetwork, AJoiningMachineCannotFinishItsBuildingOnTheHost)
{
    auto* building = Spawn<Building>("Barracks", 2);
    ASSERT_NE(building, nullptr);
    Bytes message = {77};
    for (uint32_t field : {static_cast<uint32_t>(building->GetId()), uint32_t{ThingMsgBuildingOff}, 1u, 0u})
        for (int shift = 0; shift < 32; shift += 8)
            message.push_back(static_cast<uint8_t>(field >> shift));
    mPeer.Send(3002, message);
    nettest::PumpFor(200, [] { gnet::update(); });
    EXPECT_FALSE(building->IsFinished());
    EXPECT_LT(building->s.mCurHitPoints, building->s.mTotalHitPoints);
}

// The host stops building when a building is done and when its owner's anima runs out; the joining
// machine, seconds behind, hears it before it got there. The done building it finishes as the host did,
// its dust let go; the stalled one's dust stops as the host's does and stays for the build to go on.
TEST_F(BuildingAlongNetwork, AJoiningMachineEndsItsBuildingDustAsTheHostDoes)
{
    // A barracks costs 25 over 20 s: player 1 holds all of it, player 2 not half.
    IncreasePlayerAnima(1, 100.0f, 0);
    IncreasePlayerAnima(2, 10.0f, 0);
    auto* done = Spawn<Building>("Barracks", 1, {1000.0f, 1000.0f, 0.0f});
    auto* stalled = Spawn<Building>("Barracks", 2, {1500.0f, 1000.0f, 0.0f});
    ASSERT_NE(done, nullptr);
    ASSERT_NE(stalled, nullptr);
    ASSERT_TRUE(HostBuilds({done, stalled}, ThingMsgBuildingOn,
                           [&] { return done->mbConstructing && stalled->mbConstructing; }));
    const size_t started = mPeer.mMessages.size();
    ASSERT_TRUE(HostBuilds({done, stalled}, ThingMsgBuildingOff,
                           [&] { return done->IsFinished() && !stalled->mbConstructing; }));
    ASSERT_FALSE(stalled->IsFinished());
    EXPECT_EQ(DustIn(mWorld), 1);
    ASSERT_NE(DustOf(mWorld, *stalled), nullptr);
    EXPECT_TRUE(DustOf(mWorld, *stalled)->mFountain.IsStopped());

    JoiningMachine machine(mJoined);
    JoinerHearsAndRuns(machine, started, 30);
    auto* seenDone = dynamic_cast<Building*>(mJoined.FindThing(done->GetId()));
    auto* seenStalled = dynamic_cast<Building*>(mJoined.FindThing(stalled->GetId()));
    ASSERT_NE(seenDone, nullptr);
    ASSERT_NE(seenStalled, nullptr);
    ASSERT_EQ(DustIn(mJoined), 2) << "the joining machine builds along, with dust";
    ASSERT_LT(seenDone->mBuildProgress, stalled->mBuildProgress) << "and behind the host";

    JoinerHearsAndRuns(machine, mPeer.mMessages.size(), 1);
    EXPECT_EQ(DustIn(mJoined), DustIn(mWorld)) << "the joining machine holds as much dust as the host";
    EXPECT_FALSE(seenDone->mbConstructing);
    EXPECT_TRUE(seenDone->IsFinished());
    EXPECT_EQ(seenDone->s.mCurHitPoints, done->s.mCurHitPoints);
    EXPECT_FLOAT_EQ(seenDone->s.mScale.x, done->s.mScale.x);
    EXPECT_FALSE(seenStalled->mbConstructing);
    EXPECT_FALSE(seenStalled->IsFinished());
    ASSERT_NE(DustOf(mJoined, *seenStalled), nullptr);
    EXPECT_TRUE(DustOf(mJoined, *seenStalled)->mFountain.IsStopped());
}
