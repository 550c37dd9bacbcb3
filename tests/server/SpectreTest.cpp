/*
 * Checks how the local avatar flies, turns, follows things, waits out holds and picks what to show
 * when it flies by itself. The fixture puts settings, a world and a game clock into the shared
 * test context and places one Spectre over an adjustable plane. A test presses keys by calling the
 * avatar's methods, lets Fly advance the clocks and run UpdateFlight, then reads position,
 * orientation and follow state. Two clocks matter: the machine's tick count measures the flight
 * step, the game clock measures holds. The attract mode tests add a server, reached through
 * gServer, that says what player 1 owns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "common/math/Transform.h"
#include "core/Settings.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "tests/support/ServerTestContext.h"
#include "tests/support/StubServer.h"
#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "tools/writers/DemoUnits.h"
#include "world/Spectre.h"
#include "world/World.h"

using namespace thingtest;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Angle above the horizontal in radians, negative when looking down. It compares z with the
// horizontal length, so the vector need not be of unit length.
float Elevation(const Vector3& f)
{
    return std::atan2(f.z, std::sqrt(f.x * f.x + f.y * f.y));
}

// The local avatar in a world over level ground, its clock stepping a tenth of a second per update.
class SpectreTest : public testing::Test
{
protected:
    SpectreTest() : mCurrentDir(mDir.Path()), mScoped(&mGround)
    {
        // The tick count starts at 10000 ms, which is the 10 seconds given to mLastFlightTime
        // below, so the first Fly sees a step of exactly 0.1 s. The game clock starts at 5000
        // instead, so a mix-up of the two clocks shows in the hold tests.
        platform::UseFixedClock(100, 10000);
        testsupport::TestServerContext().mClock.SetElapsedMs(5000);
        mSettings.CameraMode = 0;
        mSettings.InvertMouse = 0;
        testsupport::TestServerContext().mSettings = &mSettings;
        testsupport::TestServerContext().mWorld = &mWorld;
        mSpectre = new Spectre();
        mSpectre->GameThing::s.mId = 1;
        mSpectre->mAutoPilot = 0;
        mSpectre->mPitchRate = 1.0f;
        mSpectre->Actor::s.mTurnRate = 1.0f;
        mSpectre->mLastFlightTime = 10.0f;
        mSpectre->SetPosition(Vector3(3000.0f, 3000.0f, 300.0f));
        mWorld.AddThing(mSpectre);
    }
    ~SpectreTest() override
    {
        // The context outlives the fixture, so the pointers to its members are cleared before
        // those members are destroyed, and both clocks are put back for the next test.
        testsupport::TestServerContext().mWorld = nullptr;
        testsupport::TestServerContext().mSettings = nullptr;
        testsupport::TestServerContext().mClock.SetElapsedMs(0);
        platform::UseRealClock();
    }

    // Updates a tenth of a second apart on the machine's clock and, unless the game is paused, on the
    // game clock too.
    void Fly(int updates = 1, bool paused = false)
    {
        for (int i = 0; i < updates; ++i)
        {
            // The clocks move before the flight, because UpdateFlight measures its step from the
            // tick count and would find no time passed otherwise. With paused set, only the
            // machine's clock moves.
            platform::AdvanceFrame();
            GameClock& clock = testsupport::TestServerContext().mClock;
            if (!paused)
                clock.SetElapsedMs(clock.GetElapsedMs() + 100);
            mSpectre->UpdateFlight();
        }
    }

    // A visual thing in the world.
    VObject* AddThing(int32_t id, const Vector3& position, float radius)
    {
        VObject* thing = new VObject();
        thing->GameThing::s.mId = id;
        thing->GameThing::s.mCollisionRadius = radius;
        thing->SetPosition(position);
        mWorld.AddThing(thing);
        return thing;
    }

    // The avatar looks along its own x axis, so rotating the unit x vector by the orientation
    // gives the view direction in the world.
    Vector3 View() const { return mSpectre->VObject::s.mOrientation.Rotate(Vector3::UnitX); }

    // The order of the members counts: mCurrentDir is built from the path of mDir, and mScoped is
    // given the address of mGround. Destruction runs the other way round, so each goes before what
    // it refers to.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrentDir;
    Settings mSettings;
    PlaneGround mGround;
    ScopedGround mScoped;
    World mWorld;
    Spectre* mSpectre = nullptr;
};
}  // namespace

TEST_F(SpectreTest, KeyRatesStartGrowWhileHeldAndStopOnRelease)
{
    // Pointers to members let one loop cover three speeds and six keys. Forward and backward share
    // a release method, as do up and down, and the two strafe keys.
    struct Case
    {
        const char* name;
        void (Spectre::*press)();
        void (Spectre::*release)();
        float Spectre::*rate;
        float start;
        float limit;
    };
    const Case cases[] = {
        {"forward", &Spectre::MoveForward, &Spectre::StopForward, &Spectre::mForwardSpeed, 100.0f, 500.0f},
        {"backward", &Spectre::MoveBackward, &Spectre::StopForward, &Spectre::mForwardSpeed, -100.0f,
         -500.0f},
        {"up", &Spectre::MoveUp, &Spectre::StopVertical, &Spectre::mClimbSpeed, 50.0f, 250.0f},
        {"down", &Spectre::MoveDown, &Spectre::StopVertical, &Spectre::mClimbSpeed, -50.0f, -250.0f},
        {"strafe left", &Spectre::StrafeLeft, &Spectre::StopStrafe, &Spectre::mStrafeSpeed, 33.33f, 166.65f},
        {"strafe right", &Spectre::StrafeRight, &Spectre::StopStrafe, &Spectre::mStrafeSpeed, -33.33f,
         -166.65f},
    };
    Spectre& spectre = *mSpectre;
    for (const Case& c : cases)
    {
        (spectre.*c.press)();
        EXPECT_NEAR(spectre.*c.rate, c.start, 1e-3f) << c.name;
        Fly();
        // 200 per second away from 0.
        EXPECT_NEAR(spectre.*c.rate, c.start + std::copysign(20.0f, c.start), 1e-2f) << c.name;
        // Three more seconds at 200 per second would take forward from 120 to 720, so the speed
        // must have stopped at its limit of 500. In each row the limit is five times the starting
        // speed.
        Fly(30);
        EXPECT_NEAR(spectre.*c.rate, c.limit, 1e-3f) << c.name;
        (spectre.*c.release)();
        EXPECT_EQ(spectre.*c.rate, 0.0f) << c.name;
        // The long flight has carried the avatar far off, so the next key starts from the same
        // place again.
        mSpectre->SetPosition(Vector3(3000.0f, 3000.0f, 300.0f));
    }
}

TEST_F(SpectreTest, EachControlStyleMovesItsOwnWay)
{
    struct Case
    {
        int32_t mode;
        float heading;
        Vector3 expectedStep;
    };
    // Looking 35 degrees down along the heading, forward at 120 for a tenth of a second.
    const float ahead = 12.0f * std::cos(35.0f * kPi / 180.0f);
    // The key starts at 100 and one update raises it to 120 before the move, which gives 12 units
    // in a tenth of a second. With the view 35 degrees down, the horizontal part is about 9.83.
    const Case cases[] = {
        {0, kPi / 2.0f, Vector3(12.0f, 0.0f, 0.0f)},  // along the world's x axis whatever the view
        {1, 0.0f, Vector3(ahead, 0.0f, 0.0f)},        // level, by the horizontal part of the view
        {1, kPi / 2.0f, Vector3(0.0f, ahead, 0.0f)},
        {2, kPi, Vector3(-ahead, 0.0f, 25.0f)},  // the same height over ground rising toward -x
    };
    for (const Case& c : cases)
    {
        mSettings.CameraMode = c.mode;
        // The slope climbs 25 over the 9.83 or so units flown toward -x, which is where the
        // expected rise comes from. The height is the slope times 3000 with its sign reversed, so
        // the two cancel at the starting x.
        mGround.mSlopeX = c.mode == 2 ? -25.0f / ahead : 0.0f;
        mGround.mHeight = c.mode == 2 ? 3000.0f * 25.0f / ahead : 0.0f;
        const Vector3 start(3000.0f, 3000.0f, 300.0f);
        mSpectre->SetPosition(start);
        // Style 2 holds this height over the ground, so it has to match the starting position or
        // the step would include a correction.
        mSpectre->VObject::s.mHeightOffset = 300.0f - mGround.GetHeight(start.x, start.y);
        mSpectre->SetHeading(c.heading);
        // The pitch is applied first and the heading after it. A positive turn about y tips the
        // view downward, since it carries the x axis toward -z.
        mSpectre->VObject::s.mOrientation =
            Quat(Vector3::UnitZ, c.heading) * Quat(Vector3::UnitY, 35.0f * kPi / 180.0f);
        mSpectre->MoveForward();
        Fly();
        mSpectre->StopForward();
        const Vector3 step = mSpectre->GetPosition() - start;
        EXPECT_NEAR(step.x, c.expectedStep.x, 1e-2f) << "style " << c.mode << " heading " << c.heading;
        EXPECT_NEAR(step.y, c.expectedStep.y, 1e-2f) << "style " << c.mode << " heading " << c.heading;
        EXPECT_NEAR(step.z, c.expectedStep.z, 1e-2f) << "style " << c.mode << " heading " << c.heading;
    }
}

TEST_F(SpectreTest, FlightStaysInsideTheWorldAboveGroundAndWaterAndBelowTheCeiling)
{
    struct Case
    {
        const char* name;
        Vector3 start;
        void (Spectre::*press)();
        float groundHeight;
        float waterLevel;
        Vector3 expected;
    };
    // Each start lies within one step of its limit. Forward covers 12 units, so 6140 would become
    // 6152 and is held at 6144. Down covers 7, so 60 would become 53 and is held at 65, which is
    // 15 above the ground at 50; over water at 80 the same 15 gives 95. Up would reach 705 and
    // stops at 700. A water level of -1000 keeps the water out of the other cases.
    const Case cases[] = {
        {"east edge", Vector3(6140.0f, 100.0f, 300.0f), &Spectre::MoveForward, 0.0f, -1000.0f,
         Vector3(6144.0f, 100.0f, 300.0f)},
        {"west edge", Vector3(5.0f, 100.0f, 300.0f), &Spectre::MoveBackward, 0.0f, -1000.0f,
         Vector3(0.0f, 100.0f, 300.0f)},
        {"north edge", Vector3(100.0f, 6140.0f, 300.0f), &Spectre::StrafeLeft, 0.0f, -1000.0f,
         Vector3(100.0f, 6144.0f, 300.0f)},
        {"over ground", Vector3(100.0f, 100.0f, 60.0f), &Spectre::MoveDown, 50.0f, -1000.0f,
         Vector3(100.0f, 100.0f, 65.0f)},
        {"over water", Vector3(100.0f, 100.0f, 90.0f), &Spectre::MoveDown, 50.0f, 80.0f,
         Vector3(100.0f, 100.0f, 95.0f)},
        {"ceiling", Vector3(100.0f, 100.0f, 698.0f), &Spectre::MoveUp, 0.0f, -1000.0f,
         Vector3(100.0f, 100.0f, 700.0f)},
    };
    for (const Case& c : cases)
    {
        mGround.mHeight = c.groundHeight;
        mGround.mWaterLevel = c.waterLevel;
        mSpectre->SetPosition(c.start);
        Spectre& spectre = *mSpectre;
        (spectre.*c.press)();
        Fly();
        // A row may have pressed any of three kinds of key, so all three are released; a speed
        // left over would push the next row off its expected point.
        mSpectre->StopForward();
        mSpectre->StopVertical();
        mSpectre->StopStrafe();
        const Vector3& p = mSpectre->GetPosition();
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f) << c.name;
        EXPECT_NEAR(p.z, c.expected.z, 1e-3f) << c.name;
        // The stored height offset has to follow the limited position and is measured from the
        // ground or the water, whichever is higher: 95 over water at 80 leaves 15.
        EXPECT_NEAR(mSpectre->VObject::s.mHeightOffset, c.expected.z - std::max(c.groundHeight, c.waterLevel),
                    1e-3f)
            << c.name;
    }
}

TEST_F(SpectreTest, StartViewSetsTheWorldRectangle)
{
    // The words carry the bit patterns of floats, not whole numbers, and the last two become the
    // far edges in x and y. Two different sizes would show the axes being swapped.
    const uint32_t words[4] = {std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(0.0f),
                               std::bit_cast<uint32_t>(4096.0f), std::bit_cast<uint32_t>(2048.0f)};
    mSpectre->SetStartView(words);
    EXPECT_EQ(mSpectre->mMaxX, 4096.0f);
    EXPECT_EQ(mSpectre->mMaxY, 2048.0f);
    mSpectre->SetPosition(Vector3(3000.0f, 3000.0f, 300.0f));
    // The avatar was put at y 3000, beyond the new edge, and the next flight brings it back to
    // 2048 although no key is held.
    Fly();
    EXPECT_EQ(mSpectre->GetPosition().y, 2048.0f);

    // Words of no map leave the rectangle alone.
    const uint32_t empty[4] = {};
    mSpectre->SetStartView(empty);
    EXPECT_EQ(mSpectre->mMaxX, 4096.0f);
}

TEST_F(SpectreTest, MouseTurnsAreScaledAndCappedOneWay)
{
    struct Case
    {
        int32_t dx;
        float headingChange;
    };
    // π/2880 per count; at most π/18 one way, no bound the other.
    const Case cases[] = {
        {1000, -kPi / 18.0f}, {-1000, 1000.0f * kPi / 2880.0f}, {100, -100.0f * kPi / 2880.0f}};
    for (const Case& c : cases)
    {
        mSpectre->SetHeading(1.0f);
        mSpectre->VObject::s.mOrientation = Quat(Vector3::UnitZ, 1.0f);
        EXPECT_TRUE(mSpectre->ApplyMouseMotion(c.dx, 0));
        // The heading and the orientation are separate fields, so both are checked: a turn that
        // changed just one would make flight and view disagree.
        EXPECT_NEAR(mSpectre->VObject::s.mHeading, 1.0f + c.headingChange, 1e-5f) << c.dx;
        EXPECT_NEAR(std::atan2(View().y, View().x), 1.0f + c.headingChange, 1e-5f) << c.dx;
    }
}

TEST_F(SpectreTest, PitchStaysWithinItsLimits)
{
    struct Case
    {
        int32_t mode;
        int32_t dy;
        float limit;
    };
    // The view starts 20 degrees down. Style 0 stops at 45 degrees either way, while style 1
    // cannot look up past 15 degrees below the horizon. Forty large moves are enough to reach the
    // limit even if each single one is bounded.
    const Case cases[] = {{0, 1000, -kPi / 4.0f}, {0, -1000, kPi / 4.0f}, {1, -1000, -kPi / 12.0f}};
    for (const Case& c : cases)
    {
        mSettings.CameraMode = c.mode;
        mSpectre->VObject::s.mOrientation = Quat(Vector3::UnitY, 20.0f * kPi / 180.0f);
        for (int i = 0; i < 40; ++i)
            mSpectre->ApplyMouseMotion(0, c.dy);
        EXPECT_NEAR(Elevation(View()), c.limit, 0.05f) << "style " << c.mode << " dy " << c.dy;
    }
    // The mouse pitches down as it moves down the screen, up when inverted.
    mSettings.CameraMode = 0;
    mSpectre->VObject::s.mOrientation = Quat();
    mSpectre->ApplyMouseMotion(0, 100);
    EXPECT_NEAR(Elevation(View()), -100.0f * kPi / 2880.0f, 1e-5f);
    // The same 100 counts, 6.25 degrees, must now give the opposite sign. The orientation is reset
    // first because ApplyMouseMotion adds to the pitch already there.
    mSettings.InvertMouse = 1;
    mSpectre->VObject::s.mOrientation = Quat();
    mSpectre->ApplyMouseMotion(0, 100);
    EXPECT_NEAR(Elevation(View()), 100.0f * kPi / 2880.0f, 1e-5f);
}

// The pitch keys (Shift+Up pitches down, Shift+Down up) turn the view the way they are named.
TEST_F(SpectreTest, ThePitchKeysLookDownAndUp)
{
    // The sign folds both directions into one comparison: looking down gives a negative elevation,
    // and the product is positive when the key turned the view the right way.
    const struct
    {
        void (Spectre::*press)();
        float sign;
    } cases[] = {{&Spectre::PitchDown, -1.0f}, {&Spectre::PitchUp, 1.0f}};
    for (const auto& c : cases)
    {
        mSpectre->VObject::s.mOrientation = Quat();
        (mSpectre->*c.press)();
        Fly(3);
        mSpectre->StopPitch();
        EXPECT_GT(c.sign * Elevation(View()), 0.1f) << c.sign;
    }
}

TEST_F(SpectreTest, ViewFrameMapsTheEyeToTheOriginAlongItsAxes)
{
    mSpectre->SetPosition(Vector3(10.0f, 20.0f, 30.0f));
    // The eye is the position plus this centre, so it sits at (10, 20, 35) and not at the avatar's
    // own height of 30.
    mSpectre->GameThing::s.mCollisionCenter = Vector3(0.0f, 0.0f, 5.0f);
    mSpectre->VObject::s.mOrientation = Quat(Vector3::UnitZ, kPi / 2.0f);
    Transform frame;
    mSpectre->GetViewFrame(frame);
    // Points are row vectors multiplied from the left: the first nine numbers turn them and the
    // last three shift them. With the view along +y, x in the view is the world's y minus 20, y is
    // 10 minus the world's x, and z is the world's z minus 35, so the eye itself lands on the
    // origin.
    const float expected[12] = {0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -20.0f, 10.0f, -35.0f};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(frame.m[i], expected[i], 1e-5f) << "element " << i;

    // A point 5 ahead of the eye (the avatar looks along +y) is 5 along the view's first axis.
    const Vector3 seen = Vector3(10.0f, 25.0f, 35.0f) * frame;
    EXPECT_NEAR(seen.x, 5.0f, 1e-5f);
    EXPECT_NEAR(seen.y, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.z, 0.0f, 1e-5f);

    // The other overload hands out the eye separately, and it must agree with the frame above: 30
    // plus the centre's 5.
    Matrix4 matrix;
    Vector3 eye;
    mSpectre->GetViewFrame(matrix, eye);
    EXPECT_EQ(eye.z, 35.0f);
}

TEST_F(SpectreTest, FollowDistanceComesFromTheThingsSize)
{
    struct Case
    {
        float radius;
        float distance;
    };
    // Below a radius of 100 the distance is 200 plus the radius, so 99 gives 299. From 100 on it
    // is a fixed 500, and 99 and 100 pin down the place where the rule changes.
    const Case cases[] = {{50.0f, 250.0f}, {99.0f, 299.0f}, {100.0f, 500.0f}, {350.0f, 500.0f}};
    int32_t id = 10;
    for (const Case& c : cases)
    {
        AddThing(id, Vector3(2000.0f, 2000.0f, 0.0f), c.radius);
        mSpectre->StopFollowing();
        mSpectre->Follow(id);
        EXPECT_TRUE(mSpectre->mFollowing);
        EXPECT_EQ(mSpectre->mFollowId, id);
        EXPECT_EQ(mSpectre->mFollowDistance, c.distance) << "radius " << c.radius;
        ++id;
    }
    // Asked again for the same thing, nothing changes.
    mSpectre->mFollowDistance = 77.0f;
    mSpectre->Follow(id - 1);
    EXPECT_EQ(mSpectre->mFollowDistance, 77.0f);
}

// The zoom stops 40 units beyond the followed thing's radius: a point is seen from 40 units, a house from
// outside its walls, never from inside.
TEST_F(SpectreTest, FollowModeOrbitsAndZoomsNoCloserThanFortyOutsideTheThing)
{
    const float radii[] = {0.0f, 20.0f, 110.0f};
    int32_t id = 10;
    for (float radius : radii)
    {
        SCOPED_TRACE(radius);
        mSpectre->StopFollowing();
        // Releases the climb key that the previous radius left pressed, so that the zoom does not
        // run on into this one.
        mSpectre->StopVertical();
        mSpectre->SetPosition(Vector3(3000.0f, 3000.0f, 100.0f));
        // The thing's near side is always 200 away in y, whatever its radius, so the avatar starts
        // outside even the largest one.
        const Vector3 at(3000.0f, 3000.0f + 200.0f + radius, 0.0f);
        AddThing(id, at, radius);
        mSpectre->Follow(id);
        Fly();
        // On the orbit, looking at the thing.
        const Vector3 toThing = at - mSpectre->GetPosition();
        EXPECT_NEAR(toThing.Length(), mSpectre->mFollowDistance, 1e-2f);
        EXPECT_NEAR(Angle(View(), toThing), 0.0f, 1e-3f);

        // The climb key zooms in while following.
        mSpectre->MoveUp();
        EXPECT_EQ(mSpectre->mForwardSpeed, 100.0f);
        // Three seconds of zooming, starting at 100 per second and growing, cover more than the
        // 460 between 500 and 40, so the distance has to be resting on its lower bound. For radius
        // 110 that is 150.
        Fly(30);
        EXPECT_EQ(mSpectre->mFollowDistance, Spectre::kMinOrbitDistance + radius);
        EXPECT_NEAR(mSpectre->GetPosition().Distance(at), 40.0f + radius, 1e-2f);
        ++id;
    }
}

// Near a thing of the avoidance list the avatar is held higher, the nearer the higher, and hovering there
// it neither climbs on nor shakes.
TEST_F(SpectreTest, TheAvatarIsHeldAboveAvoidedThingsWithoutClimbingOrShaking)
{
    mSpectre->SetPosition(Vector3(3000.0f, 3000.0f, 200.0f));
    Fly();
    // One flight without the thing gives the height to compare with, so both the lift and the
    // later descent are measured against the avatar's own resting height.
    const float alone = mSpectre->GetPosition().z;
    AddThing(10, Vector3(3000.0f, 3100.0f, 120.0f), 60.0f);
    AddAvoidedThing(10);
    Fly();
    const float near = mSpectre->GetPosition().z;
    EXPECT_GT(near, alone + 5.0f);
    for (int i = 0; i < 20; ++i)
    {
        Fly();
        // Compared with the first raised height and not with the previous update, so a slow climb
        // that adds up over twenty updates fails just as a shake does.
        ASSERT_NEAR(mSpectre->GetPosition().z, near, 0.05f) << "update " << i;
    }
    RemoveAvoidedThing(10);
    Fly();
    EXPECT_NEAR(mSpectre->GetPosition().z, alone, 1e-3f) << "let down again once the thing is gone";
}

TEST_F(SpectreTest, LosingTheFollowedThingLeavesFollowModeWhereItIs)
{
    VObject* thing = AddThing(10, Vector3(3000.0f, 3200.0f, 0.0f), 20.0f);
    mSpectre->Follow(10);
    Fly();
    const Vector3 before = mSpectre->GetPosition();
    // The world is updated with no time passing between the removal and the flight, so that the
    // flight looks for a thing that is already gone. A follow id of 0 stands for following
    // nothing.
    mWorld.RemoveThing(thing);
    mWorld.Update(0.0f);
    Fly();
    EXPECT_FALSE(mSpectre->mFollowing);
    EXPECT_EQ(mSpectre->mFollowId, 0);
    EXPECT_NEAR(mSpectre->GetPosition().Distance(before), 0.0f, 1e-3f);
}

TEST_F(SpectreTest, JumpToPositionLooksAtThePointFromAbove)
{
    AddThing(10, Vector3(3000.0f, 3200.0f, 0.0f), 20.0f);
    mSpectre->Follow(10);
    // More than the 200 a jump allows, so the check below shows the distance being cut and not
    // merely kept.
    mSpectre->mFollowDistance = 300.0f;
    mGround.mHeight = 40.0f;
    mSpectre->VObject::s.mOrientation = Quat(Vector3::UnitY, 30.0f * kPi / 180.0f);
    mSpectre->JumpToPosition(Vector3(1000.0f, 1000.0f, 0.0f));
    EXPECT_FALSE(mSpectre->mFollowing);
    EXPECT_EQ(mSpectre->mFollowDistance, 200.0f);
    // 200 back along the view from 100 above the ground point.
    const Vector3 expected = Vector3(1000.0f, 1000.0f, 140.0f) - View() * 200.0f;
    EXPECT_NEAR(mSpectre->GetPosition().Distance(expected), 0.0f, 1e-2f);
}

// A jump to a thing looks at it along the view from no more than 200 away, but never nearer than the
// thing is seen whole from (as following sees it), whatever distance following something else left: a
// hive (the demo's, of its radius in play) is not seen from against its wall, nor from inside it.
TEST_F(SpectreTest, JumpToObjectPutsTheEyeWhereTheThingIsSeenWhole)
{
    struct Case
    {
        float radius;
        float leftDistance;  // from following before
        float distance;
    };
    const float hive = tools::DemoHiveCollisionRadius();
    const float home = tools::DemoHiveViewDistance();
    // The distance left over is first cut to 200, then raised to what the thing needs to be seen
    // whole. For radius 12 the 500 becomes 200 and then 212; for radius 150 the 200 is raised to
    // 500. The hive gives the same result from 200, 52 and 0, so what was left over does not
    // matter.
    const Case cases[] = {
        {0.0f, 500.0f, 200.0f}, {12.0f, 500.0f, 212.0f}, {hive, 200.0f, home},
        {hive, 52.0f, home},    {hive, 0.0f, home},      {150.0f, 200.0f, 500.0f},
    };
    mSpectre->VObject::s.mOrientation = Quat(Vector3::UnitY, 35.0f * kPi / 180.0f);
    int32_t id = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", left " << c.leftDistance);
        const Vector3 at(2000.0f + 10.0f * static_cast<float>(id), 2000.0f, 0.0f);
        VObject* thing = AddThing(id++, at, c.radius);
        mSpectre->mFollowDistance = c.leftDistance;
        mSpectre->JumpToObject(thing);
        EXPECT_FALSE(mSpectre->mFollowing);
        EXPECT_NEAR(mSpectre->mFollowDistance, c.distance, 1e-3f);
        // Looking at the thing from that far off, well outside it.
        const Vector3 toThing = at - mSpectre->GetPosition();
        EXPECT_NEAR(toThing.Length(), c.distance, 1e-2f);
        EXPECT_NEAR(Angle(View(), toThing), 0.0f, 1e-3f);
        EXPECT_GT(toThing.Length(), c.radius + Spectre::kMinOrbitDistance);
        // Following it keeps the eye as far off.
        mSpectre->Follow(thing->GetId());
        EXPECT_NEAR(mSpectre->mFollowDistance, c.distance, 1e-3f);
        mSpectre->StopFollowing();
    }
}

TEST_F(SpectreTest, HoldFreezesTheFlightThenHandsItToTheAutopilot)
{
    // The game clock stands at 5000, so the hold lasts until 5250. The flights at 5100 and 5200
    // still wait, and the one at 5300 is the first past it.
    mSpectre->SetHoldTime(250);
    mSpectre->MoveForward();
    const Vector3 start = mSpectre->GetPosition();
    Fly(2);
    EXPECT_EQ(mSpectre->GetPosition().x, start.x);
    // The key pressed during the hold keeps its starting speed without growing, and that speed is
    // what carries the avatar on once the hold ends.
    EXPECT_EQ(mSpectre->mForwardSpeed, 100.0f);
    EXPECT_FALSE(mSpectre->mAutoPilot);
    Fly();
    EXPECT_TRUE(mSpectre->mAutoPilot);
    EXPECT_GT(mSpectre->GetPosition().x, start.x);
}

// The hold counts game time: it outlasts a pause, and a hold read from a saved game or another machine
// means the same moment here, whatever this machine's tick count.
TEST_F(SpectreTest, HoldsCountGameTime)
{
    mSpectre->SetHoldTime(250);
    EXPECT_EQ(mSpectre->mHoldUntil, 5250u);
    // One second passes on the machine and none in the game, far longer than the 250 ms of the
    // hold, so a hold counted in ticks would have ended here.
    Fly(10, true);
    EXPECT_FALSE(mSpectre->mAutoPilot) << "a paused game keeps the hold";
    Fly(3);
    EXPECT_TRUE(mSpectre->mAutoPilot);

    const struct
    {
        const char* what;
        uint32_t held;    // read with the state
        int heldFlights;  // flights of 100 ms that still wait
    } cases[] = {
        {"a hold from the saved game's time", 5250, 2},
        {"a hold already over", 100, 0},
        {"another clock's far future is cut to the longest wait", 4000000000u,
         int((Spectre::kLongestHoldMs + 2000) / 100) + 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TestServerContext().mClock.SetElapsedMs(5000);
        // A tick count far beyond 5250 would end the first case's hold at once if the hold were
        // compared with the machine's clock.
        platform::UseFixedClock(100, 90000000);
        Spectre saved;
        saved.mHoldUntil = c.held;
        saved.mAutoPilot = 0;
        // Set to the opposite of the saved value, so that the 0 found afterwards must have come
        // from the state that was read.
        mSpectre->mAutoPilot = 1;
        ReadState(*mSpectre, ThingMsgLoad, WriteState(saved, ThingMsgSave));
        // Reading keeps even the far future value as it is; the cut to the longest wait shows only
        // in how many flights go by before the autopilot takes over.
        ASSERT_EQ(mSpectre->mHoldUntil, c.held);
        ASSERT_FALSE(mSpectre->mAutoPilot);
        Fly(c.heldFlights);
        EXPECT_FALSE(mSpectre->mAutoPilot);
        Fly();
        EXPECT_TRUE(mSpectre->mAutoPilot);
    }
}

TEST_F(SpectreTest, LocalAvatarFliesOnTheServersTickOnly)
{
    mSpectre->MoveForward();
    // The same tick is sent twice and only the last argument differs: with 0 the avatar stays
    // exactly where it is, with 1 it flies. The frame is advanced beforehand so that there is time
    // to fly.
    float dt = 0.1f;
    platform::AdvanceFrame();
    mSpectre->HandleMessage(ThingMsgTick, &dt, 0);
    EXPECT_EQ(mSpectre->GetPosition().x, 3000.0f);
    mSpectre->HandleMessage(ThingMsgTick, &dt, 1);
    EXPECT_GT(mSpectre->GetPosition().x, 3000.0f);
}

TEST_F(SpectreTest, SpawnedAvatarStandsItsHeightOverGroundOrWater)
{
    mGround.mHeight = 20.0f;
    mGround.mWaterLevel = 35.0f;
    // The water at 35 is higher than the ground at 20, so the avatar stands at 35 plus 150, which
    // replaces the 300 it was placed at.
    mSpectre->VObject::s.mHeightOffset = 150.0f;
    mSpectre->HandleMessage(ThingMsgSpawned, nullptr, 0);
    EXPECT_EQ(mSpectre->GetPosition().z, 185.0f);
}

namespace
{
// A server whose player 1 owns the given things.
class OwnerServer : public StubServer
{
public:
    PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player) override
    {
        return player == 1 ? mObjects.begin() : mNone.begin();
    }
    PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player) override
    {
        return player == 1 ? mObjects.end() : mNone.end();
    }
    uint32_t GetPlayerObjectCount(int32_t player) override
    {
        return player == 1 ? static_cast<uint32_t>(mObjects.size()) : 0u;
    }

    PlayerObjectList mObjects;
    // Stays empty and answers for the other players. Begin and end must come from the same list,
    // so each method picks between the two lists by the same test.
    PlayerObjectList mNone;
};

// Puts its own server in place of gServer and hands the earlier one back in the destructor, before
// mServer itself is destroyed. The avatar belongs to player 1 because that is the only player
// OwnerServer gives things to.
class AttractModeTest : public SpectreTest
{
protected:
    AttractModeTest()
    {
        InstallServerFacade();
        mPrevious = gServer;
        gServer = &mServer;
        mSpectre->GameThing::s.mPlayerId = 1;
        mSpectre->mAutoPilot = 1;
    }
    ~AttractModeTest() override { gServer = mPrevious; }

    OwnerServer mServer;
    GServer* mPrevious = nullptr;
};
}  // namespace

TEST_F(AttractModeTest, WithNothingToShowTheAvatarFliesOn)
{
    // The owned list is empty here, so the avatar gets the forward speed of a pressed key instead
    // of something to follow.
    mSpectre->ChooseWhatToShow();
    EXPECT_FALSE(mSpectre->mFollowing);
    EXPECT_EQ(mSpectre->mForwardSpeed, Spectre::kForwardKeySpeed);
    EXPECT_EQ(mSpectre->mAutoPlayer, 1) << "its own player";
}

TEST_F(AttractModeTest, ACreatureIsPreferredToABuildingAndABuildingToAnythingElse)
{
    VObject* house = AddThing(20, Vector3(3100.0f, 3000.0f, 0.0f), 30.0f);
    VObject* building = AddThing(21, Vector3(3200.0f, 3000.0f, 0.0f), 30.0f);
    building->mKind |= ThingKind::Building;
    VObject* creature = AddThing(22, Vector3(3300.0f, 3000.0f, 0.0f), 5.0f);
    creature->mKind |= ThingKind::Creature;
    mServer.mObjects = {mSpectre, house, building, creature};
    // Twenty rounds, so that a choice that varied from call to call would show. Following is
    // stopped each time to make every choice a fresh one.
    for (int i = 0; i < 20; ++i)
    {
        mSpectre->StopFollowing();
        mSpectre->ChooseWhatToShow();
        EXPECT_EQ(mSpectre->mFollowId, 22);
    }
    mServer.mObjects = {mSpectre, house, building};
    mSpectre->StopFollowing();
    mSpectre->ChooseWhatToShow();
    EXPECT_EQ(mSpectre->mFollowId, 21);
    // The avatar is in its own player's list and must be passed over, whether it comes first, as
    // above, or last, as here.
    mServer.mObjects = {house, mSpectre};
    mSpectre->StopFollowing();
    mSpectre->ChooseWhatToShow();
    EXPECT_TRUE(mSpectre->mFollowing);
    EXPECT_EQ(mSpectre->mFollowId, 20);
    EXPECT_LE(std::fabs(mSpectre->mSwingRate), mSpectre->Actor::s.mTurnRate * 0.5f) << "a swing at half rate";
}

TEST_F(AttractModeTest, TheFlightMakesANewChoiceEveryTwoToFourSeconds)
{
    VObject* house = AddThing(20, Vector3(3100.0f, 3000.0f, 0.0f), 30.0f);
    mServer.mObjects = {mSpectre, house};
    Fly();
    EXPECT_EQ(mSpectre->mFollowId, 20);
    // In attract mode the hold field keeps the game time of the next choice. The first flight
    // happens at 5100, so the value lies between 7100 and 9100.
    const uint32_t next = mSpectre->mHoldUntil;
    const uint32_t now = testsupport::TestServerContext().GetElapsedMs();
    EXPECT_GE(next, now + 2000u);
    EXPECT_LE(next, now + 4000u);
    // The follow state is wiped by hand, so a choice made at 5200, ahead of its time, would show
    // up as following again.
    mSpectre->mFollowId = 0;
    mSpectre->mFollowing = 0;
    Fly();
    EXPECT_FALSE(mSpectre->mFollowing) << "no new choice before its time";
}

// The first flight after a reset counts its time from then, not from the tick count's zero: an avatar
// made long after the program started does not leap on its first update.
TEST_F(SpectreTest, TheFirstFlightStartsItsClockThen)
{
    platform::UseFixedClock(100, 5000000);
    // Zero marks a flight clock that has not started. With the tick count at 5000 seconds, a step
    // counted from zero would be thousands of seconds long.
    mSpectre->mLastFlightTime = 0.0f;
    mSpectre->MoveForward();
    const Vector3 start = mSpectre->GetPosition();
    Fly();
    EXPECT_EQ(mSpectre->GetPosition().x, start.x);
    Fly();
    // The second flight has a normal step of 0.1 s, about 12 units, and the tolerance of 5 still
    // tells it from standing still.
    EXPECT_NEAR(mSpectre->GetPosition().x - start.x, 0.1f * mSpectre->mForwardSpeed, 5.0f);
}

// A program stopped for a minute (a debugger, a suspended system) flies on from where it was: the
// first update after the stop moves no further than the longest step, and the next ones as before.
TEST_F(SpectreTest, AStopOfTheProgramIsNotOneLongFlight)
{
    mSpectre->MoveForward();
    Fly();
    const float before = mSpectre->GetPosition().x;
    platform::UseFixedClock(100, platform::GetTickCount() + 60000);
    // Called directly and not through Fly, which would advance the machine's clock by another
    // frame on top of the minute.
    mSpectre->UpdateFlight();
    const float afterStop = mSpectre->GetPosition().x;
    EXPECT_GT(afterStop, before);
    EXPECT_LE(afterStop - before, Spectre::kLongestFlightStep * Spectre::kForwardLimit + 1e-3f);
    Fly();
    // The lost minute must not be made up in pieces either: the next update covers at most a tenth
    // of a second at full speed.
    EXPECT_LE(mSpectre->GetPosition().x - afterStop, 0.1f * Spectre::kForwardLimit + 1e-3f);
}
