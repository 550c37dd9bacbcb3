// Shots against hand-worked tables: aiming, flight at set times, hits and misses, targets that vanish,
// area damage reaching exactly the things in range, beams, the spiral's burst and the balls' steering,
// and the game coming out the same at the lowest and highest effects detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <vector>

#include "core/Buffer.h"
#include "core/Random.h"
#include "tests/things/EffectsFixture.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/ProjectileKinds.h"
#include "things/SceneryKinds.h"
#include "world/ClassFactory.h"

namespace
{
using effectstest::EffectsTest;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegrees = 180.0f / kPi;

// The horizontal length goes in as the second argument, so a vector straight up gives 90 degrees
// with no division by zero, and a falling one gives a negative angle.
float Elevation(const Vector3& v)
{
    return std::atan2(v.z, std::hypot(v.x, v.y)) * kDegrees;
}

// Each case solves on a fresh projectile and then checks elevation, speed and heading apart, so a
// failure shows which part of the velocity is off. The flight time is worked out from the
// horizontal speed alone, which gravity leaves unchanged.
TEST(Ballistic, TheLaunchAngleOfTheLowerTrajectory)
{
    struct Case
    {
        Vector3 aim;
        float elevation;  // degrees, worked by hand from tan θ = (v² − √(v⁴ − g(g d² + 2 dz v²))) / (g d)
        float flightTime;  // d / (v cos θ)
    };
    // For the first row v² = 10000 and g·d = 4905. The root is √(10⁸ − 24059025) = 8714.4, so the
    // tangent is 1285.6 / 4905 = 0.2621, or 14.687 degrees. The time is 500 / (100 · cos 14.687°)
    // = 5.169 s. The other rows cover a heading along y and aims above and below the launch point.
    const Case cases[] = {
        {{500.0f, 0.0f, 0.0f}, 14.6867f, 5.1689f},   {{0.0f, 300.0f, 0.0f}, 8.5578f, 3.0338f},
        {{400.0f, 0.0f, 100.0f}, 26.2939f, 4.4616f}, {{800.0f, 0.0f, -200.0f}, 8.6089f, 8.0912f},
        {{2000.0f, 0.0f, 0.0f}, 45.0f, 0.0f},  // beyond v²/g = 1019.4: 45 degrees
    };
    for (const Case& c : cases)
    {
        Projectile shot;
        // The qualifier is needed because more than one base class has a member named s; this one
        // is the Mover's.
        shot.Mover::s.mMaxSpeed = 100.0f;
        shot.SolveBallistic(c.aim);
        const Vector3 v = shot.GetVelocity();
        EXPECT_NEAR(Elevation(v), c.elevation, 0.01f) << c.aim.x << " " << c.aim.y;
        EXPECT_NEAR(v.Length(), 100.0f, 1e-3f);
        EXPECT_NEAR(std::atan2(v.y, v.x), std::atan2(c.aim.y, c.aim.x), 1e-5f) << "heading";
        // A time of 0 marks the row whose aim is out of reach: the shot falls short there, so
        // there is no arrival time to compare.
        if (c.flightTime > 0.0f)
        {
            EXPECT_NEAR(std::hypot(c.aim.x, c.aim.y) / std::hypot(v.x, v.y), c.flightTime, 1e-3f);
        }
    }
    // At the launch point itself the solve gives no division by zero: straight up.
    Projectile still;
    still.Mover::s.mMaxSpeed = 100.0f;
    still.SolveBallistic(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(still.GetVelocity().z));
    EXPECT_NEAR(still.GetVelocity().z, 100.0f, 1e-3f);
    // Far above in reach, where rounding may carry the sine past 1.
    Projectile up;
    up.Mover::s.mMaxSpeed = 100.0f;
    // A height of 400 is under the highest reach v²/2g = 509.7, so the root is real. But the
    // tangent is about 5361 / 0.000981, some 5.5 million, and the sine is 1 to within float
    // rounding. A value just above 1 would turn a cosine taken as √(1 − sin²) into NaN, so only
    // finiteness is checked.
    up.SolveBallistic(Vector3(0.0001f, 0.0f, 400.0f));
    EXPECT_TRUE(std::isfinite(up.GetVelocity().x) && std::isfinite(up.GetVelocity().z));
}

// A ballistic shot falls under 9.81 and meets its aim at the flight time.
TEST(Ballistic, TheFlightMeetsTheAimPoint)
{
    Projectile shot;
    shot.Mover::s.mMaxSpeed = 100.0f;
    shot.mMotionType = Projectile::kMotionBallistic;
    shot.SolveBallistic(Vector3(500.0f, 0.0f, 0.0f));
    // The tick message takes its step as a pointer to a float, so this variable has to outlive the
    // loop. 5169 steps of 0.001 s make the 5.169 s flight of the first row in the table above.
    // Even a first-order step is then off by only about 9.81 · 0.001 · 5.169 / 2 = 0.025 units in
    // height, well within the tolerance of 1; steps of 0.1 s would be off by about 2.5.
    float seconds = 0.001f;
    for (int i = 0; i < 5169; ++i)
        shot.HandleMessage(ThingMsgClientTick, &seconds, 0);
    EXPECT_NEAR(shot.GetPosition().x, 500.0f, 1.0f);
    EXPECT_NEAR(shot.GetPosition().z, 0.0f, 1.0f);
}

// The table amounts to 400 units a second, 40 for each tick of 0.1 s, so 1000 units take 25 ticks.
// The row for tick 26 shows that the bolt stays on its target point instead of flying past it.
TEST_F(EffectsTest, AStraightShotFliesItsSpeedAndLandsOnItsTarget)
{
    auto* bolt = Spawn<LaserBolt>("LaserBolt", 1, {0.0f, 2000.0f, 10.0f});
    ASSERT_NE(bolt, nullptr);
    bolt->mTarget.SetPoint(Vector3(1000.0f, 2000.0f, 10.0f));
    struct Step
    {
        int ticks;  // of 0.1 s, counted from launch
        float x;
    };
    const Step table[] = {{1, 40.0f}, {2, 80.0f}, {5, 200.0f}, {20, 800.0f}, {25, 1000.0f}, {26, 1000.0f}};
    // This count runs on across the rows, so each row ticks only the difference from the one
    // before: the row for 5 adds three ticks to the two already made.
    int done = 0;
    for (const Step& step : table)
    {
        for (; done < step.ticks; ++done)
            Tick(*bolt, 0.1f);
        EXPECT_NEAR(bolt->GetPosition().x, step.x, 0.01f) << step.ticks;
        EXPECT_NEAR(bolt->GetPosition().y, 2000.0f, 0.01f);
    }
    // Within one step of its target it is put on the target point.
    bolt->SetPosition(Vector3(970.0f, 2000.0f, 10.0f));
    // The bolt has 30 units left and a step is 40, so a plain move would end at 1010. The exact
    // comparison holds only if the last step is cut to the target point itself.
    Tick(*bolt, 0.1f);
    EXPECT_EQ(bolt->GetPosition().x, 1000.0f);
}

TEST_F(EffectsTest, AShotWhoseTargetVanishesFliesStraightOn)
{
    auto* target = Spawn<Creature>("AAA", 2, {1000.0f, 3000.0f, 0.0f});
    auto* bolt = Spawn<LaserBolt>("LaserBolt", 1, {0.0f, 3000.0f, 12.0f});
    ASSERT_NE(target, nullptr);
    // The second argument is the shooter's id; 0 stands for no shooter in this test.
    bolt->SetTargetThing(target, 0);
    Tick(*bolt, 0.1f);
    Tick(*bolt, 0.1f);
    EXPECT_NEAR(bolt->GetPosition().x, 80.0f, 0.01f);
    // The target's pointer must not be used after these two calls. The bolt knows its target by
    // id, so it has to cope with a lookup that finds nothing.
    RemoveObject(0, static_cast<uint32_t>(target->GetId()));
    mWorld.DeleteRemovedThings(true);
    Tick(*bolt, 0.1f);
    Tick(*bolt, 0.1f);
    // The bolt starts 12 units above the target's feet, so a slightly sloping path may cost it a
    // few thousandths of a unit in x on each step. The tolerance leaves room for that.
    EXPECT_NEAR(bolt->GetPosition().x, 160.0f, 0.05f) << "on along its last heading";
    EXPECT_NEAR(bolt->GetPosition().y, 3000.0f, 0.01f);
}

TEST_F(EffectsTest, HitsMissesAndWhatAShotLeaves)
{
    auto* shooter = Spawn<Creature>("AAA", 1, {2000.0f, 2000.0f, 0.0f});
    auto* victim = Spawn<Creature>("AAA", 2, {2100.0f, 2000.0f, 0.0f});
    ASSERT_NE(victim, nullptr);
    const int32_t full = victim->VObject::s.mCurHitPoints;

    // The ground at the muzzle of a living shooter is no hit.
    auto* bolt = Spawn<LaserBolt>("LaserBolt", 1, {2003.0f, 2000.0f, 0.0f});
    // This sets the shooter's id along with the target. The muzzle check and the check against
    // hitting its own shooter both depend on it.
    bolt->SetTargetThing(victim, shooter->GetId());
    // A collision message with a null payload means the ground was hit; one with a thing's id as
    // payload, as further down, means that thing was hit.
    bolt->HandleMessage(ThingMsgCollision, nullptr, 0);
    EXPECT_TRUE(bolt->IsActive());
    // Nor its own shooter, nor another shot.
    bolt->OnHit(shooter);
    auto* other = Spawn<LaserBolt>("LaserBolt", 2, {2050.0f, 2000.0f, 0.0f});
    bolt->OnHit(other);
    EXPECT_TRUE(bolt->IsActive());
    // The victim: direct damage, then the shot leaves.
    bolt->HandleMessage(ThingMsgCollision, ThingPayload(victim->GetId()), 0);
    EXPECT_FALSE(bolt->IsActive());
    EXPECT_LT(victim->VObject::s.mCurHitPoints, full);

    // Damage 0: no damage, but the impact is left and the shot leaves.
    const int32_t before = victim->VObject::s.mCurHitPoints;
    // Counted just before the fireball is made, so the comparison sees only the blast that this
    // one shot adds.
    const int blasts = CountNamed("Explosion1");
    auto* dud = Spawn<Fireball>("Fireball", 1, {2100.0f, 2000.0f, 5.0f});
    dud->mDamage = 0;
    dud->OnHit(victim);
    EXPECT_EQ(victim->VObject::s.mCurHitPoints, before);
    EXPECT_EQ(CountNamed("Explosion1"), blasts + 1);
    EXPECT_FALSE(dud->IsActive());
}

// Launched with a factor beyond all measure, a shot still hurts: its damage stays what a damage word
// carries rather than wrapping into a heal.
TEST_F(EffectsTest, AShotOfHugeDamageHurtsAsMuchAsADamageWordCarries)
{
    auto* shooter = Spawn<Creature>("AAA", 1, {2000.0f, 2000.0f, 0.0f});
    auto* victim = Spawn<Creature>("AAA", 2, {2100.0f, 2000.0f, 0.0f});
    ASSERT_NE(victim, nullptr);
    // The victim needs more hit points than the largest damage, or its death would hide the
    // amount. The hit takes 7549746, which leaves 2450254.
    victim->VObject::s.mTotalHitPoints = victim->VObject::s.mCurHitPoints = 10000000;
    // Every damage type gets the same factor, so the result does not hinge on which type the bolt
    // carries.
    for (uint8_t& factor : victim->VObject::s.mDamageFactors)
        factor = 255;
    auto* bolt = Spawn<LaserBolt>("LaserBolt", 1, {2090.0f, 2000.0f, 0.0f});
    // The factor takes the product far beyond the range of int32_t. Converting such a float to an
    // integer is undefined in C++, so the limit has to be applied before the conversion.
    bolt->Launch(victim, victim->GetId(), shooter->GetId(), 1.0e30f);
    bolt->OnHit(victim);
    EXPECT_EQ(10000000 - victim->VObject::s.mCurHitPoints, static_cast<int32_t>(8388607.0f * 0.9f));
}

// A stored shot carries at most what a damage word does: more is refused, the shot keeping its own.
TEST_F(EffectsTest, AStoredShotsDamageBeyondADamageWordIsRefused)
{
    auto* bolt = Spawn<LaserBolt>("LaserBolt", 1, {2000.0f, 2000.0f, 0.0f});
    ASSERT_NE(bolt, nullptr);
    const int32_t own = bolt->mDamage;
    // The values are the two ends of the range, 8388607 either way, then the first value above it,
    // and one far below it.
    for (const int32_t damage : {0x7FFFFF, -0x7FFFFF, 0x800000, -2000000000})
    {
        bolt->mDamage = damage;
        Buffer state(4096);
        bolt->HandleMessage(ThingMsgSave, &state, 0);
        // Saving leaves the buffer at its end, so it is rewound for the load to start from the
        // first byte.
        state.Rewind();
        std::unique_ptr<GameThing> copy(mWorld.FindPrototype("LaserBolt")->Clone());
        copy->HandleMessage(ThingMsgLoad, &state, 0);
        const bool carried = damage >= -0x7FFFFF && damage <= 0x7FFFFF;
        // The clone begins with its template's damage, the same as the spawned bolt had. A refused
        // value must leave that damage in place, neither cut to the limit nor set to zero.
        EXPECT_EQ(AsProjectile(copy.get())->mDamage, carried ? damage : own) << damage;
    }
}

// An area shot on the ground reaches the things whose collision spheres meet its radius, and only them.
TEST_F(EffectsTest, AreaDamageReachesExactlyTheThingsInRange)
{
    const Vector3 impact(3000.0f, 3000.0f, 0.0f);
    // AAA without its model: collision radius 12 about its feet. Fireball radius 40: reached when d < 52.
    const float distances[] = {0.0f, 30.0f, 51.5f, 52.5f, 80.0f};
    // The limit is 40 + 12 = 52 units between centres, so the units at 51.5 and 52.5 lie half a
    // unit on either side of it.
    const bool reached[] = {true, true, true, false, false};
    std::vector<Creature*> units;
    for (float d : distances)
        units.push_back(Spawn<Creature>("AAA", 2, impact + Vector3(d, 0.0f, 0.0f)));
    std::vector<int32_t> full;
    for (Creature* unit : units)
    {
        ASSERT_NE(unit, nullptr);
        // These checks guard the table above: with another radius or a raised centre, the limit
        // would no longer be 52 and the expected column would be wrong. The centre is at the
        // height of the impact, so the distance is purely horizontal.
        ASSERT_NEAR(unit->GetCollisionRadius(), 12.0f, 1e-3f);
        ASSERT_NEAR(unit->GetWorldCollisionCenter().z, 0.0f, 1e-3f);
        full.push_back(unit->VObject::s.mCurHitPoints);
    }
    auto* ball = Spawn<Fireball>("Fireball", 1, impact);
    ASSERT_EQ(ball->mAreaRadius, 40.0f);
    ball->HandleMessage(ThingMsgCollision, nullptr, 0);  // the ground
    for (size_t i = 0; i < units.size(); ++i)
        EXPECT_EQ(units[i]->VObject::s.mCurHitPoints < full[i], reached[i]) << "at " << distances[i];
    EXPECT_FALSE(ball->IsActive());
}

TEST_F(EffectsTest, ABeamHitsAtMostEveryHalfSecondUntilItsTimeIsUp)
{
    auto* victim = Spawn<Creature>("AAA", 2, {4000.0f, 4000.0f, 0.0f});
    auto* beam = Spawn<Vulcan>("Vulcan", 1, {3900.0f, 4000.0f, 0.0f});
    ASSERT_EQ(beam->mMotionType, Projectile::kMotionBeam);
    beam->SetTargetThing(victim, 0);
    int hits = 0;
    int32_t last = victim->VObject::s.mCurHitPoints;
    // Twelve ticks of 0.125 s make 1.5 s, past the beam's time. The step is exact in binary, so
    // the times add up without rounding. The victim is offered to the beam after every tick, and a
    // hit is counted only when its hit points drop.
    for (int i = 0; i < 12; ++i)
    {
        Tick(*beam, 0.125f);
        beam->OnHit(victim);
        if (victim->VObject::s.mCurHitPoints < last)
            ++hits;
        last = victim->VObject::s.mCurHitPoints;
    }
    // Hits at 0.125 and 0.625 s; past its second it is gone before a third.
    EXPECT_EQ(hits, 2);
    EXPECT_FALSE(beam->IsActive());
}

TEST_F(EffectsTest, AShotsRecordRefusesUnknownMotionAndDamageTypesAndDamageOutOfRange)
{
    std::string good;
    for (const tools::KstTemplate& t : tools::DemoEffectTemplates())
        if (t.name == "LaserBolt")
            good = t.record;
    ASSERT_FALSE(good.empty());
    // Each record is read into a new bolt, so nothing is left over from an earlier read. The
    // message returns 1 for an accepted record and 0 for a refused one.
    const auto read = [](std::string record)
    {
        std::unique_ptr<GameThing> shot(CreateThingByName("LaserBolt"));
        std::istringstream in(record, std::ios::binary);
        return shot->HandleMessage(ThingMsgReadRecord, &in, 0);
    };
    // Overwrites four bytes of a copy, counted back from the record's end: damage at 20, area
    // radius at 16, motion type at 8, damage type at 4. A field added to the end of the record
    // would shift all of these. The copy goes through memcpy because the place in the string need
    // not be aligned for an int32_t.
    const auto with = [&good](size_t fromEnd, int32_t value)
    {
        std::string record = good;
        std::memcpy(&record[record.size() - fromEnd], &value, 4);
        return record;
    };
    EXPECT_EQ(read(good), 1);
    EXPECT_EQ(read(with(8, 7)), 1);
    EXPECT_EQ(read(with(8, 8)), 0) << "motion type 8";
    // A negative type passes a test that checks only the upper end, so the lower end needs a case
    // of its own.
    EXPECT_EQ(read(with(8, -1)), 0);
    EXPECT_EQ(read(with(4, 11)), 1);
    EXPECT_EQ(read(with(4, 12)), 0) << "damage type 12";
    EXPECT_EQ(read(with(20, 1000000)), 1);
    EXPECT_EQ(read(with(20, 2000000000)), 0) << "damage two billion";
    // These are the bits of a quiet NaN. Every ordered comparison with NaN is false, so a check
    // that merely refuses values too small or too large would let it through.
    EXPECT_EQ(read(with(16, 0x7FC00000)), 0) << "area radius NaN";
}

TEST_F(EffectsTest, TheSpiralBurstsIntoSixBallsAroundItsLineOfFlight)
{
    auto* target = Spawn<Creature>("AAA", 2, {5000.0f, 5600.0f, 0.0f});
    auto* spiral = Spawn<EnergySpiral>("EnergySpiral", 1, {5000.0f, 5000.0f, 100.0f});
    ASSERT_NE(spiral, nullptr);
    const int before = CountNamed("EnergyBall");
    // Setting the target is what sets off the burst; no tick is needed. The 77 is just a shooter
    // id that can be recognised again in the balls.
    spiral->SetTargetThing(target, 77);
    EXPECT_FALSE(spiral->IsActive()) << "the spiral leaves";
    std::vector<EnergyBall*> balls;
    // This gathers every active ball in the world, and the checks below run over all of them, so
    // the test counts on no other balls flying.
    for (GameThing* thing : mWorld.GetThingTable())
        if (auto* ball = dynamic_cast<EnergyBall*>(thing); ball && ball->IsActive())
            balls.push_back(ball);
    ASSERT_EQ(static_cast<int>(balls.size()) - before, 6);
    std::vector<float> headings;
    for (EnergyBall* ball : balls)
    {
        auto* circle = dynamic_cast<CircleOfDeath*>(ball->GetMovementFunction());
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(ball->mMotionType, Projectile::kMotionFunction);
        EXPECT_EQ(ball->mShooterId, 77);
        // The field holds either a thing's id or an x coordinate, hence the cast before it is
        // compared with an id.
        EXPECT_EQ(static_cast<int32_t>(ball->mTarget.mIdOrX), target->GetId());
        EXPECT_NEAR(circle->mLaunchDirection.Length(), 1.0f, 1e-4f);
        EXPECT_NEAR(ball->GetVelocity().Length(), 0.25f * ball->GetMaxSpeed(), 1.0f)
            << "a quarter of full speed";
        headings.push_back(std::atan2(circle->mLaunchDirection.y, circle->mLaunchDirection.x) * kDegrees);
    }
    // Sorting puts neighbours next to each other, whatever order the balls were made in. Only five
    // gaps are compared; the sixth, across ±180 degrees, must be 360 − 5 · 60 = 60 as well.
    std::sort(headings.begin(), headings.end());
    for (size_t i = 0; i + 1 < headings.size(); ++i)
        EXPECT_NEAR(headings[i + 1] - headings[i], 60.0f, 0.01f);

    // Without an "EnergyBall" template nothing is spawned and the spiral still leaves.
    mWorld.FindPrototype("EnergyBall")->mName = "NoBall";
    auto* lone = Spawn<EnergySpiral>("EnergySpiral", 1, {5000.0f, 5000.0f, 100.0f});
    const int count = CountNamed("EnergyBall");
    lone->SetTargetThing(target, 77);
    EXPECT_EQ(CountNamed("EnergyBall"), count);
    EXPECT_FALSE(lone->IsActive());
}

TEST_F(EffectsTest, ASteeredBallHomesAndFallsAwayWhenItsTargetIsGone)
{
    auto* target = Spawn<Creature>("AAA", 2, {6000.0f, 6600.0f, 0.0f});
    auto* ball = Spawn<EnergyBall>("EnergyBall", 1, {6000.0f, 6000.0f, 100.0f});
    ASSERT_NE(ball, nullptr);
    ball->mMotionType = Projectile::kMotionFunction;
    ball->mTarget.SetThing(target->GetId());
    // The ball owns its steering from here on. It starts with homing off and a release height of
    // 60, and the ball, at 100, is already above that.
    ball->SetMovementFunction(std::make_unique<CircleOfDeath>(ball, Vector3(0.0f, 0.0f, 1.0f), 60.0f, false));
    ball->SetVelocity(Vector3(0.0f, 0.0f, 75.0f));
    Tick(*ball, 0.1f);
    // The first tick moves the ball 75 · 0.1 = 7.5 units up at its old velocity and switches
    // homing on; the turn towards the target shows only in the second.
    EXPECT_NEAR(ball->GetPosition().z, 107.5f, 1e-3f) << "moved by its velocity";
    // This pointer is borrowed from the ball and used again below, which is fine while the ball
    // lives and its steering is not replaced.
    auto* circle = dynamic_cast<CircleOfDeath*>(ball->GetMovementFunction());
    EXPECT_TRUE(circle->mbHoming) << "above its release height";
    Tick(*ball, 0.1f);
    Vector3 aim;
    ASSERT_TRUE(ball->GetTargetPosition(aim));
    // Aimed from where the step began.
    const Vector3 expected = (aim - Vector3(6000.0f, 6000.0f, 107.5f)).Normalized() * ball->GetMaxSpeed();
    EXPECT_NEAR(ball->GetVelocity().x, expected.x, 0.5f);
    EXPECT_NEAR(ball->GetVelocity().y, expected.y, 0.5f);

    RemoveObject(0, static_cast<uint32_t>(target->GetId()));
    mWorld.DeleteRemovedThings(true);
    const float vz = ball->GetVelocity().z;
    Tick(*ball, 0.1f);
    // One tick of 0.1 s at 196.2 takes 19.62 off the vertical speed.
    EXPECT_NEAR(ball->GetVelocity().z, vz - 19.62f, 1e-3f) << "falls at 196.2";
    ball->GameThing::s.mDuration = -0.5f;
    // The steering is called directly, not through a tick, so the duration is seen just as the
    // steering leaves it.
    circle->Apply(0.01f);
    EXPECT_EQ(ball->GameThing::s.mDuration, 2.0f) << "at most two seconds more";
}

TEST_F(EffectsTest, ABallsStateCarriesItsSteering)
{
    auto* ball = Spawn<EnergyBall>("EnergyBall", 1, {7000.0f, 7000.0f, 100.0f});
    ball->mMotionType = Projectile::kMotionFunction;
    // The direction already has length 1 (0.36 + 0.64), so normalising it on either side would not
    // change the numbers compared below.
    ball->SetMovementFunction(std::make_unique<CircleOfDeath>(ball, Vector3(0.0f, 0.6f, 0.8f), 55.0f, true));
    Buffer out(4096);
    ball->HandleMessage(ThingMsgWriteState, &out, 0);
    // The copy is made from its class name, not cloned from a template, and the test gives it no
    // steering. The steering found below must therefore come from the state that was read, while
    // the top speed is set by hand.
    std::unique_ptr<GameThing> made(CreateThingByName("EnergyBall"));
    auto* copy = dynamic_cast<EnergyBall*>(made.get());
    copy->Mover::s.mMaxSpeed = 300.0f;
    Buffer in(4096);
    in.Write(out.GetLength(), out.GetData());
    in.Rewind();
    copy->HandleMessage(ThingMsgReadState, &in, 0);
    // A reader that stopped short or went too far would misplace whatever followed in the same
    // buffer.
    EXPECT_EQ(in.GetLength(), out.GetLength()) << "read whole";
    auto* circle = dynamic_cast<CircleOfDeath*>(copy->GetMovementFunction());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->mReleaseHeight, 55.0f);
    EXPECT_TRUE(circle->mbHoming);
    EXPECT_NEAR(circle->mLaunchDirection.y, 0.6f, 1e-6f);
}

// The game's own outcome (owners, hit points, anima, deaths) does not depend on how many sparks fly.
TEST_F(EffectsTest, TheGameComesOutTheSameAtTheLowestAndHighestDetail)
{
    struct Outcome
    {
        std::map<int32_t, int> things;  // live units and buildings by owner
        std::map<int32_t, int> hitPoints;
        float anima[2] = {};
        int bodies = 0;
        // The floats are compared exactly on purpose: both runs start alike, so even a tiny
        // difference means that the detail level has leaked into the game.
        bool operator==(const Outcome& o) const
        {
            return things == o.things && hitPoints == o.hitPoints && anima[0] == o.anima[0] &&
                   anima[1] == o.anima[1] && bodies == o.bodies;
        }
    };
    // A battle in a world of its own: floaters shooting fireballs at a line of units, a gun tower shooting
    // back.
    const auto battle = [](float factor)
    {
        World world;
        Prepare(world);
        testsupport::LiveServer server(world);
        gEffectsDensity = factor;
        // Both battles start from the same seed. If the number of sparks changed how many numbers
        // the game draws from this generator, the later shots would differ and so would the
        // outcomes.
        Random::Seed(99);
        const auto spawn = [&world](const char* name, int32_t player, Vector3 at)
        { return SpawnObject(player, world.FindPrototype(name), &at, 0); };
        // Ids are kept instead of pointers because units may die and be deleted during the battle.
        // Each use looks the id up again through the helper below, which gives null for a thing
        // that is missing or inactive.
        std::vector<int32_t> reds, blues;
        for (int i = 0; i < 4; ++i)
        {
            reds.push_back(spawn("Floater1", 1, {1000.0f + 20.0f * i, 1000.0f, 0.0f})->GetId());
            blues.push_back(spawn("AAA", 2, {1200.0f + 20.0f * i, 1000.0f, 0.0f})->GetId());
        }
        const int32_t towerId = spawn("GunTower1", 2, {1300.0f, 1050.0f, 0.0f})->GetId();
        const auto live = [&world](int32_t id)
        {
            GameThing* thing = world.FindThing(id);
            return thing && thing->IsActive() ? dynamic_cast<Creature*>(thing) : nullptr;
        };
        if (auto* tower = dynamic_cast<GunTower*>(world.FindThing(towerId)))
        {
            // The tower is made ready to fire by setting its progress directly; its hit points
            // stay at the 1 it has while unfinished.
            tower->mBuildProgress = 1.1f;
            tower->mFireRate = 2.0f;
        }
        // 300 frames of 0.05 s make 15 seconds of battle. The floaters fire once a second, and the
        // tower gets its turn every half second.
        for (int frame = 0; frame < 300; ++frame)
        {
            if (frame % 20 == 0)
                for (int32_t red : reds)
                    if (Creature* shooter = live(red))
                        for (int32_t blue : blues)
                            if (Creature* target = live(blue))
                            {
                                shooter->FireProjectile(target);
                                // Leaves only the loop over the blues: each living floater fires
                                // once per round, and they all pick the first living blue.
                                break;
                            }
            auto* tower = dynamic_cast<GunTower*>(world.FindThing(towerId));
            if (frame % 10 == 0 && tower && tower->IsActive())
                for (int32_t red : reds)
                    if (Creature* target = live(red))
                    {
                        const Vector3 d = target->GetPosition() - tower->GetPosition();
                        // atan2 gives −π to π, and a full turn is added to negative angles so the
                        // heading lies between 0 and 2π. For d = (−300, −50) that is −2.976 +
                        // 6.283 = 3.307. It is set before the attack, so the turret already points
                        // at its target.
                        tower->mTurretHeading = std::atan2(d.y, d.x) + (d.y < 0.0f ? 2.0f * kPi : 0.0f);
                        tower->AttackStep(target);
                        break;
                    }
            UpdateServer(0.05f);
        }
        Outcome outcome;
        for (const GameThing* thing : world.GetThingTable())
        {
            // Things that have left the game can still be in the table, so they are skipped, and
            // things with negative ids are left out of the comparison too.
            if (!thing->IsActive() || thing->GetId() < 0)
                continue;
            if (thing->IsKind(ThingKind::Creature) || thing->IsKind(ThingKind::Building))
            {
                ++outcome.things[thing->GetPlayerId()];
                outcome.hitPoints[thing->GetPlayerId()] +=
                    static_cast<const VObject*>(thing)->VObject::s.mCurHitPoints;
            }
            // Bodies are counted by name and outside the check on kind, so they count whether or
            // not they are creatures.
            outcome.bodies += thing->mName == String("DyingBody") ? 1 : 0;
        }
        float a = 0.0f, b = 0.0f, c = 0.0f;
        // The call fills three values, but only the first goes into the outcome.
        GetPlayerAnima(1, &a, &b, &c);
        outcome.anima[0] = a;
        GetPlayerAnima(2, &a, &b, &c);
        outcome.anima[1] = a;
        return outcome;
    };
    const Outcome lowest = battle(0.1f);
    const Outcome highest = battle(1.0f);
    EXPECT_TRUE(lowest == highest);
    // Shots flew and landed: the units lost hit points (4 × 150 and 4 × 200 + the unfinished tower's 1 at the
    // start).
    const auto of = [](const std::map<int32_t, int>& by, int32_t player)
    {
        // A const map has no operator[], and a player with nothing left has no entry. That counts
        // as 0, so a side that was wiped out still passes the checks below.
        const auto it = by.find(player);
        return it == by.end() ? 0 : it->second;
    };
    // Two battles in which nothing happened would also come out equal, so these checks make sure
    // that both sides took damage.
    EXPECT_LT(of(lowest.hitPoints, 1), 600);
    EXPECT_LT(of(lowest.hitPoints, 2), 801);
}
}  // namespace
