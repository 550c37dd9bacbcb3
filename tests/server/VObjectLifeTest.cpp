/*
 * Sends damage, tick and removal messages to things in a small world, then reads their hit points,
 * activity and the messages they passed on. A Probe records the damage and death messages it gets
 * and hands them to VObject, so a test sees both the outcome and who was told. The fixture builds
 * a world and a live server on top of it. The global gServer decides which machine's role a thing
 * plays, and one test swaps it for a joining machine's server and back. Removal takes two steps: a
 * thing goes inactive at once and has left the world after the next Update.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/ServerFacade.h"
#include "tests/support/LiveServer.h"
#include "tests/support/StubServer.h"
#include "tests/world/ThingFixtures.h"
#include "world/Scenery.h"
#include "world/VObject.h"
#include "world/World.h"

using namespace thingtest;

namespace
{
// A seen thing that keeps the messages it is sent, with their payloads and extras.
class Probe : public VObject
{
public:
    // The payload is kept as the number ThingPayloadValue gives, not as the pointer, so a record
    // can be read after the call that sent it has returned.
    struct Seen
    {
        uint32_t id;
        int32_t payload;
        // For ThingMsgDamage this is the attacker's id; for ThingMsgDamageDone it is the number of
        // hit points the hit took.
        intptr_t extra;
    };
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        // Recorded before the base class acts, so a hit that kills stands in the list ahead of the
        // ThingMsgDie it causes.
        if (id == ThingMsgDamage || id == ThingMsgDamageDone || id == ThingMsgKilledOne || id == ThingMsgDie)
            mSeen.push_back({id, ThingPayloadValue(payload), extra});
        return VObject::HandleMessage(id, payload, extra);
    }
    // Returns the first match, so older messages hide newer ones until mSeen is cleared. The
    // pointer goes stale once another message is recorded, because the vector may move its
    // elements.
    const Seen* Find(uint32_t id) const
    {
        for (const Seen& seen : mSeen)
            if (seen.id == id)
                return &seen;
        return nullptr;
    }
    std::vector<Seen> mSeen;
};

class VObjectLifeTest : public testing::Test
{
protected:
    VObjectLifeTest() : mServer(mWorld) {}

    // The world is given the raw pointer and the tests don't delete it. Ids must differ among
    // things that are alive together, since attackers are named by id.
    Probe* Add(int32_t id, int32_t player, int32_t hitPoints)
    {
        auto* probe = new Probe();
        probe->GameThing::s.mId = id;
        probe->GameThing::s.mPlayerId = player;
        probe->s.mTotalHitPoints = hitPoints;
        probe->s.mCurHitPoints = hitPoints;
        // 255 is a factor of 1.0, so by default no type is resisted. The 0.9 in the type 0 results
        // is applied on top of this.
        for (uint8_t& factor : probe->s.mDamageFactors)
            factor = 255;
        mWorld.AddThing(probe);
        return probe;
    }
    // Packs a hit into one number, with the type in the low 8 bits and the signed amount above: 80
    // of type 0 is 0x5000. A type above 255 would spill into the amount.
    static int32_t Word(int32_t amount, int32_t type = 0) { return (amount << 8) | type; }
    void Damage(VObject& target, int32_t word, int32_t attacker)
    {
        target.HandleMessage(ThingMsgDamage, ThingPayload(word), attacker);
    }

    // Declared before mServer, which is constructed from it and so must be destroyed first.
    World mWorld;
    testsupport::LiveServer mServer;
};
}  // namespace

TEST_F(VObjectLifeTest, DamageCountsInFullFromEnemiesAndUnknownsAndATenthFromFriends)
{
    Probe* enemy = Add(20, 2, 10);
    Probe* friendly = Add(21, 1, 10);
    struct Case
    {
        const char* what;
        int32_t attacker;
        int32_t left;
    };
    const Case cases[] = {
        {"enemy", 20, 910},   // 100 x 0.9
        {"friend", 21, 991},  // 100 x 0.1 x 0.9
        {"nobody", 0, 910},
        {"gone", 999, 910},
    };
    for (const Case& c : cases)
    {
        Probe* target = Add(30, 1, 1000);
        Damage(*target, Word(100), c.attacker);
        EXPECT_EQ(target->s.mCurHitPoints, c.left) << c.what;
        // The next case adds id 30 again, so the old target is taken out first; the zero-length
        // update completes the removal without letting time pass.
        mWorld.RemoveThing(target);
        mWorld.Update(0.0f);
    }
    ASSERT_NE(enemy->Find(ThingMsgDamageDone), nullptr);
    // The attacker hears the victim's id as payload and the points really taken as extra: 90 for
    // the enemy, and 100 x 0.1 x 0.9 = 9 for the friend.
    EXPECT_EQ(enemy->Find(ThingMsgDamageDone)->payload, 30);
    EXPECT_EQ(enemy->Find(ThingMsgDamageDone)->extra, 90);
    EXPECT_EQ(friendly->Find(ThingMsgDamageDone)->extra, 9);
}

TEST_F(VObjectLifeTest, ImmuneThingsOwnHitsAndUnknownTypesChangeNothingAndHealingStopsAtTheTotal)
{
    Probe* target = Add(30, 1, 50);
    target->s.mCurHitPoints = 40;
    // A negative amount heals. The 10 missing points are restored and the rest of the 30 is lost.
    Damage(*target, Word(-30), 0);
    EXPECT_EQ(target->s.mCurHitPoints, 50);

    Damage(*target, Word(10), 30);  // its own id
    Damage(*target, Word(10, 11), 0);
    Damage(*target, Word(10, 255), 0);
    EXPECT_EQ(target->s.mCurHitPoints, 50);

    target->SetEffectTime1(1.0f);
    Damage(*target, Word(10), 0);
    EXPECT_EQ(target->s.mCurHitPoints, 50);

    // A thing already below zero takes no further damage, so even a large hit leaves the value as
    // it was.
    target->s.mCurHitPoints = -57;
    Damage(*target, Word(1000), 0);
    EXPECT_EQ(target->s.mCurHitPoints, -57);
}

TEST_F(VObjectLifeTest, ResistanceScalesTheTypeAndBlastsHardenTheFactors)
{
    Probe* target = Add(30, 1, 10000);
    target->s.mDamageFactors[2] = 0;
    target->s.mDamageFactors[4] = 128;
    Damage(*target, Word(100, 2), 0);
    EXPECT_EQ(target->s.mCurHitPoints, 10000);
    // 100 x 128 / 255 is 50 after truncation. The 0.9 seen with type 0 does not show with this
    // type.
    Damage(*target, Word(100, 4), 0);
    EXPECT_EQ(target->s.mCurHitPoints, 10000 - 50);

    // 1200 of type 3 scales every factor by 3 (capped at 1.0 afterwards).
    Damage(*target, Word(1200, 3), 0);
    // 128 x 3 = 384 is cut to 255. A factor of 0 stays 0 when multiplied and is then lifted to
    // 0.1, which is 255 x 0.1 = 25; a floor applied before the scaling would have given about 76.
    EXPECT_EQ(target->s.mDamageFactors[0], 255);
    EXPECT_EQ(target->s.mDamageFactors[4], 255);
    EXPECT_EQ(target->s.mDamageFactors[2], 25);  // at least 0.1
}

TEST_F(VObjectLifeTest, AKillTellsTheKillerDiesSpawnsItsRemainsAndLeavesTheWorld)
{
    auto* remains = new Scenery();
    remains->mName = String("Wreck");
    mWorld.mTemplates.AddTail(remains);

    Probe* killer = Add(20, 2, 10);
    Probe* victim = Add(30, 1, 50);
    // The name must match that of a template in mTemplates, from which the remains are made. The
    // position is set before the hit because the wreck appears where the victim died.
    victim->mDeathSpawnName = String("Wreck");
    victim->SetPosition(Vector3(5.0f, 6.0f, 7.0f));
    Damage(*victim, Word(100), 20);

    EXPECT_FALSE(victim->IsActive());
    ASSERT_NE(killer->Find(ThingMsgDamageDone), nullptr);
    EXPECT_EQ(killer->Find(ThingMsgDamageDone)->extra, 50);  // no more than it had
    ASSERT_NE(killer->Find(ThingMsgKilledOne), nullptr);
    EXPECT_EQ(killer->Find(ThingMsgKilledOne)->payload, 30);
    ASSERT_NE(victim->Find(ThingMsgDie), nullptr);
    EXPECT_EQ(victim->Find(ThingMsgDie)->payload, 20);

    // The template sits in its own list, so a count of one means exactly one wreck was spawned.
    int wrecks = 0;
    for (GameThing* thing : mWorld.GetThingTable())
        if (thing->mName == "Wreck")
        {
            ++wrecks;
            EXPECT_EQ(thing->GetPosition().x, 5.0f);
        }
    EXPECT_EQ(wrecks, 1);
    mWorld.Update(0.0f);
    EXPECT_EQ(mWorld.FindThing(30), nullptr);
}

namespace
{
// A joining machine's server: it decides nothing and keeps what it relays to the host.
class JoinerServer : public StubServer
{
public:
    bool IsServer() override { return false; }
    // Every player hostile to every other, as at the start.
    bool ArePlayersAllied(int32_t, int32_t, uint32_t mask) override { return (mask & 1) != 0; }
    void RelayThingMessage(GameThing*, uint32_t message, intptr_t, intptr_t) override
    {
        mRelayed.push_back(message);
    }
    std::vector<uint32_t> mRelayed;
};
}  // namespace

// What a hit took is each machine's own news: the source hears it on the machine that took the hit,
// deciding or joining, and it never crosses the wire.
TEST_F(VObjectLifeTest, EveryMachineTellsItsOwnSourceWhatAHitTook)
{
    Probe* attacker = Add(20, 2, 10);
    Probe* target = Add(30, 1, 1000);
    for (const bool deciding : {true, false})
    {
        SCOPED_TRACE(deciding ? "deciding" : "joining");
        JoinerServer joiner;
        if (!deciding)
            gServer = &joiner;
        // Find returns the oldest match, so without this the joining pass would read the message
        // left by the deciding pass.
        attacker->mSeen.clear();
        Damage(*target, Word(100), 20);
        // Restored before the assertions, because a failed ASSERT leaves the test at once and
        // gServer would then point at the destroyed joiner.
        gServer = &mServer.Get();
        ASSERT_NE(attacker->Find(ThingMsgDamageDone), nullptr);
        EXPECT_EQ(attacker->Find(ThingMsgDamageDone)->payload, 30);
        EXPECT_EQ(attacker->Find(ThingMsgDamageDone)->extra, 90);
        EXPECT_TRUE(joiner.mRelayed.empty());
    }
}

TEST_F(VObjectLifeTest, UnderWaterAThingDrownsEachSecondUnlessItStaysAboveTheWater)
{
    PlaneGround ground;
    ground.mWaterLevel = 10.0f;
    ScopedGround scoped(&ground);
    for (bool staysAbove : {false, true})
    {
        Probe* diver = Add(30, 1, 1000);
        if (staysAbove)
            diver->s.mPlacementFlags |= VObject::kPlaceAboveWater;
        float step = 0.4f;
        // The time under water runs 0.4, 0.8, 1.2; the third tick passes one second, deals the hit
        // and restarts the count at zero, so two more ticks leave 0.8. The surplus 0.2 is not
        // carried over.
        for (int i = 0; i < 5; ++i)
            diver->HandleMessage(ThingMsgTick, &step, 0);
        if (staysAbove)
            EXPECT_EQ(diver->s.mCurHitPoints, 1000);
        else
        {
            // Past one second at the third tick: 80 of type 0, from nobody.
            ASSERT_NE(diver->Find(ThingMsgDamage), nullptr);
            EXPECT_EQ(diver->Find(ThingMsgDamage)->payload, 0x5000);
            EXPECT_EQ(diver->Find(ThingMsgDamage)->extra, 0);
            EXPECT_EQ(diver->s.mCurHitPoints, 1000 - 72);
            EXPECT_FLOAT_EQ(diver->mUnderWaterTime, 0.8f);
        }
        mWorld.RemoveThing(diver);
        mWorld.Update(0.0f);
    }
}

TEST_F(VObjectLifeTest, ALimitedLifeEndsThroughTheServerAndMessage103RemovesOnTheOwnersBehalf)
{
    Probe* brief = Add(30, 1, 10);
    // Two ticks of 0.3 reach 0.6, so the life of 0.5 ends on the second tick and not on the first.
    brief->GameThing::s.mDuration = 0.5f;
    float step = 0.3f;
    brief->HandleMessage(ThingMsgTick, &step, 0);
    EXPECT_TRUE(brief->IsActive());
    brief->HandleMessage(ThingMsgTick, &step, 0);
    EXPECT_FALSE(brief->IsActive());

    Probe* told = Add(31, 2, 10);
    told->HandleMessage(ThingMsgRemoveSelf, ThingPayload(1), 0);
    EXPECT_FALSE(told->IsActive());
}

TEST_F(VObjectLifeTest, AreaDamageFallsOffFromTheInnerToTheOuterRadius)
{
    struct Case
    {
        float x;
        int32_t left;
    };
    // Radius 10 each; inner 20, outer 120, 100 points: d = distance - 10, at least 20.
    const Case cases[] = {{0.0f, 910}, {30.0f, 910}, {80.0f, 955}, {129.0f, 1000}, {200.0f, 1000}};
    std::vector<Probe*> targets;
    int32_t id = 40;
    for (const Case& c : cases)
    {
        Probe* target = Add(id++, 2, 1000);
        target->GameThing::s.mCollisionRadius = 10.0f;
        target->SetPosition(Vector3(c.x, 0.0f, 0.0f));
        targets.push_back(target);
    }
    SendScaledDamageToObjects(Vector3(0.0f, 0.0f, 0.0f), 20.0f, 120.0f, Word(100), 0, 0);
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(targets[i]->s.mCurHitPoints, cases[i].left) << cases[i].x;
}
