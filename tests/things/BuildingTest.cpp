/*
 * Puts buildings through their working life: paid construction, making creatures, decay, and what
 * plants, storages, hives, mines and gun towers do once they stand. A test spawns from a named
 * template and overwrites the fields its sums depend on. It then moves time on, either for one
 * thing with Tick or for the whole server in equal frames with RunFrames. Construction and
 * creature builds draw on the owner's anima stock, so that stock is filled before the frames run
 * and read back after them. Many tests set the progress to kDone first, because the behaviour they
 * look at belongs to a finished building.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Buffer.h"
#include "tests/things/ThingsFixture.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Rune.h"
#include "world/Fountain.h"

using namespace thingstest;

namespace
{
// Gives the tests a building with round numbers, so that the expected values can be worked out by
// hand: 30 anima over 10 s is 3 anima, or a tenth of the building, each second.
class BuildingTest : public ThingsTest
{
protected:
    // A barracks just placed: costs (30, 0, 0) over 10 s, 500 hit points, starting at 0.2 of its size
    // and full grown at half way.
    Building* PlaceBarracks(int32_t player = 1)
    {
        auto* building = Spawn<Building>("Barracks", player);
        // Only the first colour is overwritten. The sums of the tests count on the other two
        // colours of the template costing nothing.
        building->mRequiredAnima[0] = 30.0f;
        building->mBuildTime = 10.0f;
        building->s.mTotalHitPoints = 500;
        // Between the start and the threshold the size grows in a straight line: at progress 0.25
        // it is 0.2 + 0.8 x 0.25 / 0.5 = 0.6 of full size.
        building->mStartSize = 0.2f;
        building->mGrowThreshold = 0.5f;
        // The cost is multiplied by this factor, so 1 keeps the payments at the plain 30.
        building->mCostFactor = 1.0f;
        return building;
    }

    // The player's stock of every colour made exactly `stock`, as the game adds it up.
    void SetStock(int32_t player, const Vector3& stock)
    {
        // The increases below add to what is there, so the old stock has to go first. For the
        // total to end at `stock`, the next call must take the held amounts out, though its name
        // reads as if it stored them.
        const Vector3 held = Anima(player);
        EXPECT_TRUE(SetPlayerAnimaValues(player, held.x, held.y, held.z));
        // Reads x, y and z as an array of three, which needs them to lie one after another in
        // Vector3.
        for (int c = 0; c < 3; ++c)
            IncreasePlayerAnima(player, (&stock.x)[c], c);
    }

    // The server's ticks of frames of the game clock's length (whole milliseconds) for the seconds given,
    // and a few more.
    template <typename Done>
    void RunFrames(int frameMs, float seconds, Done done)
    {
        // The step is a rounded float, as 0.016 has no exact value. Its error adds up over
        // hundreds of frames, and the exact stock cases are there to exercise that.
        const float step = static_cast<float>(frameMs) * 0.001f;
        // The whole number division drops a last part of a frame, which the ten extra frames make
        // up for: 5 s at 16 ms gives 312 frames, only 4.992 s, and 322 with the extra ones.
        const int frames = static_cast<int>(seconds * 1000.0f) / frameMs + 10;
        // `done` is asked before each frame, so no frame runs after it turns true. A `done` that
        // stays false uses up all the frames.
        for (int frame = 0; frame < frames && !done(); ++frame)
            mServer->Update(step);
    }
};

// Costs, times and frame lengths whose payments add up a hair apart from the stock they are taken from.
struct ExactStockCase
{
    const char* what;
    // The cost before costFactor: 25 at 1.02 is really 25.5, and the stock is set to that product.
    Vector3 cost;
    float buildTime;
    int frameMs;
    float costFactor;
};
// The cases mix builds that end on a whole frame with builds that end inside one. 5 s is exactly
// 100 frames of 50 ms but 312.5 frames of 16 ms, so there the last payment is only part of a step.
const ExactStockCase kExactStockCases[] = {
    {"fence at 60 frames a second", {5.0f, 0.0f, 0.0f}, 5.0f, 16, 1.0f},
    {"mine at 20 frames a second", {10.0f, 0.0f, 0.0f}, 5.0f, 50, 1.0f},
    {"level bonus at 30 frames a second", {25.0f, 0.0f, 0.0f}, 5.0f, 33, 1.02f},
    {"level bonus over a long build", {40.0f, 0.0f, 0.0f}, 25.0f, 50, 1.02f},
    {"two colours", {5.0f, 20.0f, 0.0f}, 5.0f, 16, 1.0f},
};
}  // namespace

// Ticks of one second make each payment 3 of the 30, so progress, stock and hit points can be
// checked after each tenth.
TEST_F(BuildingTest, ConstructionIsPaidStepByStepAndHitPointsAndSizeFollow)
{
    IncreasePlayerAnima(1, 100.0f, 0);
    Building* building = PlaceBarracks();
    EXPECT_EQ(building->mBuildProgress, 0.0f);
    EXPECT_EQ(building->s.mCurHitPoints, 1);
    // The target size is read from mFullScale, as s.mScale holds the present size of the growing
    // building.
    const float fullX = building->mFullScale.x;

    for (int second = 1; second <= 9; ++second)
    {
        Tick(*building, 1.0f);
        EXPECT_NEAR(building->mBuildProgress, 0.1f * second, 1e-4f) << second;
        EXPECT_NEAR(Anima(1).x, 100.0f - 3.0f * second, 1e-3f);
        EXPECT_TRUE(building->mbConstructing);
    }
    // The building starts with 1 hit point and 0.9 of 500 adds about 450. The margin of one leaves
    // room for rounding.
    EXPECT_NEAR(building->s.mCurHitPoints, 451, 1);
    // Full size is reached at half way, so at 0.9 the building no longer grows.
    EXPECT_FLOAT_EQ(building->s.mScale.x, fullX);
    Tick(*building, 1.0f);
    // Compared exactly, unlike the steps before: the last payment has to land on kDone and on all
    // the hit points, not a hair below from adding up ten tenths.
    EXPECT_EQ(building->mBuildProgress, Building::kDone);
    EXPECT_EQ(building->s.mCurHitPoints, 500);
    EXPECT_FALSE(building->mbConstructing);
    EXPECT_NEAR(Anima(1).x, 70.0f, 1e-3f);
}

TEST_F(BuildingTest, GrowingSizeAndStallingWithoutAnima)
{
    // 7.5 is what 2.5 s cost at 3 a second, so the first tick empties the stock.
    IncreasePlayerAnima(1, 7.5f, 0);
    Building* building = PlaceBarracks();
    const float fullX = building->mFullScale.x;
    Tick(*building, 2.5f);  // 7.5 paid: a quarter
    EXPECT_NEAR(building->mBuildProgress, 0.25f, 1e-5f);
    EXPECT_NEAR(building->s.mScale.x, 0.6f * fullX, 1e-5f);

    // Nothing left: construction stalls without change, then goes on when anima comes.
    Tick(*building, 1.0f);
    EXPECT_NEAR(building->mBuildProgress, 0.25f, 1e-5f);
    // The flag falls when a step cannot be paid, while the progress stays. It therefore tells
    // whether building goes on, not whether the building is done.
    EXPECT_FALSE(building->mbConstructing);
    // One second's share: 3 of 30 takes the progress from 0.25 to 0.35.
    IncreasePlayerAnima(1, 3.0f, 0);
    Tick(*building, 1.0f);
    EXPECT_NEAR(building->mBuildProgress, 0.35f, 1e-5f);
    EXPECT_TRUE(building->mbConstructing);
}

// Rounded payments can leave the stock a hair short of the last share. An owner who had the whole
// cost must still get the building, with no remainder in either direction.
TEST_F(BuildingTest, AnOwnerHoldingExactlyTheCostFinishesTheBuilding)
{
    for (const ExactStockCase& c : kExactStockCases)
    {
        Building* building = PlaceBarracks();
        building->mRequiredAnima[0] = c.cost.x;
        building->mRequiredAnima[1] = c.cost.y;
        building->mRequiredAnima[2] = c.cost.z;
        building->mBuildTime = c.buildTime;
        building->mCostFactor = c.costFactor;
        // The stock is the full price with the factor in it, and nothing to spare.
        SetStock(1, c.costFactor * c.cost);
        RunFrames(c.frameMs, c.buildTime, [&] { return building->IsFinished(); });
        EXPECT_EQ(building->mBuildProgress, Building::kDone) << c.what;
        EXPECT_FALSE(building->mbConstructing) << c.what;
        const Vector3 left = Anima(1);
        for (float amount : {left.x, left.y, left.z})
            EXPECT_NEAR(amount, 0.0f, 1e-4f) << c.what;
        // Out of the next case's way, finished or not: removed, and gone after the server's next tick.
        mServer->RemoveObject(0, static_cast<uint32_t>(building->GetId()));
        // A step of no length lets the removal go through without any building time passing.
        mServer->Update(0.0f);
    }
}

// The counterpart of the test above: what is forgiven for rounding must not cover a real shortfall
// of 0.25.
TEST_F(BuildingTest, AnOwnerShortOfMoreThanTheLastShareStallsAndKeepsWhatItCannotPay)
{
    Building* building = PlaceBarracks();
    // 30 over 10 s in steps of 0.099: 0.25 short stops it at 99 % with 0.05 in stock, less than a step.
    SetStock(1, Vector3(29.75f, 0.0f, 0.0f));
    // Runs 363 + 10 frames, though the stock pays for only 300 steps (300 x 0.099 = 29.7). The
    // remaining frames show that the stall lasts and takes nothing more.
    RunFrames(33, 12.0f, [] { return false; });
    EXPECT_NEAR(building->mBuildProgress, 0.99f, 1e-4f);
    EXPECT_FALSE(building->mbConstructing);
    EXPECT_NEAR(Anima(1).x, 0.05f, 1e-3f);
}

TEST_F(BuildingTest, FreeAndInstantBuildsFinishAtOnce)
{
    struct Case
    {
        const char* what;
        float cost;
        float buildTime;
    };
    // A free building is done in one tick of 0.1 s in spite of its 10 s. One without a build time
    // is done in the same tick but still pays its whole 30.
    for (const Case& c : {Case{"costs nothing", 0.0f, 10.0f}, Case{"no build time", 30.0f, 0.0f}})
    {
        IncreasePlayerAnima(1, 100.0f, 0);
        // Read anew for each case, because the stock carries over: 100 before the first case, 200
        // before the second, which leaves 170.
        const float before = Anima(1).x;
        Building* building = PlaceBarracks();
        building->mRequiredAnima[0] = c.cost;
        building->mBuildTime = c.buildTime;
        Tick(*building, 0.1f);
        EXPECT_EQ(building->mBuildProgress, Building::kDone) << c.what;
        EXPECT_NEAR(Anima(1).x, before - c.cost, 1e-3f) << c.what;
    }
}

TEST_F(BuildingTest, ASavedUnfinishedBuildingKeepsWhatWasPaid)
{
    IncreasePlayerAnima(1, 100.0f, 0);
    Building* building = PlaceBarracks();
    // Four payments of 3 make 12 of 30, the 0.4 that the loaded building must show.
    for (int i = 0; i < 4; ++i)
        Tick(*building, 1.0f);
    Buffer state(4096);
    building->HandleMessage(ThingMsgSave, &state, 0);
    // Loading reads from the start of what was just written.
    state.Rewind();
    Building loaded;
    loaded.HandleMessage(ThingMsgLoad, &state, 0);
    EXPECT_NEAR(loaded.mBuildProgress, 0.4f, 1e-5f);
    EXPECT_NEAR(loaded.mAnimaPaid[0], 12.0f, 1e-4f);
    // The next step goes on from there, not from nothing.
    loaded.GameThing::s.mPlayerId = 1;
    // The owner set above pays for this step: 12 + 3 of 30 is 0.5.
    Tick(loaded, 1.0f);
    EXPECT_NEAR(loaded.mBuildProgress, 0.5f, 1e-4f);
}

TEST_F(BuildingTest, ACreatureBuildPaysOverTheBuildTimeAndReleasesTheCreature)
{
    IncreasePlayerAnima(1, 100.0f, 0);
    Building* building = PlaceBarracks();
    // Finished by hand, so that the ticks and the stock go into the creature and not into
    // construction.
    building->mBuildProgress = Building::kDone;
    const int32_t index = mWorld.FindPrototypeIndex("AAA");
    auto* prototype = dynamic_cast<Creature*>(mWorld.GetPrototype(index));
    // Cost and time are set on the template, which is what the building is making, and before the
    // build starts. 10 over 20 s is 0.5 a second.
    prototype->mRequiredAnima[0] = 10.0f;
    prototype->mBuildTime = 20.0f;
    building->BuildCreature(index);
    // Set after BuildCreature, so that it replaces whatever the call left there.
    building->mCreatureCostFactor = 1.0f;
    ASSERT_EQ(building->mBuildPrototype, prototype);

    // Small steps (0.5 a second at 60 frames) do not finish the build before it is paid.
    int creatures = 0;
    // 19 of the 20 seconds: 9.5 of 10 is paid, which is the 0.95 below, and no creature may be out
    // yet.
    for (int frame = 0; frame < 60 * 19; ++frame)
        Tick(*building, 1.0f / 60.0f);
    for (GameThing* thing : mWorld.GetThingTable())
        creatures += thing->IsKind(Creature::kKindBit) ? 1 : 0;
    EXPECT_EQ(creatures, 0);
    EXPECT_NEAR(building->GetCreatureBuildProgress(), 0.95f, 0.01f);
    // 80 frames where 60 complete the payment. The 20 left over must not bring out a second
    // creature.
    for (int frame = 0; frame < 80; ++frame)
        Tick(*building, 1.0f / 60.0f);
    for (GameThing* thing : mWorld.GetThingTable())
        if (thing->IsKind(Creature::kKindBit))
        {
            ++creatures;
            EXPECT_EQ(thing->GetPlayerId(), 1);
            // It leaves along the building's axis, passing through it for a while.
            EXPECT_GT(thing->GetVelocity().Length(), 0.0f);
            EXPECT_EQ(static_cast<VObject*>(thing)->GetStatusTimer(2), 5.0f);
        }
    EXPECT_EQ(creatures, 1);
    EXPECT_EQ(building->mBuildPrototype, nullptr);
    // The margin is wider than one frame's payment, 0.5 / 60 or about 0.008.
    EXPECT_NEAR(Anima(1).x, 90.0f, 0.02f);
}

TEST_F(BuildingTest, AnOwnerHoldingExactlyTheCostOfACreatureGetsIt)
{
    Building* building = PlaceBarracks();
    building->mBuildProgress = Building::kDone;
    const int32_t index = mWorld.FindPrototypeIndex("AAA");
    auto* prototype = dynamic_cast<Creature*>(mWorld.GetPrototype(index));
    ASSERT_NE(prototype, nullptr);
    // 15 over 10 s is exactly 625 frames of 16 ms, while 10 over 5 s ends in the middle of a
    // frame. The last case pays 20 x 1.02 = 20.4 in 100 frames.
    const ExactStockCase cases[] = {
        {"60 frames a second", {10.0f, 0.0f, 0.0f}, 5.0f, 16, 1.0f},
        {"a rune's cost at 60 frames a second", {15.0f, 0.0f, 0.0f}, 10.0f, 16, 1.0f},
        {"level bonus at 20 frames a second", {20.0f, 0.0f, 0.0f}, 5.0f, 50, 1.02f},
    };
    for (const ExactStockCase& c : cases)
    {
        prototype->mRequiredAnima[0] = c.cost.x;
        prototype->mBuildTime = c.buildTime;
        building->BuildCreature(index);
        building->mCreatureCostFactor = c.costFactor;
        SetStock(1, c.costFactor * c.cost);
        // The building drops its template when the creature is out, so a null here is the sign
        // that the build has ended.
        RunFrames(c.frameMs, c.buildTime, [&] { return building->mBuildPrototype == nullptr; });
        EXPECT_EQ(building->mBuildPrototype, nullptr) << c.what;
        EXPECT_NEAR(Anima(1).x, 0.0f, 1e-4f) << c.what;
        // Clears a build that did not end, so that one failed case does not spoil the next.
        building->CancelBuild();
    }
}

TEST_F(BuildingTest, DecayHurtsEachPeriodAndAnImmuneBuildingIsLeftAlone)
{
    Building* building = Spawn<Building>("Barracks", 1);
    building->mBuildProgress = Building::kDone;
    building->s.mTotalHitPoints = building->s.mCurHitPoints = 1000;
    // Gives every kind of damage the same factor, so that the result does not hang on the
    // template.
    for (uint8_t& factor : building->s.mDamageFactors)
        factor = 255;
    // In spite of its name, this message with payload 1 starts the decay and leaves the building
    // in place. Payload 0, further down, ends it.
    building->HandleMessage(ThingMsgRemoveSelf, ThingPayload(1), 0);
    EXPECT_EQ(building->mDecayTimer, 1.5f);
    // 1.0 of the 1.5 s period has passed, so nothing is hurt yet. The next tick crosses the end of
    // the period once.
    Tick(*building, 1.0f);
    EXPECT_EQ(building->s.mCurHitPoints, 1000);
    Tick(*building, 1.0f);
    // trunc(0.5 + 0.2 x 1000 / 0.9) = 222, of which 0.9 is taken: 199.
    EXPECT_EQ(building->s.mCurHitPoints, 1000 - 199);

    // Decay counts as damage kind 9, so a zero factor there makes the building immune. The 2 s
    // that follow are longer than a period and would otherwise hurt it again.
    building->s.mDamageFactors[9] = 0;
    Tick(*building, 2.0f);
    EXPECT_EQ(building->s.mCurHitPoints, 1000 - 199);
    building->HandleMessage(ThingMsgRemoveSelf, ThingPayload(0), 0);
    // -1 stands for no decay running.
    EXPECT_EQ(building->mDecayTimer, -1.0f);
}

TEST_F(BuildingTest, AnAnimaPlantDrawsFromTheNearestFountainIntoItsOwnersStock)
{
    auto* fountain = Spawn<Fountain>("GreenFountain", 0, {200.0f, 100.0f, 0.0f});
    fountain->mState = Fountain::Flowing;
    // The fountain gives 2 a second, so a tick of 0.3 s yields 0.6.
    fountain->mRecordFloat = 2.0f;
    auto* plant = Spawn<AnimaPlant>("AnimaPlant", 1, {100.0f, 100.0f, 0.0f});
    plant->mBuildProgress = Building::kDone;
    plant->mCollectRadius = 400.0f;

    Tick(*plant, 0.3f);
    EXPECT_TRUE(plant->mbCollecting);
    EXPECT_EQ(plant->mFountainId, fountain->GetId());
    // The first 0.6 is held by the plant and is not yet in the stock. The second tick brings it to
    // 1.2, hands all of it over and leaves the plant with 0.
    EXPECT_NEAR(plant->mCollected, 0.6f, 1e-5f);
    Tick(*plant, 0.3f);
    // 1.2 asked and given; nothing of it is handed out again.
    EXPECT_NEAR(Anima(1).x, 1.2f, 1e-5f);
    EXPECT_EQ(plant->mCollected, 0.0f);
    EXPECT_EQ(fountain->CountCollectorsOfPlayer(1), 1);
    // Ten more ticks of 0.6 bring the total to 12 x 0.6 = 7.2. The number is even, so nothing is
    // left waiting in the plant.
    for (int i = 0; i < 10; ++i)
        Tick(*plant, 0.3f);
    EXPECT_NEAR(Anima(1).x, 7.2f, 1e-4f);

    // Out of reach: it stops and forgets the fountain.
    fountain->SetPosition(Vector3(900.0f, 100.0f, 0.0f));
    // The fountain is now 800 away, twice the collecting radius.
    Tick(*plant, 0.3f);
    EXPECT_FALSE(plant->mbCollecting);
    EXPECT_EQ(plant->mFountainId, 0);
}

// The fountain a plant remembers is looked up as a fountain: an id that names another kind of thing (a
// creature, an effect) is forgotten and the nearest fountain taken instead.
TEST_F(BuildingTest, AnAnimaPlantTakesOnlyAFountainForItsFountain)
{
    auto* fountain = Spawn<Fountain>("GreenFountain", 0, {200.0f, 100.0f, 0.0f});
    fountain->mState = Fountain::Flowing;
    auto* other = Spawn<GameThing>("AAA", 2, {150.0f, 100.0f, 0.0f});
    auto* plant = Spawn<AnimaPlant>("AnimaPlant", 1, {100.0f, 100.0f, 0.0f});
    ASSERT_TRUE(fountain && other && plant);
    plant->mBuildProgress = Building::kDone;
    plant->mCollectRadius = 400.0f;
    // The creature is 50 away and the fountain 100, so a search that went by distance alone would
    // settle on the wrong thing.
    plant->mFountainId = other->GetId();
    Tick(*plant, 0.3f);
    EXPECT_EQ(plant->mFountainId, fountain->GetId());
    EXPECT_TRUE(plant->mbCollecting);
}

TEST_F(BuildingTest, AStorageShowsHowFullItIs)
{
    auto* storage = Spawn<StorageBldg>("GreenStorage", 1);
    storage->mBuildProgress = Building::kDone;
    storage->mMaxFillScale = 2.0f;
    for (float& capacity : storage->mAnimaCapacity)
        capacity = 100.0f;
    Tick(*storage, 0.1f);
    // An empty storage shows a scale of 1, not 0. The scale is worked out in the tick, so a change
    // of the stored anima needs another tick to show.
    EXPECT_EQ(storage->mFillScale, 1.0f);
    storage->mAnimaStored[0] = 150.0f;
    Tick(*storage, 0.1f);
    EXPECT_FLOAT_EQ(storage->mFillScale, 1.5f);
}

TEST_F(BuildingTest, AHiveHoldsThreeRunesSpendsTheirChargesAndFreesThemWhenRemoved)
{
    auto* hive = Spawn<HiveBld>("HiveBld1", 1, {500.0f, 500.0f, 0.0f});
    Rune* runes[4];
    // The first two runes hold 7 charges of the kind spent below. The third holds 4 of another
    // kind and the fourth finds no room.
    const int32_t charges[4] = {2, 5, 4, 1};
    for (int i = 0; i < 4; ++i)
    {
        runes[i] = Spawn<Rune>("BattleRune", 0);
        runes[i]->mCharges = charges[i];
    }
    runes[2]->mType = 3;  // another kind of power
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(hive->AddRune(runes[i]));
    EXPECT_EQ(runes[0]->GetPlayerId(), 1);
    // A fourth lands beside the hive.
    const Vector3 before = runes[3]->GetPosition();
    hive->DeliverRune(runes[3]);
    EXPECT_EQ(runes[3]->mHolderId, 0u);
    EXPECT_NE(runes[3]->GetPosition().x, before.x);

    // 8 is more than the 7 that count, though less than the 11 in all three runes. A refused
    // payment must take nothing, as the next one relies on the full 2 and 5.
    EXPECT_FALSE(hive->SpendRuneCharges(0, 8));
    // Slots pay in order: 2 from the first rune, which is used up and leaves its slot, then 1 from
    // the second, which keeps 4.
    EXPECT_TRUE(hive->SpendRuneCharges(0, 3));
    EXPECT_FALSE(runes[0]->IsActive());
    EXPECT_EQ(runes[1]->mCharges, 4);
    EXPECT_EQ(runes[2]->mCharges, 4) << "a rune of another kind pays nothing";
    EXPECT_EQ(hive->mRuneIds[0], 0u);
    EXPECT_TRUE(runes[1]->SpendCharges(4));
    EXPECT_FALSE(runes[1]->IsActive());

    mWorld.RemoveThing(hive);
    // The removal is carried out in the world's update, and the runes are checked after it: no
    // holder and no owner.
    mWorld.Update(0.0f);
    EXPECT_EQ(runes[2]->mHolderId, 0u);
    EXPECT_EQ(runes[2]->GetPlayerId(), 0);
}

TEST_F(BuildingTest, AHiveShakesTheGroundUntilItHasRisen)
{
    // The list is shared beyond this world, so it is emptied before the test and again at its end.
    ClearAvoidedThings();
    auto* hive = Spawn<HiveBld>("HiveBld1", 1, {500.0f, 500.0f, 0.0f});
    ASSERT_NE(hive, nullptr);
    // Counts the entries instead of asking whether there is one, so a hive listed twice fails too.
    const auto shaking = [hive]
    { return std::count(GetAvoidedThings().begin(), GetAvoidedThings().end(), hive->GetId()); };
    ASSERT_EQ(shaking(), 1) << "a spawned hive shakes the ground";
    // Its other motions end while it rises: attacks, idling, work, death.
    for (int32_t motion : {2, 3, 4, 5, 8, 11})
    {
        // The message carries no motion, so the hive judges by its current one which motion has
        // ended.
        hive->mCurrentMotion = motion;
        hive->HandleMessage(ThingMsgMotionFinished, nullptr, 0);
        EXPECT_EQ(shaking(), 1) << "motion " << motion;
    }
    hive->mCurrentMotion = 10;
    hive->HandleMessage(ThingMsgMotionFinished, nullptr, 0);
    EXPECT_EQ(shaking(), 0) << "risen";
    ClearAvoidedThings();
}

TEST_F(BuildingTest, AMineGoesOffOnceAndHurtsWhatIsNear)
{
    auto* mine = Spawn<Mine>("Mine", 1, {100.0f, 100.0f, 0.0f});
    mine->mDamage = 100;
    mine->mBlastRadius = 80.0f;
    auto* near = Spawn<Creature>("AAA", 2, {150.0f, 100.0f, 0.0f});
    auto* far = Spawn<Creature>("AAA", 2, {400.0f, 100.0f, 0.0f});
    const int32_t nearBefore = near->VObject::s.mCurHitPoints;
    // A contact with payload 0 names no thing.
    mine->HandleMessage(ThingMsgCollision, ThingPayload(0), 0);
    EXPECT_TRUE(mine->IsActive()) << "the detector's empty contact sets nothing off";
    // The amount of a damage word sits above its low eight bits, so this is a hit of 10. The
    // second hit reaches a mine that has already gone off.
    mine->HandleMessage(ThingMsgDamage, ThingPayload(10 << 8), 0);
    mine->HandleMessage(ThingMsgDamage, ThingPayload(10 << 8), 0);
    EXPECT_TRUE(mine->mbExploded);
    EXPECT_FALSE(mine->IsActive());
    EXPECT_LT(near->VObject::s.mCurHitPoints, nearBefore);
    // 100 less the victim's tenth is 90, with no loss for the 50 of distance. Two blasts would
    // take 180.
    EXPECT_EQ(nearBefore - near->VObject::s.mCurHitPoints, 90) << "one blast only";
    EXPECT_EQ(far->VObject::s.mCurHitPoints, nearBefore);
}

TEST_F(BuildingTest, AGunTowerTurnsToItsTargetBeforeItFires)
{
    auto* tower = Spawn<GunTower>("GunTower1", 1, {0.0f, 0.0f, 0.0f});
    tower->mBuildProgress = Building::kDone;
    tower->mFireRate = 2.0f;
    auto* target = Spawn<Creature>("AAA", 2, {-100.0f, 0.0f, 0.0f});
    // Its projectile names no projectile template: it never fires and forgets the name.
    EXPECT_FALSE(tower->AttackStep(target));
    EXPECT_TRUE(tower->mProjectileName.IsEmpty());

    // A target on the tower's own spot has no direction, yet it must count as faced even with no
    // tolerance.
    EXPECT_TRUE(tower->IsFacing(Vector3(0.0f, 0.0f, 0.0f), 0.0f)) << "a target on the tower";
    tower->AimAt(target->GetPosition());
    int ticks = 0;
    // Faced means within 5 degrees (pi / 36). The limit of 100 ends the loop if the tower never
    // gets round.
    while (!tower->IsFacing(target->GetPosition(), 3.14159265f / 36.0f) && ticks < 100)
    {
        Tick(*tower, 0.1f);
        ++ticks;
    }
    // About one second of turning. A tower that snapped round in AimAt would need no ticks at all.
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 10);
}
