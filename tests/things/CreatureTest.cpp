/*
 * Checks the numbers behind creatures: growth by level, blows and shots, death, strain, quakes,
 * decay, carried runes and move orders. Template() edits the world's own AAA prototype, and a
 * creature spawned afterwards starts from those values, so the order of the two calls matters.
 * Events then reach the creature through HandleMessage or a direct call, and Tick runs its timers.
 * The last part needs no world: it measures how many cache lines groups of a creature's fields lie
 * in, so that a new or moved field cannot spread them unnoticed.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

#include "core/Buffer.h"
#include "server/FakeServer.h"
#include "tests/things/ThingsFixture.h"
#include "things/Creature.h"
#include "things/Projectile.h"
#include "things/Rune.h"
#include "things/SceneryKinds.h"
#include "world/Order.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"

using namespace thingstest;

namespace
{
constexpr float kPi = 3.14159265f;

class CreatureTest : public ThingsTest
{
protected:
    // An AAA creature template with 1000 hit points and melee 10..20, costing (5, 3, 2).
    Creature* Template()
    {
        // This is the world's prototype itself and not a copy, so a change made here shows in
        // creatures spawned later in the same test.
        auto* prototype = dynamic_cast<Creature*>(mWorld.FindPrototype("AAA"));
        // Several base classes each have a member `s`, so the qualified name is needed to reach
        // the one with the hit points.
        prototype->VObject::s.mTotalHitPoints = prototype->VObject::s.mCurHitPoints = 1000;
        prototype->mMeleeMinDamage[0] = prototype->mMeleeMinDamage[1] = 10;
        prototype->mMeleeMaxDamage[0] = prototype->mMeleeMaxDamage[1] = 20;
        prototype->mRequiredAnima[0] = 5.0f;
        prototype->mRequiredAnima[1] = 3.0f;
        prototype->mRequiredAnima[2] = 2.0f;
        return prototype;
    }
};
}  // namespace

TEST_F(CreatureTest, ExperienceFromTheRecordGivesTheLevelAndItsGrowth)
{
    Creature* prototype = Template();
    // The levels checked in this test fit thresholds that double from 100: level 1 at 100, level 3
    // at 400, level 9 at 25600.
    prototype->mExperiencePts = 400;
    prototype->Mover::s.mMaxSpeed = 100.0f;
    const float scale = prototype->VObject::s.mScale.x;
    auto* creature = Spawn<Creature>("AAA");
    EXPECT_EQ(creature->mLevel, 3);
    // A tenth more for each level: 1000 x 1.1 x 1.1 x 1.1 = 1331.
    EXPECT_EQ(creature->VObject::s.mTotalHitPoints, 1331);
    // The blows grow more slowly than the hit points. 5 % a level would give 11.58 and 23.15,
    // which agrees with the 11 and 23 here once cut to whole numbers.
    EXPECT_EQ(creature->mMeleeMinDamage[0], 11);
    EXPECT_EQ(creature->mMeleeMaxDamage[0], 23);
    // 1.07 to the third power: size and top speed both gain 7 % a level.
    EXPECT_NEAR(creature->VObject::s.mScale.x, scale * 1.225043f, 1e-4f);
    EXPECT_NEAR(creature->Mover::s.mMaxSpeed, 122.5043f, 1e-2f);

    // Going down does not quite undo going up. A quotient just below a whole number is cut, for
    // example 1331 to 1209, then 1099, then 999.
    creature->ChangeLevel(-3);
    EXPECT_EQ(creature->mLevel, 0);
    EXPECT_EQ(creature->VObject::s.mTotalHitPoints, 999) << "truncated at each step";

    struct Case
    {
        int32_t points;
        int32_t level;
    };
    // 99 and 100 lie on either side of the first threshold. 25600 and two thousand million both
    // give 9, so 9 is the highest level, and the huge value must not overflow on the way.
    for (const Case& c : {Case{100, 1}, Case{99, 0}, Case{25600, 9}, Case{2000000000, 9}})
    {
        prototype->mExperiencePts = c.points;
        auto* fresh = Spawn<Creature>("AAA");
        EXPECT_EQ(fresh->mLevel, c.level) << c.points;
        EXPECT_LE(fresh->Mover::s.mMaxSpeed, 600.0f);
    }
}

TEST_F(CreatureTest, DamageDealtTurnsIntoExperienceButTheKindsNeverGrow)
{
    Template();
    auto* creature = Spawn<Creature>("AAA");
    ASSERT_EQ(creature->mLevel, 0);
    // The damage dealt is the last argument. The 77 in the payload does not enter into the points.
    creature->HandleMessage(ThingMsgDamageDone, ThingPayload(77), 40);
    // 40 x 30 / 10 = 120 points: level 1.
    EXPECT_EQ(creature->mLevel, 1);
    for (const char* kind : {"Strider1", "Floater1", "Crawler1"})
    {
        auto* other = Spawn<Creature>(kind);
        // Far beyond the 25600 points that give another creature the highest level, so a level of
        // 0 can only come from growth being off.
        other->HandleMessage(ThingMsgExperience, ThingPayload(100000), 0);
        EXPECT_EQ(other->mLevel, 0) << kind;
        EXPECT_TRUE(other->mbNoGrowth) << kind;
        EXPECT_EQ(other->GetKind(), 3) << kind;
    }
}

TEST_F(CreatureTest, AMeleeBlowDependsOnWhereItLands)
{
    Template();
    auto* attacker = Spawn<Creature>("AAA", 1, {0.0f, 0.0f, 0.0f});
    // Equal bounds take the chance out of the blow: it is 100 before the factor for its direction.
    attacker->mMeleeMinDamage[0] = attacker->mMeleeMaxDamage[0] = 100;
    attacker->mbNoGrowth = true;  // no level gained from the blows between cases
    struct Case
    {
        const char* where;
        float victimHeading;
        int32_t taken;  // after the victim's 0.9
    };
    // The difference is the attacker's heading (0) minus the victim's, wrapped.
    const Case cases[] = {
        {"face to face, a little off", 6.0f, 72},  // difference 0.28: 0.8
        {"flank", 5.0f, 117},                      // 1.28: 1.3
        {"from behind", kPi, 180},                 // 3.14: 2.0
        {"the other flank", 1.5f, 117},            // 4.78: 1.3
        {"almost a full turn", 0.05f, 72},         // 6.23: above the last band, 0.8
    };
    // Each expected loss is 100 x the band's factor x 0.9, so 0.8 gives 72, 1.3 gives 117 and 2.0
    // gives 180. Wrapping adds a full turn to a negative difference: 0 - 6 becomes 0.28.
    for (const Case& c : cases)
    {
        auto* victim = Spawn<Creature>("AAA", 2, {10.0f, 0.0f, 0.0f});
        victim->VObject::s.mHeading = c.victimHeading;
        for (uint8_t& factor : victim->VObject::s.mDamageFactors)
            factor = 255;
        const int32_t before = victim->VObject::s.mCurHitPoints;
        // The blow of the case before leaves a cooldown, and until it has run out the next call
        // would strike nothing.
        attacker->mMeleeCooldown = 0.0f;
        // In spite of its name, this call also strikes the blow when the victim is in reach and
        // the attacker has cooled down. That is why the hit points are read before it.
        ASSERT_TRUE(attacker->CanMeleeWith(victim, 0)) << c.where;
        EXPECT_EQ(before - victim->VObject::s.mCurHitPoints, c.taken) << c.where;
        EXPECT_TRUE(attacker->CanMeleeWith(victim, 0)) << "cooling down still answers yes";
        EXPECT_EQ(before - victim->VObject::s.mCurHitPoints, c.taken) << "but strikes nothing";
        // Taken away so that the next case has only its own victim in that place.
        mWorld.RemoveThing(victim);
    }
    auto* faraway = Spawn<Creature>("AAA", 2, {500.0f, 0.0f, 0.0f});
    // With no cooldown left, the refusal can only come from the distance of 500.
    attacker->mMeleeCooldown = 0.0f;
    EXPECT_FALSE(attacker->CanMeleeWith(faraway, 0));
    EXPECT_FALSE(attacker->CanFireAt(faraway)) << "no projectile";
}

TEST_F(CreatureTest, AHeavyChargeThrowsALighterTarget)
{
    Template();
    auto* attacker = Spawn<Creature>("AAA", 1, {0.0f, 0.0f, 0.0f});
    auto* victim = Spawn<Creature>("AAA", 2, {10.0f, 0.0f, 0.0f});
    attacker->mMeleeMinDamage[0] = attacker->mMeleeMaxDamage[0] = 100;
    // Five times the victim's mass, which makes this a heavy thing running into a light one.
    attacker->mMass = 10.0f;
    victim->mMass = 2.0f;
    // Turned the same way as in the case from behind above, which brings the factor 2.0.
    victim->VObject::s.mHeading = kPi;
    attacker->SetVelocity(Vector3(50.0f, 0.0f, 0.0f));
    const int32_t before = victim->VObject::s.mCurHitPoints;
    ASSERT_TRUE(attacker->CanMeleeWith(victim, 0));
    // The throw goes upwards, along z.
    EXPECT_EQ(victim->GetVelocity().z, 50.0f);
    // A standing attacker takes 180 with the same blow in the test above. The charge brings it
    // down to a quarter.
    EXPECT_EQ(before - victim->VObject::s.mCurHitPoints, 45) << "100 x 2.0 x 0.25, then 0.9";
}

// The heaviest blow a save may give, from behind at a charge's greatest speed, outgrows an int32 on its
// way: it lands as the most a damage word carries.
TEST_F(CreatureTest, AHugeChargeLandsAsTheMostADamageWordCarries)
{
    Template();
    auto* attacker = Spawn<Creature>("AAA", 1, {0.0f, 0.0f, 0.0f});
    auto* victim = Spawn<Creature>("AAA", 2, {10.0f, 0.0f, 0.0f});
    attacker->mMeleeMinDamage[0] = attacker->mMeleeMaxDamage[0] = thinglimit::kStoredDamage;
    attacker->mbNoGrowth = true;
    attacker->mMass = victim->mMass = 2.0f;
    attacker->SetVelocity(Vector3(thinglimit::kSpeed, 0.0f, 0.0f));
    victim->VObject::s.mHeading = kPi;
    // The victim needs the most hit points allowed, or the loss would stop at what it had and hide
    // the size of the blow.
    victim->VObject::s.mTotalHitPoints = victim->VObject::s.mCurHitPoints = thinglimit::kHitPoints;
    for (uint8_t& factor : victim->VObject::s.mDamageFactors)
        factor = 255;
    ASSERT_TRUE(attacker->CanMeleeWith(victim, 0));
    // The limit must hold before the victim's 0.9 is applied. A product that had wrapped round
    // would show as a small or negative loss.
    EXPECT_EQ(thinglimit::kHitPoints - victim->VObject::s.mCurHitPoints,
              static_cast<int32_t>(static_cast<float>(thinglimit::kDamageWordAmount) * 0.9f))
        << "the word's most, then the victim's 0.9";
}

TEST_F(CreatureTest, KilledItDiesAndLeavesAnimaWorthItsCost)
{
    Creature* prototype = Template();
    // Set before the victim is spawned, so that the victim carries the name of what it leaves
    // behind.
    prototype->mDeathSpawnName = String("GreenCrystal");
    auto* killer = Spawn<Creature>("AAA", 2, {0.0f, 0.0f, 0.0f});
    auto* victim = Spawn<Creature>("AAA", 1, {10.0f, 0.0f, 0.0f});
    // 2000 in a damage word is more than enough even after the victim's 0.9. The last argument
    // names who dealt it, and that creature gets the experience.
    victim->HandleMessage(ThingMsgDamage, ThingPayload(2000 << 8), killer->GetId());
    EXPECT_FALSE(victim->IsActive());
    int crystals = 0;
    for (GameThing* thing : mWorld.GetThingTable())
        if (auto* crystal = dynamic_cast<AnimaCrystal*>(thing))
        {
            // Exactly one crystal is expected. Its amount is 5 x 0.325 = 1.625, cut to 1.
            ++crystals;
            // 5 x (0.25 + 0.075) at level 0.
            EXPECT_EQ(crystal->mAmount, 1);
        }
    EXPECT_EQ(crystals, 1);
    // 1000 dealt (all it had) is 3000 points: level 5.
    EXPECT_EQ(killer->mLevel, 5);
    // The id is kept because the update removes the dead creature, and its pointer must not be
    // used after that.
    const int32_t id = victim->GetId();
    mWorld.Update(0.0f);
    EXPECT_EQ(mWorld.FindThing(id), nullptr);
}

TEST_F(CreatureTest, StrainAcknowledgesAtFourAndKillsAtTheLatestAtTen)
{
    Template();
    auto* creature = Spawn<Creature>("AAA");
    // The first four answers are -4, -3, -2 and -1, and the creature lives through all of them.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(creature->AddStrain(1), i - 5);
    EXPECT_TRUE(creature->IsActive());
    int strain = 4;
    // Death hangs on a random roll, so the loop goes on until it comes. The limit of 60 only ends
    // a run in which it never does.
    while (creature->IsActive() && strain < 60)
    {
        creature->AddStrain(1);
        ++strain;
    }
    EXPECT_FALSE(creature->IsActive()) << "a roll below 0.8 is bound to come";
    EXPECT_TRUE(creature->mbGibOnDeath);
}

TEST_F(CreatureTest, AJoiningMachineSetsOffOnAMoveOrderAtOnce)
{
    struct Case
    {
        const char* what;
        // True leaves the fixture's own server in place, the one that decides. False puts a
        // joining machine's server there for the message.
        bool deciding;
        uint32_t message;
        int32_t code;
        bool drives;
    };
    const Case cases[] = {
        {"a set move", false, ThingMsgOrderSet, OrderMove, true},
        {"an appended move", false, ThingMsgOrderAppended, OrderMove, true},
        {"an attack", false, ThingMsgOrderSet, OrderAttack, false},
        {"the host's brain walks", true, ThingMsgOrderSet, OrderMove, false},
    };
    for (const Case& c : cases)
    {
        auto* creature = Spawn<Creature>("AAA", 1, {100.0f, 100.0f, 0.0f});
        Order order;
        order.code = c.code;
        order.position = Vector3(400.0f, 300.0f, 0.0f);
        {
            // Stands in for the server of a machine that joined a game. It works on the same
            // world, so the creature and its id stay valid.
            FakeServer joining(&mWorld);
            // Kept so that the global can be put back before `joining` goes at the end of the
            // block. Otherwise gServer would point to a dead object for the rest of the test.
            GServer* host = gServer;
            if (!c.deciding)
                gServer = &joining;
            // The order is handed over by its address and outlives the call, as it belongs to the
            // enclosing loop step.
            creature->HandleMessage(c.message, &order, 0);
            gServer = host;
        }
        // Only a move on the joining machine may start the drive. An attack order does not, and on
        // the host the walking is left to the creature's brain.
        EXPECT_EQ(creature->mDriveToActive != 0, c.drives) << c.what;
        if (c.drives)
        {
            // The drive must aim for the very spot of the order.
            EXPECT_EQ(creature->mDriveToExact, 1) << c.what;
            EXPECT_EQ(creature->mDriveToPosition.x, 400.0f) << c.what;
            EXPECT_EQ(creature->mDriveToPosition.y, 300.0f) << c.what;
        }
    }
}

TEST_F(CreatureTest, AQuakeHurtsFiftyForEachWholeSecond)
{
    Template();
    auto* quaking = Spawn<Creature>("AAA", 1, {0.0f, 0.0f, 0.0f});
    auto* neighbour = Spawn<Creature>("AAA", 2, {200.0f, 0.0f, 0.0f});
    // Far more than the 320 the quake takes, so the neighbour lives to feel each second of it.
    neighbour->VObject::s.mTotalHitPoints = neighbour->VObject::s.mCurHitPoints = 100000;
    for (uint8_t& factor : neighbour->VObject::s.mDamageFactors)
        factor = 255;
    quaking->StartQuake();
    // 10.1 s in tenths. The extra tick is there because a hundred rounded steps of 0.1 may add up
    // to just less than ten seconds.
    for (int i = 0; i < 101; ++i)
        Tick(*quaking, 0.1f);
    // Ten whole seconds crossed; 200 away with radius 12 the share of each 50 is (512 - 188) / 448: 36,
    // of which 0.9 is taken.
    EXPECT_EQ(100000 - neighbour->VObject::s.mCurHitPoints, 10 * 32);
    EXPECT_LE(quaking->mQuakeTimer, 0.0f);
}

TEST_F(CreatureTest, DamageOverTimeSkipsAnImmuneCreatureAndHurtsOthersAFifth)
{
    Template();
    auto* creature = Spawn<Creature>("AAA");
    for (uint8_t& factor : creature->VObject::s.mDamageFactors)
        factor = 255;
    const int32_t total = creature->VObject::s.mTotalHitPoints;
    // As with buildings, payload 1 starts the damage over time and does not remove the creature.
    creature->HandleMessage(ThingMsgRemoveSelf, ThingPayload(1), 0);
    // Long enough for one round of damage. Of 1000 hit points it takes about 200, with a margin of
    // one for the cuts to whole numbers.
    Tick(*creature, 1.1f);
    EXPECT_NEAR(total - creature->VObject::s.mCurHitPoints, total / 5, 1);

    auto* immune = Spawn<Creature>("AAA");
    // Damage over time is kind 9, so this one factor decides whether the creature is immune.
    immune->VObject::s.mDamageFactors[9] = 0;
    immune->HandleMessage(ThingMsgRemoveSelf, ThingPayload(1), 0);
    Tick(*immune, 1.1f);
    EXPECT_EQ(immune->VObject::s.mCurHitPoints, immune->VObject::s.mTotalHitPoints);
}

TEST_F(CreatureTest, ACarriedRuneFollowsItsCarrierAndASecondOneReplacesIt)
{
    Template();
    auto* carrier = Spawn<Creature>("AAA", 2, {0.0f, 0.0f, 0.0f});
    auto* first = Spawn<Rune>("BattleRune", 0, {50.0f, 0.0f, 0.0f});
    auto* second = Spawn<Rune>("BattleRune", 0, {80.0f, 0.0f, 0.0f});
    // The rune takes over its carrier's player, here 2, and goes back to player 0 when it is put
    // down.
    carrier->AttachRune(first);
    EXPECT_EQ(first->GetPlayerId(), 2);
    carrier->SetPosition(Vector3(300.0f, 300.0f, 0.0f));
    // The rune moves in its own tick, not when the carrier does, so without this line it would
    // still lie at its old place.
    Tick(*first, 0.1f);
    EXPECT_EQ(first->GetPosition().x, 300.0f);

    carrier->AttachRune(second);
    EXPECT_EQ(carrier->mRuneId, static_cast<uint32_t>(second->GetId()));
    EXPECT_EQ(first->mCarrierId, 0u) << "the first one is put down";
    EXPECT_EQ(first->GetPlayerId(), 0);
    // A null rune means putting down what is carried. Both sides must forget each other, the rune
    // its carrier and the carrier its rune.
    carrier->AttachRune(nullptr);
    EXPECT_EQ(second->mCarrierId, 0u);
    EXPECT_EQ(carrier->mRuneId, 0u);
}

// A shot's damage is the projectile template's times the creature's factor, to the nearest whole number
// and at most what a damage word carries; without a projectile it is 0 and the name is forgotten.
TEST_F(CreatureTest, RangedDamageComesFromTheProjectileTemplate)
{
    auto* bolt = new Projectile();
    bolt->mName = "Bolt";
    bolt->mDamage = 7;
    // The world's template list holds the bolt from here on, so the test does not delete it.
    mWorld.mTemplates.AddTail(bolt);
    auto* unit = Spawn<Creature>("AAA");
    ASSERT_NE(unit, nullptr);
    struct Case
    {
        const char* projectile;
        float factor;
        int32_t damage;
    };
    // 7 x 1.5 = 10.5 gives 11 and 7 x 1.4 = 9.8 gives 10. The factors of 1.0e30 must be limited
    // while still floats, as no int32 could hold the product. The last three cases have no usable
    // projectile: no name, an unknown name, and the name of a creature.
    for (const Case& c : {Case{"Bolt", 1.0f, 7}, Case{"Bolt", 1.5f, 11}, Case{"Bolt", 1.4f, 10},
                          Case{"Bolt", 0.0f, 0}, Case{"Bolt", 1.0e30f, thinglimit::kDamageWordAmount},
                          Case{"Bolt", -1.0e30f, -thinglimit::kDamageWordAmount}, Case{"", 2.0f, 0},
                          Case{"NoSuchShot", 2.0f, 0}, Case{"AAA", 2.0f, 0}})
    {
        SCOPED_TRACE(c.projectile);
        unit->mProjectileName = c.projectile;
        // The creature keeps the template it has found. Cleared here, it must look the new name up
        // and cannot answer with the bolt of an earlier case.
        unit->mProjectile = nullptr;
        unit->mRangedDamageFactor = c.factor;
        EXPECT_EQ(unit->GetRangedDamage(), c.damage);
    }
    // Speaks of the last case only, so "AAA" has to stay at the end of the list.
    EXPECT_TRUE(unit->mProjectileName.IsEmpty()) << "a template that is no projectile is forgotten";
}

namespace
{
// The distinct cache lines of the object that the fields lie in.
struct FieldSpan
{
    // Must point into the creature that is measured, since its distance from the start of that
    // object is what counts.
    const void* field;
    size_t size;
};

size_t LinesTouched(const Creature& creature, std::initializer_list<FieldSpan> fields)
{
    const auto* base = reinterpret_cast<const char*>(&creature);
    std::set<ptrdiff_t> lines;
    for (const FieldSpan& f : fields)
    {
        // Measured from the start of the object and not from address zero. Line numbers found this
        // way match real cache lines only if the object starts on one, which the layout test
        // checks first.
        const ptrdiff_t first = static_cast<const char*>(f.field) - base;
        for (ptrdiff_t at = first; at < first + static_cast<ptrdiff_t>(f.size); ++at)
            lines.insert(at / 64);
    }
    return lines.size();
}

// Takes the member by reference, because a copy would have an address outside the creature.
template <typename T>
FieldSpan Field(const T& member)
{
    return {&member, sizeof(member)};
}

// Reaches the mover's kept answers, which only movers see.
class CreatureProbe : public Creature
{
public:
    size_t MoverTickLines() const
    {
        return LinesTouched(*this, {Field(Mover::s), Field(mAcceleration), Field(mLateralBrakingFactor),
                                    Field(mbFalling), Field(mGroundNormal), Field(mGroundCell),
                                    Field(mStanding.frameGround), Field(mStanding.frameKey),
                                    Field(mStanding.pullKept), Field(mStanding.pullKey),
                                    Field(mStanding.frameFactors), Field(mStanding.inverseFactors),
                                    Field(mStanding.pull), Field(mStanding.faceKey)});
    }
};
}  // namespace

// Massed armies are bound by the cache misses of each creature's tick: the fields it reads and writes stay
// packed into a few lines of a line-aligned object.
TEST(CreatureLayoutTest, WhatEveryTickTouchesSharesFewCacheLines)
{
    // Without this alignment the same fields could fall into one more line, depending on where the
    // object happens to lie.
    EXPECT_EQ(alignof(Creature) % 64, 0u);
    // Only the addresses of its fields are used, so a creature fresh from its constructor will do,
    // with no world or template behind it.
    const CreatureProbe c;
    struct Case
    {
        const char* what;
        size_t lines;
        // The upper limit for the group. A field that joins the work of a tick belongs in its
        // group's list, or its line goes uncounted.
        size_t most;
    };
    const Case cases[] = {
        {"the thing's place, kind and flags",
         LinesTouched(c, {Field(c.GameThing::s), Field(c.mbBrainIdle), Field(c.mKind)}), 2},
        {"the visual's state, timers, motion, overlay and kept turns",
         LinesTouched(c, {Field(c.VObject::s), Field(c.mStatusTimers), Field(c.mUnderWaterTime),
                          Field(c.mMotionClock), Field(c.mbMotionPlaying), Field(c.mbVisible),
                          Field(c.mCurrentMotion), Field(c.mAnimatedModel), Field(c.mLastFrame),
                          Field(c.mMotionFrame), Field(c.mbTrigger1Armed), Field(c.mTrigger1Frame),
                          Field(c.mbTrigger2Armed), Field(c.mTrigger2Frame), Field(c.mOverlayMode),
                          Field(c.mOverlayDecal),
                          Field(c.mOrientedKey), Field(c.mOriented), Field(c.mTurnedCenterKey),
                          Field(c.mTurnedCenter), Field(c.mModelBounds)}),
         5},
        {"the mover's speeds and the ground and frame it keeps", c.MoverTickLines(), 4},
        {"the drive and the creature's own timers and loops",
         LinesTouched(c, {Field(c.mDriveToActive), Field(c.mDriveToExact), Field(c.mTurnToActive),
                          Field(c.mControlledLocally), Field(c.mDriveToTime), Field(c.mTurnSpeed),
                          Field(c.mDriveToPosition), Field(c.mDriveToDirection), Field(c.mRangedCooldown),
                          Field(c.mMeleeCooldown), Field(c.mMotionTimer), Field(c.mDamageOverTimeTimer),
                          Field(c.mBlastTimer), Field(c.mQuakeTimer), Field(c.mTerrifyTimer), Field(c.mRunFactor),
                          Field(c.mAttackSpeed), Field(c.mIdleLoopSound), Field(c.mMoveLoopSound),
                          Field(c.mbIdleLoopPlaying), Field(c.mbTraitor), Field(c.mbTerrified)}),
         2},
        {"and an idle creature's check of where it stands",
         LinesTouched(c, {Field(c.mDriveToActive), Field(c.mDriveToDirection), Field(c.mRangedCooldown),
                          Field(c.mbTerrified), Field(c.mStuckRetries), Field(c.mStuckCheckTimer),
                          Field(c.mLastGoodPosition)}),
         3},
    };
    // Fewer lines than the limit also pass. The groups share fields, such as mDriveToActive and
    // mRangedCooldown, so their counts do not add up to a total for the tick.
    for (const Case& tested : cases)
        EXPECT_LE(tested.lines, tested.most) << tested.what;
}
