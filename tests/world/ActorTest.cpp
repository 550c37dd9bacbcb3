/*
 * Drives one actor through its movement by sending it tick messages, and checks heading, speed,
 * position and the number of waypoint messages after them. The fixture's round numbers make each
 * tick easy to work out: 0.1 seconds is 10 units at top speed, a tenth of a radian of turning, and
 * enough to reach top speed from rest. Waypoint drives, exact drives and turning on the spot are
 * covered first, then an actor steered from another machine, whose updates arrive as messages or
 * buffers, and last the order of a dump.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/Debugger.h"
#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "world/Actor.h"

using namespace thingtest;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// An actor that counts the waypoint messages it sends itself.
class CountingActor : public Actor
{
public:
    // The message is counted and then handed on, so the actor behaves just as it would without the
    // counter.
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == ThingMsgWaypointReached)
            ++mWaypoints;
        return Actor::HandleMessage(id, payload, extra);
    }
    int mWaypoints = 0;
};

// A ground actor on level ground: top speed 100, turning 1 radian per second, reaching its speed in a
// tenth of a second.
class ActorTest : public testing::Test
{
protected:
    ActorTest() : mScoped(&mGround)
    {
        mActor.VObject::s.mPlacementFlags = VObject::kPlaceOnGround;
        mActor.Mover::s.mMaxSpeed = 100.0f;
        mActor.mAcceleration = 1000.0f;
        mActor.Actor::s.mTurnRate = 1.0f;
        mActor.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    }

    // The payload is the address of the seconds, which stays valid for the length of the call.
    void Tick(float seconds = 0.1f) { mActor.HandleMessage(ThingMsgTick, &seconds, 0); }
    float Heading() const { return mActor.VObject::s.mHeading; }
    float Speed() const { return mActor.Mover::s.mCurSpeed; }

    // The order matters: the scoped ground takes this one's address, so it has to be built after
    // it and destroyed before it.
    PlaneGround mGround;
    ScopedGround mScoped;
    CountingActor mActor;
};
}  // namespace

// The point is only the square root of 2 away, which counts as arrived, so the actor stays at the
// origin instead of being moved onto the point. The second tick shows that the waypoint message
// isn't sent again.
TEST_F(ActorTest, ExactDriveToANearbyPointArrivesAtOnceWithoutMoving)
{
    mActor.DriveToExact(Vector3(1.0f, 1.0f, 0.0f), false);
    Tick();
    EXPECT_EQ(mActor.mDriveToTime, Actor::kStoppedDriveTime);
    Tick();
    EXPECT_EQ(mActor.mWaypoints, 1);
    EXPECT_FALSE(mActor.mDriveToActive);
    EXPECT_EQ(Speed(), 0.0f);
    EXPECT_EQ(mActor.GetPosition().x, 0.0f);
    EXPECT_EQ(mActor.GetPosition().y, 0.0f);
}

// Arrival is judged along the approach direction alone. (5, 0) is normalised to (1, 0), and the
// actor at x = 101 is already 1 past x = 100 along it, so the first tick ends the drive although
// the target is 300 away in y. DriveTo gives full speed at once, before any tick, and reaching the
// waypoint doesn't take it away.
TEST_F(ActorTest, WaypointDriveEndsOnPassingTheApproachPlaneAndKeepsItsSpeed)
{
    mActor.SetPosition(Vector3(101.0f, -300.0f, 0.0f));
    mActor.DriveTo(Vector3(100.0f, 0.0f, 0.0f), Vector2(5.0f, 0.0f));
    EXPECT_EQ(mActor.mDriveToDirection.x, 1.0f);
    EXPECT_EQ(Speed(), 100.0f);
    Tick();
    EXPECT_EQ(mActor.mWaypoints, 1);
    EXPECT_EQ(Speed(), 100.0f);
}

TEST_F(ActorTest, AStepThatWouldOvershootLandsExactlyOnTheTarget)
{
    // Without ground placement the actor can reach the target's height of 5. A tick covers 100 x
    // 0.1 = 10 units and the target is about 5.8 away, so the step is cut short there.
    mActor.VObject::s.mPlacementFlags = 0;
    mActor.DriveTo(Vector3(3.0f, 0.0f, 5.0f), Vector2(1.0f, 0.0f));
    Tick();
    EXPECT_EQ(mActor.GetPosition().x, 3.0f);
    EXPECT_EQ(mActor.GetPosition().z, 5.0f);
    EXPECT_EQ(mActor.mWaypoints, 1);
}

TEST_F(ActorTest, SteeringTurnsTheShorterWayAtTheTurnRate)
{
    struct Case
    {
        float heading;
        Vector3 target;
        float expected;
    };
    // One tick turns by at most 1 x 0.1 = 0.1 radian, and headings stay from 0 up to 2 pi, so
    // turning right from 0 gives 2 pi - 0.1. In the last row only 0.05 is left to turn, so the
    // heading stops at 0 instead of going on to -0.05.
    const Case cases[] = {
        {0.0f, Vector3(0.0f, 100.0f, 0.0f), 0.1f},                // left, a tenth of a radian
        {0.0f, Vector3(0.0f, -100.0f, 0.0f), 2.0f * kPi - 0.1f},  // right, through 0
        {0.0f, Vector3(-100.0f, 0.0f, 0.0f), 2.0f * kPi - 0.1f},  // straight behind: decreases
        {0.05f, Vector3(100.0f, 0.0f, 0.0f), 0.0f},               // never past the target
    };
    for (const Case& c : cases)
    {
        // Each row has its own actor, as heading, position and drive would otherwise carry over.
        CountingActor actor;
        actor.Mover::s.mMaxSpeed = 100.0f;
        actor.Actor::s.mTurnRate = 1.0f;
        actor.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        actor.SetHeading(c.heading);
        actor.DriveTo(c.target, Vector2(c.target.x, c.target.y));
        float dt = 0.1f;
        actor.HandleMessage(ThingMsgTick, &dt, 0);
        EXPECT_NEAR(actor.VObject::s.mHeading, c.expected, 1e-5f) << c.target.x << ", " << c.target.y;
    }
}

TEST_F(ActorTest, TurnFirstDriveTurnsOnTheSpotThenSlowsNearTheEnd)
{
    mActor.DriveToExact(Vector3(0.0f, 200.0f, 0.0f), true);
    int ticks = 0;
    // A quarter turn is 1.5708 radians: 15 ticks make 1.5 and the 16th the remainder. The limit of
    // 100 keeps a turn that never finishes from hanging the test.
    while (std::fabs(Heading() - kPi / 2.0f) >= 0.001f && ticks < 100)
    {
        Tick();
        ++ticks;
        EXPECT_NEAR(mActor.GetPosition().y, 0.0f, 1e-4f) << "moved while turning, tick " << ticks;
    }
    EXPECT_EQ(ticks, 16);
    Tick();
    EXPECT_EQ(Speed(), 100.0f);

    bool sawHalf = false;
    bool sawQuarter = false;
    for (int i = 0; i < 200 && mActor.mDriveToActive; ++i)
    {
        // Measured before the tick, because the tick picks its speed from the distance at its
        // start. With 40 left the square is 1600 and the speed 50; with 30 left it is 900 and the
        // speed 25.
        const float left = 200.0f - mActor.GetPosition().y;
        const float d2 = left * left;
        Tick();
        // The tick that arrives also stops the actor, so its speed says nothing about the
        // distance.
        if (!mActor.mDriveToActive)
            break;
        if (d2 > 1024.0f && d2 <= 2048.0f)
        {
            EXPECT_EQ(Speed(), 50.0f) << "at " << left;
            sawHalf = true;
        }
        if (d2 <= 1024.0f)
        {
            EXPECT_EQ(Speed(), 25.0f) << "at " << left;
            sawQuarter = true;
        }
    }
    // Without these two the checks in the loop could pass by never being reached.
    EXPECT_TRUE(sawHalf);
    EXPECT_TRUE(sawQuarter);
    EXPECT_EQ(mActor.mWaypoints, 1);
    EXPECT_EQ(Speed(), 0.0f);
    EXPECT_NEAR(mActor.GetPosition().y, 200.0f, 2.0f);
}

TEST_F(ActorTest, DriveSpeedByDistanceToAnExactTarget)
{
    struct Case
    {
        float distanceSquared;
        float expected;
    };
    // Both limits belong to the slower side: 2048 exactly gives half speed and 1024, 32 units
    // away, a quarter. No tick runs between the rows, so the distance is always measured from the
    // origin.
    const Case cases[] = {{3000.0f, 100.0f}, {2048.1f, 100.0f}, {2048.0f, 50.0f},
                          {1024.5f, 50.0f},  {1024.0f, 25.0f},  {10.0f, 25.0f}};
    for (const Case& c : cases)
    {
        mActor.DriveToExact(Vector3(std::sqrt(c.distanceSquared), 0.0f, 0.0f), false);
        EXPECT_EQ(mActor.GetDriveSpeed(), c.expected) << "d2 " << c.distanceSquared;
    }
    // A waypoint drive doesn't slow down, even 1 unit from its target; with no drive the speed is
    // 0.
    mActor.DriveTo(Vector3(1.0f, 0.0f, 0.0f), Vector2(1.0f, 0.0f));
    EXPECT_EQ(mActor.GetDriveSpeed(), 100.0f);
    mActor.StopDriveTo();
    EXPECT_EQ(mActor.GetDriveSpeed(), 0.0f);
}

TEST_F(ActorTest, StoppingKeepsAWaypointDrivesSpeedButEndsAnExactOne)
{
    mActor.DriveTo(Vector3(500.0f, 0.0f, 0.0f), Vector2(1.0f, 0.0f));
    mActor.StopDriveTo();
    EXPECT_EQ(Speed(), 100.0f);
    EXPECT_FALSE(mActor.mDriveToActive);
    EXPECT_EQ(mActor.mDriveToTime, Actor::kStoppedDriveTime);

    // The waypoint drive left the speed at 100, so the 0 below is the exact drive's doing.
    mActor.DriveToExact(Vector3(500.0f, 0.0f, 0.0f), false);
    mActor.StopDriveTo();
    EXPECT_EQ(Speed(), 0.0f);
}

// DriveTo would normally set full speed at once, so a speed of 0 shows that the call was turned
// away whole and not merely left inactive.
TEST_F(ActorTest, DrivesAreRefusedWhileTheFourthTimerRuns)
{
    mActor.SetEffectTime3(2.0f);
    mActor.DriveTo(Vector3(500.0f, 0.0f, 0.0f), Vector2(1.0f, 0.0f));
    mActor.DriveToExact(Vector3(500.0f, 0.0f, 0.0f), true);
    EXPECT_FALSE(mActor.mDriveToActive);
    EXPECT_EQ(Speed(), 0.0f);
}

TEST_F(ActorTest, TurnTowardCreepsWhileTurningAndStopsFacingThePoint)
{
    mActor.TurnToward(Vector3(0.0f, 100.0f, 0.0f), 0.0f);
    Tick();
    EXPECT_EQ(Speed(), 5.0f);
    EXPECT_NEAR(Heading(), 0.1f, 1e-5f);
    // A quarter turn takes about 16 ticks at 0.1 radian each, with a few more for the creeping; 30
    // is only a guard.
    for (int i = 0; i < 30 && mActor.mTurnToActive; ++i)
        Tick();
    EXPECT_FALSE(mActor.mTurnToActive);
    EXPECT_EQ(Speed(), 0.0f);
    // It crept while turning, so it faces the point from where it stands now.
    EXPECT_TRUE(mActor.IsFacing(Vector3(0.0f, 100.0f, 0.0f), 0.0f));
    // At speed 5 and 1 radian per second it moves on a circle of radius 5, which carries it to
    // positive x, so the point at x = 0 ends up a little beyond a quarter turn.
    EXPECT_GT(Heading(), kPi / 2.0f);
}

// The heading comes as an integer in the payload itself, 1 << 30 meaning pi, and is only stored
// until the client tick. That tick takes it whole: at the turn rate half a second would give just
// 0.5 radian. The position follows the velocity, 10 x 0.5 = 5, not the new heading.
TEST_F(ActorTest, RemoteActorFollowsTheHeadingItIsTold)
{
    mActor.HandleMessage(ThingMsgArrived, nullptr, 0);
    EXPECT_FALSE(mActor.mControlledLocally);
    mActor.HandleMessage(ThingMsgSetHeading, ThingPayload(1 << 30), 0);
    EXPECT_FLOAT_EQ(mActor.mRemoteHeading, kPi);
    mActor.SetVelocity(Vector3(10.0f, 0.0f, 0.0f));
    float dt = 0.5f;
    mActor.HandleMessage(ThingMsgClientTick, &dt, 0);
    EXPECT_FLOAT_EQ(Heading(), kPi);
    EXPECT_NEAR(mActor.GetPosition().x, 5.0f, 1e-5f);
}

namespace
{
// Message 80 for thing 7: the type byte, the id, position and velocity (what fits the capacity).
std::unique_ptr<Buffer> MoveUpdate(const std::vector<float>& fields,
                                   uint16_t capacity = Actor::kMoveUpdateBytes)
{
    // Six fields make 1 + 4 + 6 x 4 = 29 bytes, so the capacity decides whether the last one still
    // has room.
    auto message = std::make_unique<Buffer>(capacity);
    message->WriteU8(80);
    const uint32_t id = 7;
    message->Write(4, &id);
    for (float field : fields)
        message->WriteF32(field);
    return message;
}
}  // namespace

// Another machine's movement update: a whole one sets the catch-up toward where the actor will be in
// two seconds; a short one, or one with a field that is not a number, changes nothing.
TEST_F(ActorTest, MovementUpdatesFromOtherMachinesAreTakenWholeOrNotAtAll)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::vector<float> fields;
        uint16_t capacity;
    } refused[] = {
        {"cut short", {100, 0, 0, 10, 0, 0}, Actor::kMoveUpdateBytes - 1},
        {"infinite position", {inf, 0, 0, 10, 0, 0}, Actor::kMoveUpdateBytes},
        {"velocity not a number", {100, 0, 0, 10, nan, 0}, Actor::kMoveUpdateBytes},
    };
    // The same actor takes every row, so it must be untouched after each; the accepted update
    // below also counts on starting from rest at the origin.
    for (const auto& c : refused)
    {
        EXPECT_FALSE(mActor.ApplyMoveUpdate(*MoveUpdate(c.fields, c.capacity))) << c.what;
        EXPECT_EQ(mActor.GetVelocity().LengthSquared(), 0.0f) << c.what;
        EXPECT_EQ(mActor.mRefPosition.LengthSquared(), 0.0f) << c.what;
    }
    ASSERT_TRUE(mActor.ApplyMoveUpdate(*MoveUpdate({100, 0, 0, 10, 0, 0})));
    // From 0 to 100 + 10 x 2 in the two seconds of the catch-up.
    EXPECT_FLOAT_EQ(mActor.GetVelocity().x, 60.0f);
    EXPECT_FLOAT_EQ(mActor.mCatchUpTime, Actor::kCatchUpSeconds);
}

// Each layer of an actor dumps its own fields, one "name : value" line each: the actor's first, then the
// mover's, the drawn thing's and GameThing's.
TEST_F(ActorTest, ADumpListsEachLayersFieldsInTurn)
{
    mActor.VObject::s.mTotalHitPoints = 30;
    mActor.mName = "Walker";
    testsupport::LogCapture log;
    mActor.HandleMessage(ThingMsgDump, &TheDebugger(), 0);
    // Each line must be found further on than the one before it. Starting from 0 also means that
    // the first can't stand at the very beginning of the log.
    size_t last = 0;
    for (const char* line : {"s.mTurnRate : 1\n", "mControlledLocally : 1\n", "s.mMaxSpeed : 100\n",
                             "s.mCurSpeed : 0\n", "s.mTotalHitPoints : 30\n", "mName : Walker\n"})
    {
        const size_t at = log.Text().find(line);
        ASSERT_NE(at, std::string::npos) << line << log.Text();
        EXPECT_GT(at, last) << line;
        last = at;
    }
}
