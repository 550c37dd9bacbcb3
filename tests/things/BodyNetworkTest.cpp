// A creature killed in a network game, as a joining machine sees it. The host hosts on the loopback with
// a peer of the test's own joined as player 2; what the peer heard is then read by a joining machine's
// server over a world of its own, whose avatar the host made.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/NetGlue.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "tests/things/EffectsFixture.h"
#include "tests/things/JoiningMachine.h"
#include "things/Creature.h"
#include "things/DyingThing.h"
#include "things/SceneryKinds.h"
#include "tools/writers/ThingRecordWriters.h"

namespace
{
using thingstest::JoiningMachine;
using Bytes = std::vector<uint8_t>;
using nettest::MessageField;

void AddAvatarTemplate(World& world)
{
    std::istringstream in(tools::KstTemplatesBytes({tools::DemoSpectreTemplate()}), std::ios::binary);
    EXPECT_TRUE(world.ReadTemplates(in));
}

int CountNamedIn(const World& world, const char* name)
{
    int n = 0;
    for (const GameThing* thing : world.GetThingTable())
        n += thing->IsActive() && thing->mName == String(name) ? 1 : 0;
    return n;
}

template <typename T>
T* FindActive(World& world, int32_t id)
{
    GameThing* thing = world.FindThing(id);
    return thing && thing->IsActive() ? dynamic_cast<T*>(thing) : nullptr;
}

class BodyNetwork : public effectstest::EffectsTest
{
protected:
    static constexpr Vector3 kUnitAt{700.0f, 700.0f, 0.0f};

    void SetUp() override
    {
        AddAvatarTemplate(mWorld);
        ASSERT_TRUE(testsupport::HostWithOneJoiner(mMachine, mServer.Get(), mPeer));
        // The joining player's avatar, made by the host as the game's start makes it.
        ASSERT_NE(Spawn("Spectre", 2, {100.0f, 100.0f, 300.0f}), nullptr);
        Prepare(mJoined);
        AddAvatarTemplate(mJoined);
    }
    void TearDown() override { testsupport::EndHosting(mPeer); }

    bool PeerHeardRemovalOf(int32_t id) const
    {
        for (const Bytes& message : mPeer.mMessages)
            if (!message.empty() && message[0] == 22 && MessageField<int32_t>(message, 1) == id)
                return true;
        return false;
    }

    // A creature of the host's player killed outright, and the host's frame that takes it out of its world,
    // until the peer has heard of it; its id, 0 when it could not be made.
    int32_t KillOnTheHost()
    {
        auto* unit = Spawn<Creature>("AAA", 1, kUnitAt);
        if (!unit)
            return 0;
        const int32_t id = unit->GetId();
        PostThingMessage(unit, ThingMsgDamage, Creature::kKillWord, 0);
        mWorld.Update(0.05f);
        EXPECT_EQ(FindActive<Creature>(mWorld, id), nullptr);
        EXPECT_TRUE(testsupport::PeerHears(mPeer, [&] { return PeerHeardRemovalOf(id); }));
        return id;
    }

    DyingThing* HostsBody() const
    {
        for (GameThing* thing : mWorld.GetThingTable())
            if (auto* body = dynamic_cast<DyingThing*>(thing); body && body->IsActive())
                return body;
        return nullptr;
    }

    AnimaCrystal* HostsCrystal() const
    {
        for (GameThing* thing : mWorld.GetThingTable())
            if (auto* crystal = dynamic_cast<AnimaCrystal*>(thing); crystal && crystal->IsActive())
                return crystal;
        return nullptr;
    }

    // The joining machine hears what the peer heard, in order, except what moves the front end (the test's
    // one front end is the host's) and the spawns and states of the things left out; then it runs a frame.
    void JoinerHears(JoiningMachine& machine, const std::set<int32_t>& leftOut = {})
    {
        static const std::set<uint8_t> kFrontEnd = {4, 10, 20, 21, 23, 81, 82};
        for (const Bytes& message : mPeer.mMessages)
        {
            if (message.empty() || kFrontEnd.count(message[0]))
                continue;
            if ((message[0] == 1 || message[0] == 17) && leftOut.count(MessageField<int32_t>(message, 1)))
                continue;
            machine.Hear(message);
        }
        mJoined.Update(0.05f);
    }

    GameStateMachine mMachine;
    nettest::GamePeer mPeer;
    // The joining machine's world; it goes after the network, as a game's world does.
    World mJoined;
};
}  // namespace

TEST_F(BodyNetwork, TheBodyOfACreatureKilledOnTheHostAndItsCrystalAreOnBothMachines)
{
    const int32_t unitId = KillOnTheHost();
    ASSERT_NE(unitId, 0);
    DyingThing* body = HostsBody();
    AnimaCrystal* crystal = HostsCrystal();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(crystal, nullptr);

    JoiningMachine machine(mJoined);
    JoinerHears(machine);
    ASSERT_NE(GetLocalSpectre(), nullptr) << "the joining machine views the world from its avatar";
    EXPECT_EQ(FindActive<Creature>(mJoined, unitId), nullptr) << "the creature left as on the host";

    auto* seen = FindActive<DyingThing>(mJoined, body->GetId());
    ASSERT_NE(seen, nullptr) << "the body is on the joining machine";
    EXPECT_EQ(seen->mCreatureId, unitId);
    EXPECT_EQ(seen->mAnima, body->mAnima);
    EXPECT_EQ(seen->mCrystalName, body->mCrystalName);
    EXPECT_EQ(seen->GetPlayerId(), body->GetPlayerId());
    EXPECT_EQ(seen->mRsrcName, body->mRsrcName) << "it takes the creature's look";
    EXPECT_LT((seen->GetPosition() - kUnitAt).Length(), 0.01f);
    EXPECT_EQ(CountNamedIn(mJoined, "DyingBody"), 1);

    auto* left = FindActive<AnimaCrystal>(mJoined, crystal->GetId());
    ASSERT_NE(left, nullptr) << "the crystal the body left is on the joining machine";
    EXPECT_EQ(left->mAmount, crystal->mAmount);
    EXPECT_EQ(left->mAmount, body->mAnima);
    EXPECT_EQ(CountNamedIn(mJoined, crystal->mName.CStr()), 1) << "only the host leaves crystals";
}

// A machine that joins after the creature left has never had it: the body it is given removes itself.
TEST_F(BodyNetwork, ABodyWhoseCreatureThisMachineNeverHadRemovesItself)
{
    const int32_t unitId = KillOnTheHost();
    ASSERT_NE(unitId, 0);
    DyingThing* body = HostsBody();
    ASSERT_NE(body, nullptr);

    JoiningMachine machine(mJoined);
    JoinerHears(machine, {unitId});
    ASSERT_NE(GetLocalSpectre(), nullptr);
    EXPECT_EQ(mJoined.FindThing(body->GetId()), nullptr);
}
