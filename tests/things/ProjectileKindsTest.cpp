// The shots' own looks over time: the plasma ball's rings, the energy ball's trail scale, the suck ray's
// running rings, the vulcan's steady cue, and the lightning bolt that ends in its tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/ServerFacade.h"
#include "tests/things/EffectsFixture.h"
#include "things/Creature.h"
#include "things/ProjectileKinds.h"
#include "world/GroundQuery.h"

namespace
{
using effectstest::EffectsTest;

TEST(ProjectileKinds, TheTrailRingGrowsBetweenItsTwoKeysAndHoldsOutside)
{
    const struct
    {
        float age;
        float scale;
    } cases[] = {{-0.1f, 0.125f}, {0.0f, 0.125f}, {0.125f, 0.1875f}, {0.25f, 0.25f}, {2.0f, 0.25f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EnergyBall::RingScale(c.age), c.scale) << c.age;
}

TEST_F(EffectsTest, TheSuckRaysRingsRunAlongItAThirdApart)
{
    auto* ray = Spawn<SuckRay>("SuckRay", 1, {2000.0f, 2000.0f, 10.0f});
    ASSERT_NE(ray, nullptr);
    const struct
    {
        float cycle;
        float rings[3];
    } cases[] = {{0.0f, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}},
                 {0.25f, {0.75f, 1.0f / 12.0f, 5.0f / 12.0f}},
                 {0.9f, {0.1f, 13.0f / 30.0f, 23.0f / 30.0f}}};
    for (const auto& c : cases)
    {
        ray->mCycle = c.cycle;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(ray->RingParameter(i), c.rings[i], 1e-5f) << c.cycle << " ring " << i;
    }
}

// A ring every 30 units flown, six at the most, each out once older than half a second.
TEST_F(EffectsTest, ThePlasmaBallLeavesAtMostSixRingsThatFadeInHalfASecond)
{
    auto* ball = Spawn<PlasmaBall>("PlasmaBall", 1, {1000.0f, 2000.0f, 50.0f});
    ASSERT_NE(ball, nullptr);
    ball->mTarget.SetPoint(Vector3(5000.0f, 2000.0f, 50.0f));
    ball->Mover::s.mMaxSpeed = 600.0f;  // 48 units a step of 0.08 s: a ring each step
    const struct
    {
        int ticks;  // counted from launch
        int rings;
    } flight[] = {{1, 1}, {2, 2}, {6, 6}, {7, 6}, {8, 6}};
    int done = 0;
    Vector3 sixth;
    for (const auto& step : flight)
    {
        for (; done < step.ticks; ++done)
        {
            Tick(*ball, 0.08f);
            if (done == 5)
                sixth = ball->GetPosition();
        }
        EXPECT_EQ(ball->ActiveRings(), step.rings) << step.ticks;
        if (step.ticks == 7)
        {
            EXPECT_EQ(ball->mLastRingPoint.x, sixth.x) << "no seventh ring while six are out";
        }
    }
    // Stopped, the rings all go out within half a second.
    ball->mTarget.SetPoint(ball->GetPosition());
    for (int i = 0; i < 7; ++i)
        Tick(*ball, 0.08f);
    EXPECT_EQ(ball->ActiveRings(), 0);
}

TEST_F(EffectsTest, TheVulcanSoundsItsSteadyCueEveryFifthOfASecondWhileItsShooterLives)
{
    auto* shooter = Spawn<Creature>("AAA", 1, {3000.0f, 3000.0f, 0.0f});
    auto* target = Spawn<Creature>("AAA", 2, {3200.0f, 3000.0f, 0.0f});
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(target, nullptr);
    auto* stream = dynamic_cast<Vulcan*>(
        LaunchProjectile(shooter, mWorld.FindPrototype("Vulcan"), shooter->GetPosition(), target, 1.0f));
    ASSERT_NE(stream, nullptr);
    stream->mBeamDuration = 100.0f;  // it stays for the count
    const int before = stream->mSteadyCues;
    for (int i = 0; i < 20; ++i)
        Tick(*stream, 0.05f);
    EXPECT_EQ(stream->mSteadyCues - before, 5) << "one second";
    RemoveObject(0, static_cast<uint32_t>(shooter->GetId()));
    mWorld.DeleteRemovedThings(true);
    for (int i = 0; i < 20; ++i)
        Tick(*stream, 0.05f);
    EXPECT_EQ(stream->mSteadyCues - before, 5) << "none once the shooter is gone";
    EXPECT_FALSE(stream->mbCueFlag);
}

// A view over a ridge: no ground point is in view, only a window across x = 1500..1600 between two hills.
class WindowGround : public GroundQuery
{
public:
    float GetHeight(float, float) const override { return 0.0f; }
    float GetFileHeight(float, float) const override { return 0.0f; }
    Vector3 GetFileNormal(float, float) const override { return Vector3(0.0f, 0.0f, 1.0f); }
    float GetWaterLevel() const override { return -1.0f; }
    bool IsPointVisible(const Vector3&) const override { return false; }
    bool IsAreaVisible(const Vector3& a, const Vector3& b) const override
    {
        return std::min(a.x, b.x) <= 1600.0f && std::max(a.x, b.x) >= 1500.0f;
    }
};

// A beam is seen when the view holds any of the ground between its ends, though neither end is in view;
// a shot of another kind only by the points about where it is.
TEST_F(EffectsTest, BeamsAreSeenBetweenTheirEndsOtherShotsAtTheirPlace)
{
    WindowGround ground;
    GroundQuery* previous = GetGroundQuery();
    SetGroundQuery(&ground);
    auto* ray = Spawn<SuckRay>("SuckRay", 2, {2000.0f, 2000.0f, 10.0f});
    auto* beam = Spawn<EnergyBeam>("EnergyBeam", 2, {2000.0f, 2000.0f, 10.0f});
    auto* ball = Spawn<Fireball>("Fireball", 2, {2000.0f, 2000.0f, 10.0f});
    ASSERT_TRUE(ray && beam && ball);
    const struct
    {
        const char* what;
        float from;  // x of the far end
        bool seen;
    } cases[] = {{"across the window", 1000.0f, true}, {"behind the hill", 1700.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ray->mOrigin = Vector3(c.from, 2000.0f, 10.0f);
        beam->mStart = Vector3(c.from, 2000.0f, 10.0f);
        EXPECT_EQ(mWorld.IsThingVisible(ray), c.seen);
        EXPECT_EQ(mWorld.IsThingVisible(beam), c.seen);
        EXPECT_FALSE(mWorld.IsThingVisible(ball));
    }
    SetGroundQuery(previous);
}

// The bolt ends in its tick when its motion has played, drawn or not, and at once without its shooter
// or its target.
TEST_F(EffectsTest, TheLightningBoltEndsInItsTickAfterItsMotionOrWithoutItsEnds)
{
    const struct
    {
        const char* what;
        int ticks;  // of 0.1 s before the check
        bool shooterGone;
        bool targetGone;
        bool gone;
    } cases[] = {
        {"playing", 4, false, false, false},
        {"played", 6, false, false, true},
        {"shooter gone", 1, true, false, true},
        {"target gone", 1, false, true, true},
    };
    float x = 1000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        x += 500.0f;
        auto* shooter = Spawn<Creature>("AAA", 1, {x, 1000.0f, 0.0f});
        auto* target = Spawn<Creature>("AAA", 2, {x, 1150.0f, 0.0f});
        ASSERT_NE(shooter, nullptr);
        ASSERT_NE(target, nullptr);
        auto* bolt = dynamic_cast<Lightning*>(LaunchProjectile(shooter, mWorld.FindPrototype("Lightning"),
                                                               shooter->GetPosition(), target, 1.0f));
        ASSERT_NE(bolt, nullptr);
        EXPECT_FLOAT_EQ(bolt->mLength, Lightning::kDefaultLength) << "no motion without models";
        const int32_t id = bolt->GetId();
        if (c.shooterGone)
            RemoveObject(0, static_cast<uint32_t>(shooter->GetId()));
        if (c.targetGone)
            RemoveObject(0, static_cast<uint32_t>(target->GetId()));
        mWorld.DeleteRemovedThings(true);
        for (int i = 0; i < c.ticks; ++i)
            if (GameThing* still = mWorld.FindThing(id))
                Tick(*still, 0.1f);
        EXPECT_EQ(Gone(id), c.gone);
    }
}
}  // namespace
