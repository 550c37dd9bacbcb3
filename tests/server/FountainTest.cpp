/*
 * Drives a fountain in a world with a live server and checks how its anima, its state and its list
 * of collectors change together. Anima leaves it through collectors or a suck attack, and running
 * out turns a flowing fountain to sinking. Ticks run the state timer, prune the collectors and
 * move a sunk fountain to a free spawn point. The last test passes its values through the update
 * record, the network state and the saved game.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Buffer.h"
#include "tests/support/LiveServer.h"
#include "tests/world/ThingFixtures.h"
#include "world/Fountain.h"
#include "world/MarkerPlaces.h"
#include "world/Scenery.h"
#include "world/World.h"

using namespace thingtest;

namespace
{
// Keeps the last damage-done reply, the victim's id from the payload and the amount from extra,
// then lets VObject handle the message as well.
class Collector : public VObject
{
public:
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == ThingMsgDamageDone)
        {
            mDoneVictim = ThingPayloadValue(payload);
            mDoneAmount = static_cast<int32_t>(extra);
        }
        return VObject::HandleMessage(id, payload, extra);
    }
    int32_t mDoneVictim = 0;
    int32_t mDoneAmount = 0;
};

class SpawnMark : public Scenery, public SpawnPlace
{
public:
    SpawnMark() { mKind |= SpawnPlace::kKindBit; }
};

class FountainTest : public testing::Test
{
protected:
    FountainTest() : mServer(mWorld) {}

    // Ids count up from 50, so a test's first fountain is 50, clear of the collectors' small ids
    // and the spawn point's 60. It starts Flowing because a rising one gives collectors nothing.
    Fountain* AddFountain(uint32_t flags, float anima)
    {
        auto* fountain = new Fountain();
        fountain->GameThing::s.mId = mNextId++;
        fountain->mFountainFlags = flags;
        fountain->mAnima = anima;
        fountain->mState = Fountain::Flowing;
        for (uint8_t& factor : fountain->s.mDamageFactors)
            factor = 255;
        mWorld.AddThing(fountain);
        return fountain;
    }
    Collector* AddCollector(int32_t id, int32_t player)
    {
        auto* collector = new Collector();
        collector->GameThing::s.mId = id;
        collector->GameThing::s.mPlayerId = player;
        mWorld.AddThing(collector);
        return collector;
    }
    static void Tick(Fountain& fountain, float seconds) { fountain.HandleMessage(ThingMsgTick, &seconds, 0); }

    int32_t mNextId = 50;
    World mWorld;
    // Built from mWorld, so it must be declared after it; it is then also destroyed first.
    testsupport::LiveServer mServer;
};
}  // namespace

TEST_F(FountainTest, CollectorsDrawWhatIsLeftAndADrainedFountainStartsSinking)
{
    struct Case
    {
        uint32_t flags;
        float anima;
        float asked;
        float given;
        float left;
        int32_t state;
    };
    // Asking 30 of 23 gives the 23 that are there and starts the sinking. Without kDepletable the
    // full 30 are given and the 23 stay.
    const Case cases[] = {
        {Fountain::kDepletable, 23.0f, 5.0f, 5.0f, 18.0f, Fountain::Flowing},
        {Fountain::kDepletable, 19.0f, 2.0f, 2.0f, 17.0f, Fountain::Flowing},
        {Fountain::kDepletable, 23.0f, 30.0f, 23.0f, 0.0f, Fountain::Sinking},
        {0, 23.0f, 30.0f, 30.0f, 23.0f, Fountain::Flowing},
    };
    for (const Case& c : cases)
    {
        Fountain* fountain = AddFountain(c.flags, c.anima);
        EXPECT_EQ(fountain->AddCollector(c.asked, 7), c.given) << c.anima << " asked " << c.asked;
        EXPECT_EQ(fountain->mAnima, c.left);
        EXPECT_EQ(fountain->mState, c.state);
        // Running dry also turns on kCycling, which none of the cases sets at the start.
        EXPECT_EQ((fountain->mFountainFlags & Fountain::kCycling) != 0, c.state == Fountain::Sinking);
        mWorld.RemoveThing(fountain);
        mWorld.Update(0.0f);
    }
}

TEST_F(FountainTest, ThreeCollectorsAtMostAndOnlyWhileFlowing)
{
    Fountain* fountain = AddFountain(0, 100.0f);
    AddCollector(1, 3);
    AddCollector(2, 3);
    AddCollector(3, 4);
    // Id 2 asks twice and is served twice but holds one place, so three places are in use when id
    // 4 is turned away.
    for (int32_t id : {1, 2, 3, 2})
        EXPECT_EQ(fountain->AddCollector(1.0f, id), 1.0f) << id;
    EXPECT_EQ(fountain->AddCollector(1.0f, 4), 0.0f);
    EXPECT_EQ(fountain->CountCollectorsOfPlayer(3), 2);
    EXPECT_EQ(fountain->CountCollectorsOfPlayer(4), 1);
    EXPECT_EQ(fountain->CountCollectorsOfPlayer(5), 0);

    // A collector that leaves the world is pruned at the next tick; one that is frozen too.
    mWorld.RemoveThing(mWorld.FindThing(1));
    mWorld.Update(0.0f);
    static_cast<VObject*>(mWorld.FindThing(3))->SetEffectTime3(2.0f);
    Tick(*fountain, 0.1f);
    EXPECT_EQ(fountain->CountCollectorsOfPlayer(3), 1);
    // Pruning writes 0 into a slot and does not close the gap: ids 1 and 3 leave slots 0 and 2,
    // and id 2 stays between them.
    EXPECT_EQ(fountain->mCollectors[0], 0);
    EXPECT_EQ(fountain->mCollectors[2], 0);

    fountain->mState = Fountain::Rising;
    EXPECT_EQ(fountain->AddCollector(1.0f, 2), 0.0f);
}

TEST_F(FountainTest, ASuckAttackDrainsAndTellsTheAttacker)
{
    Fountain* fountain = AddFountain(Fountain::kDepletable, 200.0f);
    Collector* sucker = AddCollector(9, 2);
    // The damage type sits in the low byte, 8 for a suck attack, with the strength above it; extra
    // is the attacker's id, where the reply goes. The reply carries what the fountain lost, 200 -
    // 110 = 90, not the strength of 100.
    fountain->HandleMessage(ThingMsgDamage, ThingPayload((100 << 8) | 8), 9);
    EXPECT_EQ(fountain->mAnima, 110.0f);
    EXPECT_EQ(sucker->mDoneVictim, 50);
    EXPECT_EQ(sucker->mDoneAmount, 90);

    // A strength of 200 meets only 110, so the anima stops at 0 rather than going negative.
    fountain->HandleMessage(ThingMsgDamage, ThingPayload((200 << 8) | 8), 9);
    EXPECT_EQ(fountain->mAnima, 0.0f);
    EXPECT_EQ(fountain->mState, Fountain::Sinking);

    // Other damage types go to the scenery's hit points (immune here).
    fountain->s.mCurHitPoints = -57;
    fountain->HandleMessage(ThingMsgDamage, ThingPayload((200 << 8) | 0), 9);
    EXPECT_EQ(fountain->s.mCurHitPoints, -57);
}

TEST_F(FountainTest, ACyclingFountainFlowsSinksAndADrainedOneIsRemovedAfterSinking)
{
    Fountain* fountain = AddFountain(Fountain::kCycling | Fountain::kDepletable, 50.0f);
    fountain->mFlowTime = 30;
    fountain->mFlowSpread = 10;
    fountain->mState = Fountain::Rising;
    fountain->mStateTime = 0.0f;
    Tick(*fountain, 0.1f);
    EXPECT_EQ(fountain->mState, Fountain::Flowing);
    EXPECT_GE(fountain->mStateTime, 25.0f);
    EXPECT_LE(fountain->mStateTime, 43.0f);
    EXPECT_NE(fountain->s.mPlacementFlags & VObject::kPlaceRecordFlag, 0u);

    // The host's timer runs down twice per tick.
    const float before = fountain->mStateTime;
    Tick(*fountain, 1.0f);
    EXPECT_FLOAT_EQ(fountain->mStateTime, before - 2.0f);

    // Less than one tick takes off, so Flowing ends here and the record flag, set when it began,
    // is cleared again.
    fountain->mStateTime = 0.5f;
    Tick(*fountain, 1.0f);
    EXPECT_EQ(fountain->mState, Fountain::Sinking);
    EXPECT_EQ(fountain->s.mPlacementFlags & VObject::kPlaceRecordFlag, 0u);

    // With the anima gone the cycle does not start over: the fountain ends Sunk and inactive
    // instead of waiting to rise again.
    fountain->mAnima = 0.0f;
    Tick(*fountain, 1.0f);
    EXPECT_EQ(fountain->mState, Fountain::Sunk);
    EXPECT_FALSE(fountain->IsActive());
}

TEST_F(FountainTest, AMovingFountainTakesAFreeSpawnPointAndFreesItWhenRemoved)
{
    auto* point = new SpawnMark();
    point->GameThing::s.mId = 60;
    point->mName = String("SpawnPoint");
    point->SetPosition(Vector3(300.0f, 400.0f, 0.0f));
    mWorld.AddThing(point);

    Fountain* fountain = AddFountain(Fountain::kCycling | Fountain::kMovesWhenSunk, 50.0f);
    fountain->mMoveTime = 12;
    // The move belongs to the step from Sinking to Sunk, so the fountain is set up with that step
    // due on the next tick. It then marks the point taken and waits exactly mMoveTime.
    fountain->mState = Fountain::Sinking;
    fountain->mStateTime = 0.0f;
    Tick(*fountain, 0.1f);
    EXPECT_EQ(fountain->mState, Fountain::Sunk);
    EXPECT_EQ(fountain->mSpawnPointId, 60);
    EXPECT_EQ(point->mTaken, 1);
    EXPECT_EQ(fountain->GetPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(fountain->mStateTime, 12.0f);

    Fountain* other = AddFountain(0, 1.0f);
    int32_t id = 0;
    // The fountain holds the world's one spawn point, so the search fails; after the removal below
    // the same call succeeds and puts 60 in id.
    EXPECT_FALSE(mWorld.PlaceAtSpawnPoint(id, -1));
    (void)other;
    mWorld.RemoveThing(fountain);
    mWorld.Update(0.0f);
    EXPECT_EQ(point->mTaken, 0);
    EXPECT_TRUE(mWorld.PlaceAtSpawnPoint(id, -1));
    EXPECT_EQ(id, 60);
}

TEST_F(FountainTest, StateRoundTripsThroughTheUpdateTheNetworkAndTheSavedGame)
{
    Fountain* fountain = AddFountain(Fountain::kDepletable, 23.5f);
    fountain->mState = Fountain::Sinking;
    fountain->mStateTime = 4.25f;
    fountain->SetPosition(Vector3(10.0f, 20.0f, 30.0f));

    Buffer update(64);
    fountain->WriteUpdate(update);
    ASSERT_EQ(update.GetLength(), Fountain::kUpdateBytes);
    EXPECT_EQ(update.GetData()[0], 68);
    EXPECT_EQ(update.GetData()[5], Fountain::Sinking);

    Fountain copy;
    update.Rewind();
    uint8_t type = 0;
    uint32_t id = 0;
    // The record opens with one type byte and four bytes of id, and the state follows at offset 5.
    // ReadUpdate starts there, so the caller must take the first five bytes off or the fields
    // would be read from the wrong places.
    update.Read(1, &type);
    update.Read(4, &id);
    ASSERT_TRUE(copy.ReadUpdate(update));
    EXPECT_EQ(copy.mState, Fountain::Sinking);
    EXPECT_EQ(copy.mStateTime, 4.25f);
    EXPECT_EQ(copy.mAnima, 23.5f);
    EXPECT_EQ(copy.GetPosition().z, 30.0f);

    fountain->mCollectors[1] = 77;
    // Each writing message has its reading one at the next number, which is why write + 1 loads
    // what was written.
    for (uint32_t write : {ThingMsgWriteState, ThingMsgSave})
    {
        Buffer state(4096);
        fountain->HandleMessage(write, &state, 0);
        const uint16_t length = state.GetLength();
        state.Rewind();
        Fountain loaded;
        loaded.HandleMessage(write + 1, &state, 0);
        EXPECT_EQ(state.GetLength(), length);
        EXPECT_EQ(loaded.mAnima, 23.5f);
        EXPECT_EQ(loaded.mState, Fountain::Sinking);
        // A saved game keeps the collectors, but the network state leaves them out, so the
        // receiver's slot stays 0.
        EXPECT_EQ(loaded.mCollectors[1], write == ThingMsgSave ? 77 : 0);
        EXPECT_EQ(loaded.GetPosition().y, 20.0f);
    }

    // A cut state fails whole.
    Buffer state(4096);
    fountain->HandleMessage(ThingMsgSave, &state, 0);
    // 30 bytes hold only the front of the saved state. The loaded fountain must keep its zeros,
    // not take the flags or the 23.5 from the part that could be read.
    Buffer cut(30);
    cut.Write(30, state.GetData());
    cut.Rewind();
    Fountain loaded;
    loaded.HandleMessage(ThingMsgLoad, &cut, 0);
    EXPECT_EQ(loaded.mAnima, 0.0f);
    EXPECT_EQ(loaded.mFountainFlags, 0u);
}
