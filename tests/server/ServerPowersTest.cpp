// Rune powers as the servers pass them on (the effects themselves are the units' and tested there), and
// the deciding server's area messages and area damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/FakeServer.h"
#include "server/PowerRecord.h"
#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "tests/support/TempDir.h"
#include "world/ThingMessage.h"

namespace
{
using namespace servertest;

struct Applied
{
    PowerRecord power;
    bool decides;
};

std::vector<Applied>& AppliedPowers()
{
    static std::vector<Applied> applied;
    return applied;
}

// Records the powers the servers carry out instead of the units' effects; the real ones come back after.
class PowerHookGuard
{
public:
    PowerHookGuard() : mSaved(GetRunePowerHooks())
    {
        AppliedPowers().clear();
        RunePowerHooks hooks;
        hooks.apply = [](World&, const PowerRecord& power, bool decides)
        {
            AppliedPowers().push_back({power, decides});
            return true;
        };
        InstallRunePowerHooks(hooks);
    }
    ~PowerHookGuard() { InstallRunePowerHooks(mSaved); }

private:
    RunePowerHooks mSaved;
};

PowerRecord Sample()
{
    PowerRecord power;
    power.kind = 11;
    power.point = Vector3(1.5f, -2.0f, 3.25f);
    power.targetId = 0xFFFFFFF9u;  // a locally spawned thing's id
    power.runeId = 42;
    power.player = 2;
    return power;
}

// A message of the type followed by the record, as a machine sends it.
void SendPower(GServer& server, uint8_t type, const PowerRecord& power, uint32_t connection)
{
    Buffer message(PowerRecord::kBytes + 1);
    message.WriteU8(type);
    power.Write(message);
    server.ReceiveMessage(&message, connection);
}

// A thing that counts the messages of one id it is handed.
class Listener : public GameThing
{
public:
    explicit Listener(uint32_t watched) : mWatched(watched) {}
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == mWatched)
            mPayloads.push_back(ThingPayloadValue(payload));
        return GameThing::HandleMessage(id, payload, extra);
    }
    uint32_t mWatched;
    std::vector<int32_t> mPayloads;
};

class ServerPowersTest : public ::testing::Test
{
protected:
    ServerPowersTest()
    {
        testsupport::TestServerContext().mSetup.mArmies = 4;
        testsupport::TestServerContext().mNoAvatar = 1;
    }

    Listener* AddListener(int32_t id, uint32_t watched, Vector3 at, float radius)
    {
        auto* thing = new Listener(watched);
        thing->s.mId = id;
        thing->s.mCollisionRadius = radius;
        thing->SetPosition(at);
        mWorld.AddThing(thing);
        return thing;
    }

    GameSettingsGuard mGuard;
    PowerHookGuard mHooks;
    World mWorld;
};
}  // namespace

TEST_F(ServerPowersTest, ThePowerRecordIsTwentyEightBytesAndAShortOneIsRefused)
{
    Buffer message(PowerRecord::kBytes);
    Sample().Write(message);
    ASSERT_EQ(message.GetLength(), PowerRecord::kBytes);
    message.Rewind();
    PowerRecord read;
    ASSERT_TRUE(read.Read(message));
    EXPECT_EQ(read.kind, 11u);
    EXPECT_EQ(read.point.z, 3.25f);
    EXPECT_EQ(read.targetId, 0xFFFFFFF9u);
    EXPECT_EQ(read.runeId, 42u);
    EXPECT_EQ(read.player, 2u);

    Buffer cut(message.GetData(), PowerRecord::kBytes - 1);
    PowerRecord untouched;
    EXPECT_FALSE(untouched.Read(cut));
    EXPECT_EQ(untouched.runeId, 0u);
}

TEST_F(ServerPowersTest, TheHostCastsAJoinersPowerOnlyForItsOwnPlayerAndRunes)
{
    AddThing(mWorld, 42, 2, ThingKind::Rune);  // player 2's rune
    AddThing(mWorld, 43, 3, ThingKind::Rune);  // player 3's
    AddThing(mWorld, 44, 2, ThingKind::Creature);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    server.GetRecord(2)->connection = 77;
    testsupport::LogCapture log;

    PowerRecord other = Sample();
    other.player = 3;
    PowerRecord stolen = Sample();
    stolen.runeId = 43;
    SendPower(server, 38, other, 77);
    SendPower(server, 38, stolen, 77);
    SendPower(server, 38, Sample(), 12);  // a connection that never joined
    EXPECT_TRUE(AppliedPowers().empty());
    EXPECT_TRUE(log.Contains("refused a power of player 3 from player 2"));
    EXPECT_TRUE(log.Contains("paid by rune 43 of player 3"));

    // Paid by no thing, or by a thing of its own that is no rune: refused before anything is cast.
    for (uint32_t rune : {999u, 44u})
    {
        PowerRecord unpaid = Sample();
        unpaid.runeId = rune;
        SendPower(server, 38, unpaid, 77);
        EXPECT_TRUE(log.Contains("paid by thing " + std::to_string(rune) + ", which is no rune"));
    }
    EXPECT_TRUE(AppliedPowers().empty());

    SendPower(server, 38, Sample(), 77);
    ASSERT_EQ(AppliedPowers().size(), 1u);
    EXPECT_TRUE(AppliedPowers()[0].decides);
    EXPECT_EQ(AppliedPowers()[0].power.point.x, 1.5f);

    // A host's own power is applied at once; a power beyond the eighteen goes nowhere.
    AppliedPowers().clear();
    gServer = &server;
    UseSpectrePower(Sample());
    PowerRecord beyond = Sample();
    beyond.kind = 18;
    UseSpectrePower(beyond);
    gServer = nullptr;
    ASSERT_EQ(AppliedPowers().size(), 1u);
}

TEST_F(ServerPowersTest, AJoiningMachineAppliesTheHostsPowerWithoutDecidingAnything)
{
    FakeServer server(&mWorld);
    SendPower(server, 90, Sample(), 0xFFFFFFFFu);
    ASSERT_EQ(AppliedPowers().size(), 1u);
    EXPECT_FALSE(AppliedPowers()[0].decides);
    EXPECT_EQ(AppliedPowers()[0].power.targetId, 0xFFFFFFF9u);

    // A cut record and a request meant for the host change nothing.
    Buffer cut(12);
    cut.WriteU8(90);
    const uint32_t kind = 11;
    cut.Write(4, &kind);
    server.ReceiveMessage(&cut, 0xFFFFFFFFu);
    SendPower(server, 38, Sample(), 0xFFFFFFFFu);
    EXPECT_EQ(AppliedPowers().size(), 1u);
}

TEST_F(ServerPowersTest, AreaMessagesReachExactlyTheThingsWhoseSpheresMeetTheArea)
{
    struct Case
    {
        float x;
        float radius;
        bool reached;
    };
    // Around the origin with radius 100: the thing's own sphere counts, touching does not.
    const Case cases[] = {{0.0f, 1.0f, true},    {99.0f, 0.5f, true},  {105.0f, 10.0f, true},
                          {110.0f, 10.0f, false}, {150.0f, 5.0f, false}, {-109.0f, 10.0f, true}};
    std::vector<Listener*> things;
    int32_t id = 10;
    for (const Case& c : cases)
        things.push_back(AddListener(id++, ThingMsgExperience, Vector3(c.x, 0.0f, 0.0f), c.radius));
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    gServer = &server;
    SendToObjectsInRadiusEverywhere(Vector3(0.0f, 0.0f, 0.0f), 100.0f, ThingMsgExperience, 7, 0);
    for (size_t i = 0; i < things.size(); ++i)
        EXPECT_EQ(things[i]->mPayloads.size(), cases[i].reached ? 1u : 0u) << "x " << cases[i].x;
    EXPECT_EQ(things[0]->mPayloads.front(), 7);

    // Area damage leaves the attacker out unless asked; inside the inner radius the damage is whole.
    Listener* attacker = AddListener(30, ThingMsgDamage, Vector3(5.0f, 0.0f, 0.0f), 2.0f);
    Listener* near = AddListener(31, ThingMsgDamage, Vector3(0.0f, 5.0f, 0.0f), 2.0f);
    SendScaledDamageToObjects(Vector3(0.0f, 0.0f, 0.0f), 20.0f, 120.0f, (50 << 8) | 3, 30, 0);
    EXPECT_TRUE(attacker->mPayloads.empty());
    ASSERT_EQ(near->mPayloads.size(), 1u);
    EXPECT_EQ(near->mPayloads[0], (50 << 8) | 3);
    SendScaledDamageToObjects(Vector3(0.0f, 0.0f, 0.0f), 20.0f, 120.0f, (50 << 8) | 3, 30, 1);
    EXPECT_EQ(attacker->mPayloads.size(), 1u);
    gServer = nullptr;
}

TEST_F(ServerPowersTest, AreaMessagesAreTheDecidingMachinesAlone)
{
    Listener* thing = AddListener(10, ThingMsgExperience, Vector3(0.0f, 0.0f, 0.0f), 5.0f);
    FakeServer server(&mWorld);
    gServer = &server;
    testsupport::LogCapture log;
    SendToObjectsInRadiusEverywhere(Vector3(0.0f, 0.0f, 0.0f), 100.0f, ThingMsgExperience, 7, 0);
    SendScaledDamageToObjects(Vector3(0.0f, 0.0f, 0.0f), 20.0f, 120.0f, 50 << 8, 0, 0);
    gServer = nullptr;
    EXPECT_TRUE(thing->mPayloads.empty());
    EXPECT_TRUE(log.Contains("WARNING: SendToObjectsInRadiusEverywhere called on client"));
    EXPECT_TRUE(log.Contains("WARNING: SendScaledDamageToObjects called on client"));
}
