/*
 * Checks how a mover turns its speed, heading and ground into a velocity and a position, and how
 * it falls and lands. The early tests set fields on a mover over a plane ground, run one step or
 * tick and compare with worked-out numbers; falls begin with BeginMove. The last two tests compare
 * a long-lived mover with a clone taken just before each tick, so that results kept from earlier
 * ticks cannot go stale unseen. Ground and server are reached through globals, which scope objects
 * set for part of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "server/ServerFacade.h"
#include "tests/support/StubServer.h"
#include "tests/world/ThingFixtures.h"
#include "world/Mover.h"

using namespace thingtest;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// A mover that keeps the damage it is sent.
class RecordingMover : public Mover
{
public:
    // Notes the damage and still hands it on, so Mover reacts to it as it would without the
    // recording.
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == ThingMsgDamage)
            mDamage.push_back(ThingPayloadValue(payload));
        return Mover::HandleMessage(id, payload, extra);
    }
    std::vector<int32_t> mDamage;
};

// A server that keeps the thing messages it relays to the other machines.
class RelayingServer : public StubServer
{
public:
    // Other messages are dropped, so the list can be compared directly with the damage the mover
    // itself was sent.
    void RelayThingMessage(GameThing*, uint32_t message, intptr_t payload, intptr_t) override
    {
        if (message == ThingMsgDamage)
            mRelayed.push_back(static_cast<int32_t>(payload));
    }
    std::vector<int32_t> mRelayed;
};

// Puts a server into gServer for one block without owning it. It must be declared after the
// server, so that gServer is null again before the server is destroyed. The facade stays installed
// afterwards.
struct ServerScope
{
    explicit ServerScope(GServer* server)
    {
        InstallServerFacade();
        gServer = server;
    }
    ~ServerScope() { gServer = nullptr; }
};

// The mover is held to the ground but not turned to its slope, and its slope limit is 45 degrees.
// Tests that leave the heading alone take x as forward and y as sideways.
class MoverTest : public testing::Test
{
protected:
    MoverTest() : mScoped(&mGround)
    {
        mMover.VObject::s.mPlacementFlags = VObject::kPlaceOnGround;
        mMover.mFallGravityFactor = 1.0f;
        mMover.mMaxSlope = kPi / 4.0f;
    }

    void Tick(float seconds) { mMover.HandleMessage(ThingMsgTick, &seconds, 0); }

    PlaneGround mGround;
    // Gets a pointer to mGround, so it has to come after it: built later and destroyed earlier.
    ScopedGround mScoped;
    RecordingMover mMover;
};
}  // namespace

TEST_F(MoverTest, SidewaysSlideBrakesAtTheLateralRate)
{
    struct Case
    {
        float sideways;
        float maxSpeed;
        float brakingFactor;
        float expected;
    };
    // max(90, factor x max speed) per second, stopping at 0.
    const Case cases[] = {
        {50.0f, 10.0f, 1.0f, 41.0f}, {-5.0f, 10.0f, 1.0f, 0.0f}, {50.0f, 200.0f, 1.0f, 30.0f}};
    // With a max speed of 10 the rate is the minimum of 90, so 0.1 s takes 9 off: 50 becomes 41,
    // and -5 stops at 0 instead of swinging to 4. A max speed of 200 gives 200 per second, so 50
    // becomes 30.
    for (const Case& c : cases)
    {
        mMover.Mover::s.mMaxSpeed = c.maxSpeed;
        mMover.mLateralBrakingFactor = c.brakingFactor;
        mMover.SetVelocity(Vector3(0.0f, c.sideways, 0.0f));
        mMover.UpdateVelocity(0.1f);
        EXPECT_NEAR(mMover.GetVelocity().y, c.expected, 1e-4f) << "sliding at " << c.sideways;
        EXPECT_NEAR(mMover.GetVelocity().x, 0.0f, 1e-6f);
    }
}

TEST_F(MoverTest, ForwardSpeedAcceleratesAndBrakesTowardTheAskedSpeed)
{
    struct Case
    {
        float forward;
        float asked;
        bool heldByMotion;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 20.0f, false, 1.0f},    // accelerates at 10 per second
        {19.5f, 20.0f, false, 20.0f},  // never past the asked speed
        {50.0f, 20.0f, false, 48.0f},  // brakes at twice the rate
        {20.5f, 20.0f, false, 20.0f},  // nor below it
        {0.0f, 20.0f, true, 0.0f},     // a motion that does not move holds it
    };
    // In 0.1 s the mover gains 1 or brakes by 2, so 20.5 would drop to 18.5 without the stop at
    // the asked speed. The cases share one mover, so each sets the speeds and both motion flags
    // afresh.
    for (const Case& c : cases)
    {
        mMover.mAcceleration = 10.0f;
        mMover.Mover::s.mCurSpeed = c.asked;
        mMover.mbMotionPlaying = c.heldByMotion ? 1 : 0;
        mMover.mbMotionMovable = c.heldByMotion ? 0 : 1;
        mMover.SetVelocity(Vector3(c.forward, 0.0f, 0.0f));
        mMover.UpdateVelocity(0.1f);
        EXPECT_NEAR(mMover.GetVelocity().x, c.expected, 1e-4f) << "from " << c.forward;
    }
}

TEST_F(MoverTest, VelocityFollowsTheHeadingOnLevelGround)
{
    mMover.VObject::s.mHeading = kPi / 2.0f;
    // 100 per second for half a second is more than the 10 asked for, so full speed is reached
    // within the tick. The move uses that new speed: 10 x 0.5 takes y from 100 to 105. The height
    // is the ground's 7 plus the offset of 2.
    mMover.mAcceleration = 100.0f;
    mMover.Mover::s.mCurSpeed = 10.0f;
    mMover.SetVelocity(Vector3(0.0f, 0.0f, 0.0f));
    mMover.SetPosition(Vector3(100.0f, 100.0f, 0.0f));
    mGround.mHeight = 7.0f;
    mMover.VObject::s.mHeightOffset = 2.0f;
    Tick(0.5f);
    EXPECT_NEAR(mMover.GetVelocity().x, 0.0f, 1e-4f);
    EXPECT_NEAR(mMover.GetVelocity().y, 10.0f, 1e-4f);
    EXPECT_NEAR(mMover.GetPosition().y, 105.0f, 1e-3f);
    EXPECT_EQ(mMover.GetPosition().z, 9.0f);
}

TEST_F(MoverTest, OnlyAFastDescentOffASteepDropStartsAFall)
{
    struct Case
    {
        const char* name;
        Vector3 velocity;
        float slopeX;
        bool falls;
    };
    // The first four rows each fail in one respect: sinking too slowly, travelling too slowly, no
    // slope underneath, or heading uphill. A slope of 2 is about 63 degrees, over the fixture's
    // limit of 45, so the last row falls.
    const Case cases[] = {
        {"sinking at 4.9", Vector3(-30.0f, 0.0f, -4.9f), 2.0f, false},
        {"slow", Vector3(-5.0f, 0.0f, -6.0f), 2.0f, false},
        {"level ground", Vector3(-30.0f, 0.0f, -20.0f), 0.0f, false},
        {"into the slope", Vector3(30.0f, 0.0f, -20.0f), 2.0f, false},
        {"off the drop", Vector3(-30.0f, 0.0f, -20.0f), 2.0f, true},
    };
    for (const Case& c : cases)
    {
        mGround.mSlopeX = c.slopeX;
        mMover.SetVelocity(c.velocity);
        EXPECT_EQ(mMover.ShouldStartFalling(0.1f), c.falls) << c.name;
    }
}

TEST_F(MoverTest, LandingPostsFallDamageByTheHeightFallen)
{
    struct Case
    {
        float height;
        std::vector<int32_t> damage;
    };
    // The amount sits above a low byte of 0. A fall of 10 gives 25, while 420 gives 1000 and not
    // the 1050 that the same rate would make; 0.19 is too little to post anything.
    const Case cases[] = {{420.0f, {1000 << 8}}, {10.0f, {25 << 8}}, {0.19f, {}}};
    for (const Case& c : cases)
    {
        RelayingServer server;
        ServerScope scope(&server);
        RecordingMover mover;
        mover.VObject::s.mPlacementFlags = VObject::kPlaceOnGround | VObject::kPlaceOrientToGround;
        mover.mFallGravityFactor = 1.0f;
        mover.SetPosition(Vector3(50.0f, 50.0f, c.height));
        mover.BeginMove();
        // The ground flags are off during the fall, so the mover is not snapped down while in the
        // air. Landing has to put both back, as the end of the loop checks.
        EXPECT_EQ(mover.VObject::s.mPlacementFlags, 0u);
        // The bound of 2000 steps, 20 seconds, keeps a mover that does not land from hanging the
        // test. From 420 at 19.62 per second squared the fall takes about 6.5 seconds, some 655
        // steps.
        for (int step = 0; step < 2000 && mover.mbFalling; ++step)
        {
            float dt = 0.01f;
            mover.HandleMessage(ThingMsgTick, &dt, 0);
        }
        ASSERT_FALSE(mover.mbFalling) << "from " << c.height;
        EXPECT_EQ(mover.mDamage, c.damage) << "from " << c.height;
        EXPECT_EQ(server.mRelayed, c.damage) << "the other machines hear of it, from " << c.height;
        EXPECT_EQ(mover.GetPosition().z, 0.0f);
        EXPECT_EQ(mover.GetVelocity().z, 0.0f);
        EXPECT_EQ(mover.VObject::s.mPlacementFlags, VObject::kPlaceOnGround | VObject::kPlaceOrientToGround);
    }
}

TEST_F(MoverTest, FallFollowsItsStartVelocityAndGravity)
{
    mMover.SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    mMover.SetVelocity(Vector3(10.0f, 0.0f, 0.0f));
    mMover.mFallGravityFactor = 0.5f;
    mMover.BeginMove();
    // A single tick of a whole second has to land on the exact curve, 4.905 below the start.
    // Applying the final speed to the whole second would give 90.19 instead.
    Tick(1.0f);
    // The fall accelerates at 19.62 x 0.5: after one second z = 100 - 9.81 / 2.
    EXPECT_NEAR(mMover.GetPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(mMover.GetPosition().z, 95.095f, 1e-3f);
    EXPECT_NEAR(mMover.GetVelocity().z, -9.81f, 1e-3f);
}

TEST_F(MoverTest, GroundNormalTurnsAtMostThirtyDegreesPerSecond)
{
    struct Case
    {
        float seconds;
        float expectedAngle;
    };
    // The ground tilts 45 degrees: a tick longer than 0.01 s turns π/6 per second of it; a short one
    // takes the whole turn.
    const Case cases[] = {{0.1f, 0.1f * kPi / 6.0f}, {0.5f, 0.5f * kPi / 6.0f}, {0.01f, kPi / 4.0f}};
    for (const Case& c : cases)
    {
        RelayingServer server;
        ServerScope scope(&server);
        // A new mover for each case starts upright, so the angle to UnitZ is the whole turn made
        // by one call: 3, 15 and 45 degrees.
        RecordingMover mover;
        mover.VObject::s.mPlacementFlags = VObject::kPlaceOnGround | VObject::kPlaceOrientToGround;
        mGround.mSlopeX = 1.0f;
        mover.UpdateGroundNormal(c.seconds);
        EXPECT_NEAR(Angle(mover.GetMoveVector(), Vector3::UnitZ), c.expectedAngle, 1e-4f) << c.seconds;
        // The thing stands on its ground normal.
        EXPECT_NEAR(Angle(mover.VObject::s.mOrientation.Rotate(Vector3::UnitZ), mover.GetMoveVector()), 0.0f,
                    1e-3f);
    }
}

TEST_F(MoverTest, SnapsToGroundOrWaterWithItsHeightOffset)
{
    struct Case
    {
        uint32_t flags;
        float water;
        float expectedZ;
    };
    // The offset of 2 is added to whichever surface counts: 7 + 2 = 9 on the ground, 12 + 2 = 14
    // on the water. Water counts only with kPlaceAboveWater and when it is higher than the ground,
    // so a level of 3 changes nothing. With no flags z stays at 50.
    const Case cases[] = {
        {VObject::kPlaceOnGround, 12.0f, 9.0f},
        {VObject::kPlaceOnGround | VObject::kPlaceAboveWater, 12.0f, 14.0f},
        {VObject::kPlaceOnGround | VObject::kPlaceAboveWater, 3.0f, 9.0f},
        {0, 12.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        mGround.mHeight = 7.0f;
        mGround.mWaterLevel = c.water;
        mMover.VObject::s.mHeightOffset = 2.0f;
        mMover.VObject::s.mPlacementFlags = c.flags;
        mMover.SetPosition(Vector3(1.0f, 1.0f, 50.0f));
        mMover.SnapToGround();
        EXPECT_EQ(mMover.GetPosition().z, c.expectedZ) << "flags " << c.flags << " water " << c.water;
    }
}

// Ground whose slope changes from place to place.
class RollingGround : public GroundQuery
{
public:
    // The phase shifts the waves along x, so two grounds with different phases can stand in for a
    // change of terrain under the same spot.
    explicit RollingGround(float phase) : mPhase(phase) {}
    float GetHeight(float x, float y) const override { return 5.0f * std::sin(x / 20.0f + mPhase) + y / 10.0f; }
    float GetFileHeight(float x, float y) const override { return GetHeight(x, y); }
    Vector3 GetFileNormal(float x, float y) const override
    {
        // The x part matches the slope of GetHeight, since 5 / 20 = 0.25. The y part swings around
        // the true -0.1, so the normal changes along y too, where the height rises evenly.
        return Vector3(-0.25f * std::cos(x / 20.0f + mPhase), -0.1f + 0.05f * std::sin(y / 7.0f), 1.0f).Normalized();
    }
    float GetWaterLevel() const override { return -1000.0f; }

private:
    float mPhase;
};

// Ground of flat faces 16 units square, each tilted its own way, as the file's triangles are: a walker
// stays on one face for several ticks.
class FacetedGround : public GroundQuery
{
public:
    // The tilt goes into the normals and not into the height, so swapping one such ground for
    // another changes the mover's frame but not the surface it stands on.
    explicit FacetedGround(float tilt) : mTilt(tilt) {}
    float GetHeight(float x, float y) const override { return 0.1f * x + 0.05f * y; }
    float GetFileHeight(float x, float y) const override { return GetHeight(x, y); }
    Vector3 GetFileNormal(float x, float y) const override
    {
        // Rounding down keeps the faces 16 wide on both sides of 0: x = -1 is on face -1 and x = 3
        // on face 0. On face 0, 0, where the walk starts, the normal is (0, tilt, 1) before it is
        // normalized.
        const float fx = std::floor(x / 16.0f);
        const float fy = std::floor(y / 16.0f);
        return Vector3(mTilt * std::sin(fx + 2.0f * fy), mTilt * std::cos(3.0f * fx - fy), 1.0f).Normalized();
    }
    float GetWaterLevel() const override { return -1000.0f; }

private:
    float mTilt;
};

// A mover that walks on over one face of the ground with the same heading reuses the frame it worked out;
// whether it turns, crosses to another face or the ground changes under it, each tick leaves it as a fresh
// copy of it would be left.
TEST(MoverWalking, ATickOverTheSameFaceLeavesWhatAFreshCopyLeaves)
{
    FacetedGround ground(0.3f);
    FacetedGround other(0.5f);
    ScopedGround scoped(&ground);
    RecordingMover mover;
    mover.VObject::s.mPlacementFlags = VObject::kPlaceOnGround;
    mover.GameThing::s.mCollisionRadius = 2.0f;
    mover.mAcceleration = 40.0f;
    mover.s.mMaxSpeed = 30.0f;
    // At 25 per second a tick of 0.05 s covers about 1.25 units, so crossing a face takes around a
    // dozen ticks.
    mover.s.mCurSpeed = 25.0f;
    mover.SetPosition(Vector3(3.0f, 5.0f, 0.0f));
    mover.SetHeading(0.4f);
    // Declared after scoped, so the ground put on top at tick 60 is taken off first at the end.
    std::unique_ptr<ScopedGround> swapped;
    int faceKept = 0;
    for (int tick = 0; tick < 120; ++tick)
    {
        // Turns now and then, the ground changes once, and it brakes to a stop and starts again.
        if (tick % 17 == 9)
            mover.SetHeading(mover.VObject::s.mHeading + 0.25f);
        // Its acceleration changes while it brakes and while it speeds up again.
        if (tick == 83 || tick == 103)
            mover.mAcceleration = tick == 83 ? 55.0f : 30.0f;
        // Tick 60 is also a turning tick, as 60 % 17 is 9, so heading and ground change together
        // here.
        if (tick == 60)
            swapped = std::make_unique<ScopedGround>(&other);
        // Braking at twice the acceleration of 40 takes off 4 a tick, so about 13 of the 25 are
        // left when the acceleration changes at tick 83. The mover then stops and stands until
        // tick 100.
        if (tick == 80)
            mover.s.mCurSpeed = 0.0f;
        // Speeding up at 55 adds 2.75 a tick, so the change at tick 103 comes at a speed of about
        // 8, well short of 25.
        if (tick == 100)
            mover.s.mCurSpeed = 25.0f;
        const Vector3 before = mover.GetPosition();
        // The clone has to be taken after the changes above and before the tick, so that both
        // start from the same values and differ only in what the mover kept for reuse.
        const std::unique_ptr<GameThing> fresh(mover.Clone());
        auto& copy = static_cast<Mover&>(*fresh);
        float seconds = 0.05f;
        mover.HandleMessage(ThingMsgTick, &seconds, 0);
        copy.HandleMessage(ThingMsgTick, &seconds, 0);
        const Vector3 n0 = GetGroundQuery()->GetFileNormal(before.x, before.y);
        const Vector3 n1 = GetGroundQuery()->GetFileNormal(mover.GetPosition().x, mover.GetPosition().y);
        // Both normals have unit length and point upward, so equal x and y mean equal z. Ticks
        // spent standing count as well.
        faceKept += n0.x == n1.x && n0.y == n1.y ? 1 : 0;
        // No tolerance is allowed: reuse may save work but must not alter even the last bit of a
        // result.
        for (const auto& [mine, theirs] : {std::pair{mover.GetVelocity(), copy.GetVelocity()},
                                           std::pair{mover.GetPosition(), copy.GetPosition()}})
            ASSERT_TRUE(mine.x == theirs.x && mine.y == theirs.y && mine.z == theirs.z) << "tick " << tick;
    }
    // Guards the test itself: if the mover changed face on nearly every tick, the comparisons
    // would pass without reuse being tried.
    EXPECT_GT(faceKept, 60) << "most ticks stay on one face";
}

// A mover that stands where it stood reuses what it worked out from the ground; whatever changes between
// its ticks, each tick leaves it as a fresh copy of it would be left.
TEST(MoverStanding, ATickInPlaceLeavesWhatAFreshCopyLeaves)
{
    RollingGround ground(0.0f);
    RollingGround other(1.3f);
    struct Change
    {
        const char* what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing; what a change needs comes in as arguments.
        void (*apply)(Mover& mover, std::unique_ptr<ScopedGround>& swapped, RollingGround& other);
    };
    // Radius and orientation are written straight into their fields, and the ground is swapped
    // behind the mover's back. No call announces these changes, so the mover has to find them by
    // itself on its next tick.
    const Change changes[] = {
        {"nothing", [](Mover&, std::unique_ptr<ScopedGround>&, RollingGround&) {}},
        {"heading", [](Mover& m, std::unique_ptr<ScopedGround>&, RollingGround&)
         { m.SetHeading(m.VObject::s.mHeading + 0.3f); }},
        {"radius", [](Mover& m, std::unique_ptr<ScopedGround>&, RollingGround&)
         { m.GameThing::s.mCollisionRadius = 4.0f; }},
        {"orientation", [](Mover& m, std::unique_ptr<ScopedGround>&, RollingGround&)
         { m.VObject::s.mOrientation = Quat(Vector3(1.0f, 0.0f, 0.0f), 0.4f); }},
        {"place", [](Mover& m, std::unique_ptr<ScopedGround>&, RollingGround&)
         { m.SetPosition(m.GetPosition() + Vector3(3.0f, -2.0f, 0.0f)); }},
        {"ground", [](Mover&, std::unique_ptr<ScopedGround>& swapped, RollingGround& rolling)
         { swapped = std::make_unique<ScopedGround>(&rolling); }},
    };
    for (const uint32_t flags : {VObject::kPlaceOnGround, VObject::kPlaceOnGround | VObject::kPlaceOrientToGround})
        for (const Change& change : changes)
        {
            SCOPED_TRACE(testing::Message() << change.what << ", flags " << flags);
            ScopedGround scoped(&ground);
            RecordingMover mover;
            mover.VObject::s.mPlacementFlags = flags;
            mover.GameThing::s.mCollisionRadius = 10.0f;
            // Without acceleration the mover cannot pick up speed and walk off its spot.
            mover.mAcceleration = 0.0f;
            mover.SetPosition(Vector3(40.0f, 60.0f, 0.0f));
            mover.SetHeading(0.7f);
            // Too slow to leave its place, but the velocity turns with the ground's frame.
            mover.SetVelocity(Vector3(1e-6f, 0.0f, 0.0f));
            std::unique_ptr<ScopedGround> swapped;
            // It settles on the slope first.
            for (int tick = 0; tick < 24; ++tick)
            {
                // Twenty ticks are 2 seconds, ample at 30 degrees per second for this ground,
                // whose normals lean less than 17 degrees. The four ticks from the change on cover
                // the one that must notice it and three that may reuse results again.
                if (tick == 20)
                    change.apply(mover, swapped, other);
                const std::unique_ptr<GameThing> fresh(mover.Clone());
                auto& copy = static_cast<Mover&>(*fresh);
                float seconds = 0.1f;
                mover.HandleMessage(ThingMsgTick, &seconds, 0);
                copy.HandleMessage(ThingMsgTick, &seconds, 0);
                // Quaternions are compared by component, so one with all its signs flipped would
                // fail although it means the same rotation.
                const Quat& a = mover.VObject::s.mOrientation;
                const Quat& b = copy.VObject::s.mOrientation;
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << "tick " << tick;
                for (const auto& [mine, theirs] : {std::pair{mover.GetVelocity(), copy.GetVelocity()},
                                                   std::pair{mover.GetMoveVector(), copy.GetMoveVector()},
                                                   std::pair{mover.GetPosition(), copy.GetPosition()}})
                    EXPECT_TRUE(mine.x == theirs.x && mine.y == theirs.y && mine.z == theirs.z) << "tick " << tick;
            }
        }
}
