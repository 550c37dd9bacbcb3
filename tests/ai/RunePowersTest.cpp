// The rune powers on a deciding server's world of demo things: each power's effect and cue, the checks
// made before a rune pays, what a joining machine leaves to the host, and a hive's next stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/AI.h"
#include "ai/SlaveCreatureAI.h"
#include "core/Buffer.h"
#include "core/LimitedLog.h"
#include "server/PowerRecord.h"
#include "server/ScenarioScript.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/things/JoiningMachine.h"
#include "tests/things/ThingsFixture.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Markers.h"
#include "things/Rune.h"
#include "things/RunePowers.h"
#include "things/SpecialFx.h"
#include "tools/writers/DemoEffects.h"
#include "world/CollisionDetector.h"
#include "world/Fountain.h"
#include "world/ThingLimits.h"

using namespace thingstest;

namespace
{
// Player 1 has the hive that holds the runes, and player 2 has the creature they are cast on. A
// test casts by filling a PowerRecord and handing it to UseSpectrePower, or to ApplyRunePower
// where it wants to choose between the deciding and the joining side.
class RunePowersTest : public ThingsTest
{
protected:
    RunePowersTest()
    {
        // Comes before the spawns, so that the creatures can be given AI brains; LastOrder and the
        // teleport test look into those.
        InstallAIBrains();
        mHive = Spawn<HiveBld>("HiveBld1", 1, {0.0f, 0.0f, 0.0f});
        mTarget = Spawn<Creature>("AAA", 2, {300.0f, 300.0f, 0.0f});
    }

    // The code, point and target of the last order waiting in the creature's brain; code -1 for none.
    static Order LastOrder(const Creature& creature)
    {
        // A creature without an AI brain gives -1 too, so a test that expects -1 has to make sure
        // first that there is a brain.
        Order none;
        none.code = -1;
        const AI* brain = AsAI(creature.GetBrain());
        return brain && !brain->GetOrders().empty() ? *brain->GetOrders().back() : none;
    }

    // A rune of the family with charges, held by player 1's hive.
    Rune* HeldRune(int32_t family, int32_t charges)
    {
        // The rune itself belongs to player 0; what ties it to player 1 is the hive that holds it.
        auto* rune = Spawn<Rune>("BattleRune", 0);
        rune->mType = family;
        rune->mCharges = charges;
        EXPECT_TRUE(mHive->AddRune(rune));
        return rune;
    }

    // Builds a cast by player 1. The kind packs family and level together: kind / 3 is the family
    // and kind % 3 + 1 the level, which is also the price in charges. Kind 11 is family 3 at level
    // 3 and costs 3. A null target or rune becomes id 0.
    static PowerRecord Power(uint32_t kind, const GameThing* target, const Rune* rune,
                             Vector3 point = {0.0f, 0.0f, 0.0f})
    {
        PowerRecord power;
        power.kind = kind;
        power.point = point;
        power.targetId = target ? static_cast<uint32_t>(target->GetId()) : 0;
        power.runeId = rune ? static_cast<uint32_t>(rune->GetId()) : 0;
        power.player = 1;
        return power;
    }

    HiveBld* mHive = nullptr;
    Creature* mTarget = nullptr;
};
}  // namespace

// Casts each listed kind once on a new creature and compares it with a predicate. Kinds 6, 8, 11
// and 15 to 17 are cast in the tests below, since their results show in orders, places or new
// things.
TEST_F(RunePowersTest, EachPowerChangesItsTargetAndTheRunePaysItsLevel)
{
    struct Case
    {
        uint32_t kind;
        // The target after the power, and its top speed before.
        std::function<bool(const Creature&, float)> changed;
    };
    const Case cases[] = {
        {0, [](const Creature& c, float) { return c.mAttackSpeed == 1.25f && c.mStrain == 1; }},
        {1, [](const Creature& c, float) { return c.VObject::s.mDamageFactors[0] == 172 && c.mStrain == 1; }},
        {2, [](const Creature& c, float speed)
         {
             // Enlarging adds a tenth: the blow of 20 becomes 22 and the one of 10 becomes 11.
             // Scale and speed are compared with 1.09, since a float product need not come out at
             // exactly 1.1.
             return c.VObject::s.mDamageFactors[0] == 195 && c.VObject::s.mScale.x > 1.09f && c.mMeleeMaxDamage[0] == 22 &&
                    c.mMeleeMinDamage[1] == 11 && c.GetMaxSpeed() > 1.09f * speed && c.mStrain == 1;
         }},
        {4, [](const Creature& c, float) { return c.mLevel >= 1 && c.mLevel <= 3 && c.mStrain == 1; }},
        {5, [](const Creature& c, float) { return c.mLevel == Creature::kMaxLevel; }},
        {7, [](const Creature& c, float) { return c.GetStatusTimer(3) == 20.0f; }},
        {9, [](const Creature& c, float speed)
         { return c.GetMaxSpeed() > 1.09f * speed && c.GetMaxSpeed() < 1.11f * speed && c.mStrain == 1; }},
        {10, [](const Creature& c, float) { return c.GetStatusTimer(0) == 60.0f; }},
        {12, [](const Creature& c, float) { return c.mTerrifyTimer == 30.0f; }},
        {13, [](const Creature& c, float) { return c.mBlastTimer == 3.0f; }},
        {14, [](const Creature& c, float) { return c.mQuakeTimer == 10.0f; }},
    };
    for (const Case& c : cases)
    {
        // A new creature for each case: the effects add up, and a strain of exactly 1 can only be
        // seen on one that has taken no power before.
        auto* target = Spawn<Creature>("AAA", 2, {300.0f, 300.0f, 0.0f});
        // From level 0 the level afterwards is the gain itself, which for kind 4 may be anything
        // from 1 to 3.
        target->mLevel = 0;
        target->mMeleeMinDamage[1] = 10;
        target->mMeleeMaxDamage[0] = 20;
        target->VObject::s.mDamageFactors[0] = 255;  // counts 0.9 at most: x 0.75 is 172, x 0.85 195
        // Has to be read before the cast, as the predicates compare the new top speed with it.
        const float speed = target->GetMaxSpeed();
        ASSERT_GT(speed, 0.0f);
        Rune* rune = HeldRune(static_cast<int32_t>(c.kind / 3), 5);
        UseSpectrePower(Power(c.kind, target, rune));
        EXPECT_TRUE(c.changed(*target, speed)) << "kind " << c.kind;
        EXPECT_EQ(rune->mCharges, 5 - static_cast<int32_t>(c.kind % 3 + 1)) << "kind " << c.kind;
        // Frees the slot in the hive, so that the next case's rune can be added.
        mHive->RemoveRune(rune);
    }
}

// Powers cast on one creature far more often than play needs: each number they grow stops at what a
// stored state holds, so the saved creature loads back whole and not as its template's copy.
TEST_F(RunePowersTest, ACreatureGrownByManyCastsSavesAndLoadsWhole)
{
    using namespace thinglimit;
    // One step of a case: the same power cast a number of times with a single rune. Steps run in
    // order, so a top level can be put on numbers that are already at their bound.
    struct Casts
    {
        uint32_t kind;
        int32_t times;
    };
    struct Case
    {
        const char* what;
        std::vector<Casts> casts;
        // A number the casts grow to its bound, and the bound.
        std::function<float(const Creature&)> grown;
        float bound;
        // Runs after the common set-up and before the first cast, for a case that has to start
        // from unusual numbers; by default it changes nothing.
        std::function<void(Creature&)> before = [](Creature&) {};
    };
    const auto blow = [](const Creature& c) { return static_cast<float>(c.mMeleeMaxDamage[0]); };
    // Looks at the speed the creature is moving with now, which is a number of its own beside its
    // top speed and has to stop at the bound too.
    const auto speed = [](const Creature& c) { return c.Mover::s.mCurSpeed; };
    const Case cases[] = {
        {"frenzies", {{0, 200}}, [](const Creature& c) { return c.mAttackSpeed; }, kStoredFactor},
        {"frenzies", {{0, 200}}, [](const Creature& c) { return c.mMeleeRate[0]; }, kStoredRate},
        {"enlargements", {{2, 200}}, blow, static_cast<float>(kStoredDamage)},
        {"enlargements, then the top level", {{2, 200}, {5, 1}}, blow, static_cast<float>(kStoredDamage)},
        {"enlargements past any size a float holds", {{2, 1000}},
         [](const Creature& c) { return c.VObject::s.mScale.x; }, kStoredFactor},
        {"hastes", {{9, 200}}, speed, kSpeed},
        {"hastes, then the top level", {{9, 200}, {5, 1}}, speed, kSpeed},
        {"the top level on the most a state holds", {{5, 1}},
         [](const Creature& c) { return static_cast<float>(c.VObject::s.mTotalHitPoints); },
         static_cast<float>(kStoredHitPoints),
         [](Creature& c)
         {
             // The creature starts with the most hit points a state can hold, so any rise from the
             // new level would go past the bound.
             c.VObject::s.mTotalHitPoints = c.VObject::s.mCurHitPoints = kStoredHitPoints;
             c.mRangedDamageFactor = kStoredFactor;
         }},
    };
    // A thing's saved state as plain bytes, so that two things can be compared in everything they
    // store without naming the fields.
    const auto stateOf = [](GameThing& thing)
    {
        Buffer out(4096);
        thing.HandleMessage(ThingMsgSave, &out, 0);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
    };
    for (const Case& c : cases)
    {
        auto* target = Spawn<Creature>("AAA", 2, {300.0f, 300.0f, 0.0f});
        target->mLevel = 0;
        target->mMeleeMinDamage[1] = 10;
        target->mMeleeMaxDamage[0] = 20;
        target->mMeleeRate[0] = 1.0f;
        // The haste cases measure the current speed, so it must start from a real value.
        target->Mover::s.mCurSpeed = target->GetMaxSpeed();  // on its way
        c.before(*target);
        for (const Casts& casts : c.casts)
        {
            // Three charges a cast cover the highest price: 200 enlargements use up all 600, while
            // 200 frenzies use only 200.
            Rune* rune = HeldRune(static_cast<int32_t>(casts.kind / 3), 3 * casts.times);
            for (int32_t i = 0; i < casts.times; ++i)
            {
                target->mStrain = 0;  // strain past five kills
                UseSpectrePower(Power(casts.kind, target, rune));
            }
            mHive->RemoveRune(rune);
        }
        // A creature killed by the casts would make the comparisons below meaningless.
        ASSERT_TRUE(target->IsActive()) << c.what;
        EXPECT_EQ(c.grown(*target), c.bound) << c.what;

        const std::vector<uint8_t> bytes = stateOf(*target);
        // The copy starts out with the template's numbers, so a load that is refused shows up as a
        // difference from the grown creature.
        std::unique_ptr<GameThing> copy(mWorld.FindPrototype("AAA")->Clone());
        Buffer in(static_cast<uint16_t>(bytes.size()));
        in.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
        // Writing leaves the position at the end, and the load has to read from the start.
        in.Rewind();
        testsupport::LogCapture log;
        copy->HandleMessage(ThingMsgLoad, &in, 0);
        EXPECT_FALSE(log.Contains("Bad stored state")) << c.what << ": " << log.Text();
        // Saving the copy again must give the same bytes, which covers every stored field and not
        // only the one this case grows.
        EXPECT_EQ(stateOf(*copy), bytes) << c.what;
        EXPECT_EQ(c.grown(*AsCreature(copy.get())), c.bound) << c.what;
    }
}

// Kinds 6 to 8 turn into an order for the target's brain, and kinds 15 and 16 into new things. The
// first half casts as the deciding side; the second passes false to ApplyRunePower and expects the
// price to be paid without orders or things.
TEST_F(RunePowersTest, ThePowersThatCommandGiveTheirOrdersOnlyWhereTheGameIsDecided)
{
    Rune* rune = HeldRune(2, 20);
    const Vector3 point(50.0f, 60.0f, 0.0f);
    struct Case
    {
        uint32_t kind;
        int32_t code;
    };
    for (const Case& c : {Case{6, OrderDistracted}, Case{7, OrderFrozen}, Case{8, OrderTraitor}})
    {
        UseSpectrePower(Power(c.kind, mTarget, rune, point));
        const Order order = LastOrder(*mTarget);
        EXPECT_EQ(order.code, c.code) << "kind " << c.kind;
        // The point of the cast goes along with the order, even for the powers that do not need a
        // place.
        EXPECT_EQ(order.position.x, 50.0f);
        EXPECT_EQ(order.target, mTarget->GetId());
    }
    EXPECT_EQ(rune->mCharges, 20 - 1 - 2 - 3);

    // A joining machine pays as the host did and leaves orders and things to the host's messages.
    auto* other = Spawn<Creature>("AAA", 2);
    // Without this check the -1 expected below could also mean that the creature has no brain.
    ASSERT_NE(AsAI(other->GetBrain()), nullptr);
    for (uint32_t kind : {6u, 7u, 8u})
        ApplyRunePower(mWorld, Power(kind, other, rune), false);
    EXPECT_EQ(LastOrder(*other).code, -1);
    EXPECT_EQ(other->GetStatusTimer(3), 20.0f) << "the freeze's timer runs everywhere";
    EXPECT_EQ(rune->mCharges, 14 - 6);
    Rune* prosperity = HeldRune(5, 10);
    // A free spawn point stands ready, so a fountain that does not appear was left to the host and
    // not given up for want of a place. The count is taken after this spawn.
    Spawn("SpawnPoint", 1);
    const int32_t withPoint = mWorld.GetThingTable().GetCount();
    for (uint32_t kind : {15u, 16u})
        ApplyRunePower(mWorld, Power(kind, nullptr, prosperity, {10.0f, 10.0f, 0.0f}), false);
    EXPECT_EQ(mWorld.GetThingTable().GetCount(), withPoint);
    EXPECT_EQ(prosperity->mCharges, 10 - 1 - 2);
}

// Every refused cast must leave the target's level and strain and the charges of both runes as
// they were. Each case is meant to fail for one reason only, so the rest of its record is kept
// valid.
TEST_F(RunePowersTest, NothingHappensAndNothingIsPaidWhenAPowerCannotBeCast)
{
    testsupport::LogCapture log;
    Rune* rune = HeldRune(1, 2);
    // Enough charges for the power tried with it, but no hive was given this rune.
    auto* loose = Spawn<Rune>("BattleRune", 0);
    loose->mType = 0;
    loose->mCharges = 3;
    GameThing* house = Spawn("Barracks", 2);

    struct Case
    {
        const char* what;
        PowerRecord power;
    };
    PowerRecord gone = Power(4, mTarget, rune);
    // An id that no thing has, as if the target had gone between the cast and its arrival.
    gone.targetId = 123456;
    PowerRecord noRune = Power(4, mTarget, nullptr);
    noRune.runeId = 654321;
    const Case cases[] = {
        {"the target is gone", gone},
        {"a creature power on a building", Power(3, house, rune)},
        {"a level-1 creature cannot lose two levels", Power(3, mTarget, rune)},
        {"the rune holds too few charges", Power(5, mTarget, rune)},
        {"no hive holds the rune", Power(0, mTarget, loose)},
        {"no such rune", noRune},
        {"no such power", Power(18, mTarget, rune)},
    };
    // One level is too few for kind 3, which takes two. It also gives the loop a known level to
    // compare with.
    mTarget->mLevel = 1;
    for (const Case& c : cases)
    {
        UseSpectrePower(c.power);
        EXPECT_EQ(mTarget->mLevel, 1) << c.what;
        EXPECT_EQ(mTarget->mStrain, 0) << c.what;
        EXPECT_EQ(rune->mCharges, 2) << c.what;
        EXPECT_EQ(loose->mCharges, 3) << c.what;
    }
    EXPECT_TRUE(log.Contains("Rune not found. This is valid, but unusual. Be warned!!!! "));

    // The last charges used up: the rune leaves its hive and the world.
    mTarget->mLevel = 4;
    // Kind 4 costs 2, exactly what the refused casts have left in the rune.
    UseSpectrePower(Power(4, mTarget, rune));
    EXPECT_GT(mTarget->mLevel, 4);
    EXPECT_FALSE(rune->IsActive());
    // An empty slot in the hive holds id 0.
    EXPECT_EQ(mHive->mRuneIds[0], 0u);
}

TEST_F(RunePowersTest, TheTeleportMovesTheTargetAndTellsItsBrain)
{
    // The flashes are made from effect templates, which have to be in the world before the cast.
    // The bytes are binary, hence the stream's mode.
    std::istringstream effects(tools::KstTemplatesBytes(tools::DemoEffectTemplates()), std::ios::binary);
    ASSERT_TRUE(mWorld.ReadTemplates(effects));
    Rune* rune = HeldRune(3, 3);
    const Vector3 point(900.0f, 800.0f, 0.0f);
    // Kind 11 is the third level of family 3, so it takes all three charges at once.
    UseSpectrePower(Power(11, mTarget, rune, point));
    int yellowFlashes = 0;
    for (GameThing* thing : mWorld.GetThingTable())
        if (auto* blast = dynamic_cast<Explosion1*>(thing); blast && blast->mTexture == "yellow_blast_anim")
            ++yellowFlashes;
    EXPECT_EQ(yellowFlashes, 2) << "where it left and where it landed";
    EXPECT_EQ(mTarget->GetPosition().x, 900.0f);
    EXPECT_EQ(mTarget->GetPosition().y, 800.0f);
    auto* brain = dynamic_cast<SlaveCreatureAI*>(AsAI(mTarget->GetBrain()));
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(brain->mHome.y, 800.0f) << "the brain heard where it is now";
    EXPECT_EQ(rune->mCharges, 0);
}

TEST_F(RunePowersTest, ProsperityPlantsAFreePlantAndRaisesFountainsAtFreeSpawnPoints)
{
    testsupport::LogCapture log;
    Rune* rune = HeldRune(5, 12);
    // Planting needs only the point. The rune's own id stands in as the target here, and the cast
    // must work all the same.
    UseSpectrePower(Power(15, rune, rune, {400.0f, 420.0f, 0.0f}));
    Building* plant = nullptr;
    for (GameThing* thing : mWorld.GetThingTable())
        if (thing->mName == "AnimaPlant")
            plant = AsBuilding(thing);
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->GetPlayerId(), 1);
    EXPECT_TRUE(plant->mbFreeBuild);
    EXPECT_EQ(plant->GetPosition().y, 420.0f);

    auto* point = Spawn<SpawnPoint>("SpawnPoint", 1, {700.0f, 100.0f, 0.0f});
    PowerRecord green = Power(16, nullptr, rune);
    UseSpectrePower(green);
    Fountain* fountain = nullptr;
    // The position tells the new fountain from others that may already be in the world: it has to
    // stand on the spawn point at x 700.
    for (GameThing* thing : mWorld.GetThingTable())
        if (Fountain* f = AsFountain(thing); f && f->GetPosition().x == 700.0f)
            fountain = f;
    ASSERT_NE(fountain, nullptr);
    EXPECT_EQ(fountain->GetPlayerId(), 0);
    EXPECT_EQ(fountain->mSpawnPointId, point->GetId());
    // Fountain and spawn point are tied both ways: the fountain keeps the point's id, and the
    // point is marked as taken so that it no longer counts as free.
    EXPECT_EQ(point->mTaken, 1);
    EXPECT_EQ(rune->mCharges, 12 - 1 - 2);

    // A player with neither a free spawn point nor an avatar to make one at: the charges stay paid.
    PowerRecord nowhere = Power(17, nullptr, rune);
    // The record names player 3 while the rune lies in player 1's hive: the place is sought for
    // the player in the record, and the rune pays wherever it is held.
    nowhere.player = 3;
    UseSpectrePower(nowhere);
    EXPECT_TRUE(log.Contains("couldn't find a free spawn point, forget it."));
    EXPECT_EQ(rune->mCharges, 12 - 1 - 2 - 3);
}

// What another machine's powers make the powers say takes a few lines of the log a minute: a joined
// player's prosperity with no spawn point to raise its fountain at, paid every time, on the host; the
// host's powers paid by no rune on a joining machine.
TEST_F(RunePowersTest, AnotherMachinesPowersTakeAFewLinesOfTheLogAMinute)
{
    constexpr int kPowers = 40;
    // Counts the lines that contain the text, so the wanted message can be told from anything else
    // in the log.
    const auto linesWith = [](const nettest::LogCapture& log, const char* text)
    {
        return std::count_if(log.Lines().begin(), log.Lines().end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // Player 3 plays on another machine and has nothing near which a fountain could rise.
    mServer->GetRecord(3)->connection = 7;
    // Kind 17 costs 3, so 40 casts need 120 charges. Ending at 0 proves that each cast was carried
    // out and paid, even though most may not have been logged.
    Rune* rune = HeldRune(5, 3 * kPowers);
    PowerRecord nowhere = Power(17, nullptr, rune);
    nowhere.player = 3;
    {
        nettest::LogCapture log;
        for (int i = 0; i < kPowers; ++i)
            UseSpectrePower(nowhere);
        EXPECT_EQ(rune->mCharges, 0);
        EXPECT_GE(linesWith(log, "couldn't find a free spawn point"), 1);
        // The bound is on the whole log and not just on the expected message, so no other line may
        // slip in once per cast either.
        EXPECT_LE(log.Lines().size(), LimitedLog::kLinesPerPeriod);
    }
    thingstest::JoiningMachine joining(mWorld);
    PowerRecord unpaid = Power(4, mTarget, nullptr);
    unpaid.runeId = 654321;
    // One leading byte for the message and then the record, hence one byte more than the record's
    // size.
    Buffer told(PowerRecord::kBytes + 1);
    told.WriteU8(90);
    unpaid.Write(told);
    const std::vector<uint8_t> message(told.GetData(), told.GetData() + told.GetLength());
    // A capture of its own, so the host's lines above are not counted against the joining machine.
    nettest::LogCapture log;
    for (int i = 0; i < kPowers; ++i)
        joining.Hear(message);
    EXPECT_GE(linesWith(log, "Rune not found"), 1);
    EXPECT_LE(log.Lines().size(), LimitedLog::kLinesPerPeriod);
}

TEST_F(RunePowersTest, AHiveGrowsIntoItsNextStageWithItsRunesAnimaAndPlace)
{
    // The next stage is found by name among the templates, so a copy of the first stage under the
    // name "HiveBld2" is enough to allow one upgrade.
    GameThing* second = mWorld.FindPrototype("HiveBld1")->Clone();
    second->mName = String("HiveBld2");
    mWorld.mTemplates.AddTail(second);
    Rune* battle = HeldRune(0, 3);
    Rune* will = HeldRune(2, 3);
    mHive->mAnimaStored[0] = 40.0f;
    mHive->VObject::s.mScale = Vector3(2.0f, 2.0f, 2.0f);
    mHive->SetPosition(Vector3(120.0f, 140.0f, 0.0f));
    // Kept because the upgrade deletes the old hive; mHive must not be used after it.
    const int32_t oldId = mHive->GetId();
    ASSERT_EQ(GetPlayerHive(1), mHive) << "a player's first hive is its hive";

    UpgradeHive(mHive);
    EXPECT_EQ(mWorld.FindThing(oldId), nullptr) << "the old stage is gone at once";
    // The collision table forgot it too: a query where it stood finds things that exist.
    ChainHead chain;
    // Asks around the old hive's place. The results form a chain that starts at mHead and ends at
    // kEnd, and a stale entry in it would still lead to the deleted hive.
    mWorld.GetCollisionDetector()->QueryCircle(chain.mHead, 120.0f, 140.0f, 0.0f, 50.0f);
    bool newStageFound = false;
    for (uint32_t e = chain.mHead; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
    {
        const GameThing* near = CollisionDetector::ChainThing(e);
        EXPECT_NE(near->GetId(), oldId);
        newStageFound = newStageFound || near == GetPlayerHive(1);
    }
    EXPECT_TRUE(newStageFound);
    HiveBld* next = AsHive(GetPlayerHive(1));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->mName, "HiveBld2");
    EXPECT_EQ(next->GetPosition().x, 120.0f);
    EXPECT_EQ(next->VObject::s.mScale.x, 2.0f);
    EXPECT_EQ(next->mAnimaStored[0], 40.0f);
    // Runes keep their slots, and the link is renewed on both sides: the hive lists the rune's id,
    // and the rune names the new hive as its holder.
    EXPECT_EQ(next->mRuneIds[0], static_cast<uint32_t>(battle->GetId()));
    EXPECT_EQ(next->mRuneIds[1], static_cast<uint32_t>(will->GetId()));
    EXPECT_EQ(battle->mHolderId, static_cast<uint32_t>(next->GetId()));
    EXPECT_TRUE(battle->SpendCharges(1)) << "the runes pay from the new stage";

    // The last stage, and other buildings, stay as they are.
    const int32_t count = mWorld.GetThingTable().GetCount();
    UpgradeHive(next);  // no "HiveBld3" template here
    UpgradeHive(Spawn("Barracks", 1));
    // The one additional thing is the barracks spawned in the line before; neither call may add or
    // remove anything else.
    EXPECT_EQ(mWorld.GetThingTable().GetCount(), count + 1);
    EXPECT_EQ(GetPlayerHive(1), next);
}

// The avatar keeps 1000 and a finished building adds its own capacity. With one finished store of
// 100 the bound is 1100.
TEST_F(RunePowersTest, FinishedBuildingsKeepThePlayersAnimaBeyondTheAvatar)
{
    auto* store = Spawn<Building>("GreenStorage", 1);
    store->mAnimaCapacity[0] = 100.0f;
    auto* site = Spawn<Building>("GreenStorage", 1);
    site->mAnimaCapacity[0] = 100.0f;
    site->mBuildProgress = 0.5f;  // not finished: keeps nothing
    store->mBuildProgress = Building::kDone;
    // The capacities and the building progress were set by hand, so the player's totals have to be
    // worked out anew before they are asked for.
    RefreshPlayerObjects(1);
    float capacity = 0.0f;
    GetPlayerAnimaCapacity(1, &capacity, nullptr, nullptr);
    EXPECT_EQ(capacity, 1100.0f);

    IncreasePlayerAnima(1, 1050.0f, 0);
    EXPECT_EQ(Anima(1).x, 1050.0f);
    // Storing fills the avatar first: 1000 of the 1050 go there and the other 50 into the store.
    EXPECT_EQ(store->mAnimaStored[0], 50.0f);
    EXPECT_EQ(site->mAnimaStored[0], 0.0f);
    IncreasePlayerAnima(1, 500.0f, 0);
    EXPECT_EQ(Anima(1).x, 1100.0f) << "beyond every bound nothing is kept";

    // Spending takes from the buildings first; a store that leaves takes its anima along.
    EXPECT_TRUE(SetPlayerAnimaValues(1, 30.0f, 0.0f, 0.0f));
    // The store was full at 100 and pays the whole 30, while the avatar keeps its 1000.
    EXPECT_EQ(store->mAnimaStored[0], 70.0f);
    RemoveObject(0, static_cast<uint32_t>(store->GetId()));
    // The 70 left in the store go with it, and the avatar's 1000 remain. One more than that cannot
    // be paid, so the call below is refused.
    EXPECT_EQ(Anima(1).x, 1000.0f);
    EXPECT_FALSE(SetPlayerAnimaValues(1, 1001.0f, 0.0f, 0.0f));
}

TEST_F(RunePowersTest, TheScriptGrowsHivesAndLeavesOtherThingsAlone)
{
    GameThing* second = mWorld.FindPrototype("HiveBld1")->Clone();
    second->mName = String("HiveBld2");
    mWorld.mTemplates.AddTail(second);
    GameThing* barracks = Spawn("Barracks", 1);
    // Read now, since the hive is gone once the script has run.
    const int32_t hiveId = mHive->GetId();
    std::vector<tools::ScriptInstructionSpec> code;
    // A hive, a building that is no hive, and an id that no thing is expected to have: the call
    // has to take all three.
    for (int32_t id : {hiveId, barracks->GetId(), 999})
    {
        // Each pair first supplies the thing's id and then calls the function on it.
        code.push_back(tools::ScriptOp(1, id));
        code.push_back(tools::ScriptOp(13, 35));  // UpgradeHiveThing
    }
    tools::ScriptSectionSpec section;
    section.groups = {{tools::ScriptFunctionSpec{kScriptEventTimer, {}, code}}};
    ScenarioScript script;
    std::istringstream in(tools::ScriptSectionBytes(section));
    ASSERT_TRUE(script.ReadFromKst(in, 0));
    script.BindWorld(&mServer.Get());
    // The handler only waits in the queue here; the upgrade happens in Run, which needs the world
    // bound above.
    script.QueueHandler(0, 0, 0);
    script.Run(0.0f);
    EXPECT_EQ(mWorld.FindThing(hiveId), nullptr);
    ASSERT_NE(GetPlayerHive(1), nullptr);
    EXPECT_EQ(GetPlayerHive(1)->mName, "HiveBld2");
    EXPECT_TRUE(barracks->IsActive());
}
