/*
 * Checks that the state of VObject, Mover, Actor and Spectre things survives being written and
 * read back, that cut or out-of-range records are refused, and that clones and dumps respect the
 * class of the thing. The fill helpers build on one another, from visual to mover to actor to
 * spectre, so inherited parts get recognisable values too. The record tests fill an original, turn
 * it into bytes with WriteState, hand those to ReadState on a fresh thing and compare. A record
 * runs from the most derived class down to the visual part, and a part that is cut or refused also
 * keeps the parts behind it from being read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "core/Debugger.h"
#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "world/Actor.h"
#include "world/Mover.h"
#include "world/Spectre.h"
#include "world/VObject.h"

using namespace thingtest;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Values in every part of a thing, none of them a default.
void FillVisual(VObject& thing)
{
    thing.mName = "Template";
    thing.mParentName = "Class";
    thing.mRsrcName = "model";
    thing.SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    thing.s.mHeading = 0.75f;
    thing.s.mScale = Vector3(2.0f, 2.0f, 2.0f);
    thing.s.mTotalHitPoints = 90;
    thing.s.mCurHitPoints = 45;
    thing.s.mOrientation = Quat(Vector3::UnitZ, 0.75f);
    thing.s.mHeightOffset = 4.0f;
    thing.s.mPlacementFlags = VObject::kPlaceOnGround | VObject::kPlaceAboveWater;
    thing.s.mDamageFactors[3] = 77;
    thing.s.mLodDistances[1] = 55.0f;
    thing.mIconName = "icon";
    thing.mSavedByte = 9;
    // This is the timer that GetStatusTimer(2) returns; 2.5 stands apart from the -1 found there
    // when nothing was loaded.
    thing.SetEffectTime2(2.5f);
    thing.mUnderWaterTime = 0.5f;
    thing.mOverlayName = "decal";
    // Both modes must stay within what loading accepts. An overlay mode of 7, for example, makes
    // the load drop the visual part.
    thing.mOverlayMode = 2;
    thing.mTextureMode = 3;
    thing.mDisplayName = "Shown";
}

// Fills the visual part first, then the mover's own. The numbers have to be ones that loading
// accepts, because the refusal test uses this thing unchanged as its "as written" case: a greatest
// speed of 120 is read, 601 is not.
void FillMover(Mover& mover)
{
    FillVisual(mover);
    mover.Mover::s.mMaxSpeed = 120.0f;
    mover.Mover::s.mCurSpeed = 60.0f;
    mover.SetVelocity(Vector3(5.0f, 6.0f, 7.0f));
    mover.mAcceleration = 30.0f;
    mover.mMass = 8.0f;
    mover.mbFalling = 1;
    mover.mFallTime = 1.25f;
    mover.mFallStartPosition = Vector3(9.0f, 9.0f, 90.0f);
    mover.mSavedGroundBit = 1;
    // A unit vector, since 0.36 + 0.64 is 1.
    mover.mGroundNormal = Vector3(0.0f, 0.6f, 0.8f);
}

void FillActor(Actor& actor)
{
    FillMover(actor);
    // Several classes keep a record named s, and the nearest one hides the others. Naming the
    // class says which is meant, here and wherever a test reaches a base's record through a
    // derived thing.
    actor.Actor::s.mCollisionBox = Vector3(3.0f, 4.0f, 5.0f);
    actor.Actor::s.mTurnRate = 1.5f;
    actor.Actor::s.mSightRange = 250.0f;
    // Giving the orders through the calls also sets the flags that belong to them: the load test
    // expects mDriveToActive, mDriveToExact and mTurnToActive to be 1 afterwards.
    actor.DriveToExact(Vector3(400.0f, 500.0f, 0.0f), true);
    actor.TurnToward(Vector3(-1.0f, -2.0f, 0.0f), 0.0f);
    // Assigned after the drive order, so nothing that call does to the time can replace the 3.5
    // the tests look for.
    actor.mDriveToTime = 3.5f;
}

void FillSpectre(Spectre& spectre)
{
    FillActor(spectre);
    spectre.mPitchRate = 0.7f;
    spectre.mFollowDistance = 180.0f;
    spectre.mFollowing = 1;
    spectre.mFollowId = 44;
    spectre.mAnimaAmounts = Vector3(1.0f, 2.0f, 3.0f);
    spectre.mAnimaCapacities = Vector3(4.0f, 5.0f, 6.0f);
    // Zero is the telling value here, because a clone starts with 1 whatever its source holds.
    spectre.mAutoPilot = 0;
    spectre.mHoldUntil = 123456;
}

// A class to run the round trip on. The fill functions cast down with static_cast, which checks
// nothing, so fill must not expect a more derived class than make builds.
struct ClassCase
{
    const char* name;
    std::function<std::unique_ptr<GameThing>()> make;
    std::function<void(GameThing&)> fill;
};

const ClassCase kClasses[] = {
    {"VObject", [] { return std::make_unique<VObject>(); },
     [](GameThing& t) { FillVisual(static_cast<VObject&>(t)); }},
    {"Mover", [] { return std::make_unique<Mover>(); },
     [](GameThing& t) { FillMover(static_cast<Mover&>(t)); }},
    {"Actor", [] { return std::make_unique<Actor>(); },
     [](GameThing& t) { FillActor(static_cast<Actor&>(t)); }},
    {"Spectre", [] { return std::make_unique<Spectre>(); },
     [](GameThing& t) { FillSpectre(static_cast<Spectre&>(t)); }},
};
}  // namespace

// Compares the bytes of a second write instead of single fields, so a value that is written but
// not restored shows up without being listed here. A field that is never written would go
// unnoticed; the tests with named fields cover the important ones.
TEST(ThingStateTest, SavedAndNetworkStatesRoundTripForEachClass)
{
    // Each writing message is paired with its own reader. The two forms differ, as the icon name
    // is stored in saved games only, so a record must not be read with the other pair's message.
    const struct
    {
        uint32_t write;
        uint32_t read;
    } messages[] = {{ThingMsgSave, ThingMsgLoad}, {ThingMsgWriteState, ThingMsgReadState}};
    for (const ClassCase& c : kClasses)
    {
        for (const auto& message : messages)
        {
            std::unique_ptr<GameThing> original = c.make();
            c.fill(*original);
            const std::string bytes = WriteState(*original, message.write);
            std::unique_ptr<GameThing> copy = c.make();
            size_t used = 0;
            ReadState(*copy, message.read, bytes, &used);
            // The reader has to consume the record to its last byte. Equal values alone would not
            // reveal leftover bytes.
            EXPECT_EQ(used, bytes.size()) << c.name << " message " << message.read;
            EXPECT_EQ(WriteState(*copy, message.write), bytes) << c.name << " message " << message.read;
        }
    }
}

// Pins the byte layout of a saved record by looking at fixed offsets. Reordering the parts, or
// changing the size of one, breaks this test even when writing and reading still agree with each
// other.
TEST(ThingStateTest, EachPartComesBeforeItsBaseInTheSavedRecord)
{
    Spectre spectre;
    FillSpectre(spectre);
    const std::string bytes = WriteState(spectre, ThingMsgSave);
    // The avatar's block leads: pitch rate, then the follow distance.
    float pitch = 0.0f;
    // The bytes are copied out because an offset in the record need not be aligned for a float.
    // The copy keeps the exact bits, so comparing with EXPECT_EQ is sound.
    std::memcpy(&pitch, bytes.data(), 4);
    EXPECT_EQ(pitch, 0.7f);
    // Then the actor's record block and drive state, then the mover's block.
    const size_t actorAt = Spectre::kBlockBytes + 5;
    float turnRate = 0.0f;
    std::memcpy(&turnRate, bytes.data() + actorAt + 12, 4);
    EXPECT_EQ(turnRate, 1.5f);
    const size_t moverAt = actorAt + Actor::kRecordBytes + Actor::kSavedDriveBytes;
    float maxSpeed = 0.0f;
    std::memcpy(&maxSpeed, bytes.data() + moverAt, 4);
    EXPECT_EQ(maxSpeed, 120.0f);
    // The visual part starts with the icon name (saved games only).
    EXPECT_STREQ(bytes.data() + moverAt + Mover::kStateBytes, "icon");
}

// Checks by name the fields that must come back, at least one from each of the four parts, where
// the round trip only compares bytes.
TEST(ThingStateTest, LoadedStateRestoresWhatTheGameReads)
{
    Spectre original;
    FillSpectre(original);
    Spectre copy;
    ReadState(copy, ThingMsgLoad, WriteState(original, ThingMsgSave));
    EXPECT_EQ(copy.mFollowId, 44);
    EXPECT_EQ(copy.mHoldUntil, 123456u);
    EXPECT_EQ(copy.mAutoPilot, 0);
    EXPECT_EQ(copy.mDriveToActive, 1);
    EXPECT_EQ(copy.mDriveToExact, 1);
    EXPECT_EQ(copy.mDriveToPosition.y, 500.0f);
    EXPECT_EQ(copy.mDriveToTime, 3.5f);
    EXPECT_EQ(copy.mTurnToActive, 1);
    EXPECT_EQ(copy.mbFalling, 1);
    EXPECT_EQ(copy.mGroundNormal.y, 0.6f);
    EXPECT_EQ(copy.GetStatusTimer(2), 2.5f);
    EXPECT_EQ(copy.mOverlayMode, 2);
    EXPECT_STREQ(copy.GetDisplayName(), "Shown");
    EXPECT_EQ(copy.GetPosition().z, 3.0f);
    EXPECT_STREQ(copy.mParentName.CStr(), "Class");
}

// Cuts a good record at several places. A part is taken whole or not at all, and nothing behind a
// cut part is read.
TEST(ThingStateTest, ShortSavedRecordLeavesTheCutPartAlone)
{
    Spectre original;
    FillSpectre(original);
    const std::string bytes = WriteState(original, ThingMsgSave);
    const size_t actorAt = Spectre::kBlockBytes + 5;
    const size_t moverAt = actorAt + Actor::kRecordBytes + Actor::kSavedDriveBytes;

    struct Case
    {
        size_t cut;
        bool spectreRead;
        bool actorRead;
    };
    // The cuts fall at the very start, inside the spectre's part, 10 bytes into the actor's and 50
    // bytes into the mover's. In the last case the four bytes of the greatest speed, which open
    // the mover's block, are present, yet the copy must still show 0 because the block as a whole
    // is short.
    const Case cases[] = {
        {0, false, false}, {20, false, false}, {actorAt + 10, true, false}, {moverAt + 50, true, true}};
    for (const Case& c : cases)
    {
        Spectre copy;
        ReadState(copy, ThingMsgLoad, bytes.substr(0, c.cut));
        EXPECT_EQ(copy.mFollowId, c.spectreRead ? 44 : 0) << "cut at " << c.cut;
        EXPECT_EQ(copy.Actor::s.mTurnRate, c.actorRead ? 1.5f : 0.0f) << "cut at " << c.cut;
        // Nothing after the cut is taken.
        EXPECT_EQ(copy.Mover::s.mMaxSpeed, 0.0f) << "cut at " << c.cut;
        EXPECT_EQ(copy.GetPosition().z, 0.0f) << "cut at " << c.cut;
    }
}

TEST(ThingStateTest, StoredOverlayAndTextureModesOutOfRangeAreRefused)
{
    VObject original;
    FillVisual(original);
    // Set directly on the field, so the written record really carries the 7. The load leaves the
    // mode at 0 and does not take the position either: its z stays 0 where the original has 3.
    original.mOverlayMode = 7;
    VObject copy;
    ReadState(copy, ThingMsgLoad, WriteState(original, ThingMsgSave));
    EXPECT_EQ(copy.mOverlayMode, 0);
    EXPECT_EQ(copy.GetPosition().z, 0.0f);
}

// A stored number the game cannot compute with refuses the part that holds it, which takes none of
// its values; what a game writes is read back.
TEST(ThingStateTest, StoredNumbersOutOfRangeAreRefused)
{
    // These must be constexpr: the lambdas in the table capture nothing and may use the two only
    // as constant values.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::function<void(Mover&)> change;
        // Text that the log must contain, naming the refused value.
        const char* logged;  // null: read
    };
    // The second row shows that a timer far below zero is legitimate and must be read back, so a
    // range check on timers cannot simply demand small values. The refused rows cover both the
    // visual part and the mover's.
    const Case cases[] = {
        {"as written", [](Mover&) {}, nullptr},
        {"a long-spent timer", [](Mover& m) { m.SetEffectTime1(-5.0e6f); }, nullptr},
        {"hit points", [](Mover& m) { m.VObject::s.mCurHitPoints = -2000000000; }, "hit points"},
        {"total hit points", [](Mover& m) { m.VObject::s.mTotalHitPoints = 2000000000; }, "total hit points"},
        {"timer", [](Mover& m) { m.SetEffectTime3(nan); }, "status timer"},
        {"timer", [](Mover& m) { m.SetEffectTime0(inf); }, "status timer"},
        {"under water", [](Mover& m) { m.mUnderWaterTime = -inf; }, "time under water"},
        {"greatest speed", [](Mover& m) { m.Mover::s.mMaxSpeed = 601.0f; }, "greatest speed"},
        {"speed", [](Mover& m) { m.Mover::s.mCurSpeed = nan; }, "speed"},
        {"velocity", [](Mover& m) { m.SetVelocity(Vector3(0.0f, -1.0e30f, 0.0f)); }, "velocity"},
        {"fall velocity", [](Mover& m) { m.mFallStartVelocity = Vector3(0.0f, 0.0f, inf); }, "velocity"},
        {"acceleration", [](Mover& m) { m.mAcceleration = 1.0e9f; }, "acceleration"},
    };
    for (const Case& c : cases)
    {
        Mover original;
        FillMover(original);
        c.change(original);
        Mover copy;
        // Has to exist before ReadState runs, or the refusal message would not be captured.
        testsupport::LogCapture log;
        ReadState(copy, ThingMsgLoad, WriteState(original, ThingMsgSave));
        EXPECT_EQ(log.Contains("Bad stored state"), c.logged != nullptr) << c.name << ": " << log.Text();
        if (!c.logged)
        {
            EXPECT_EQ(copy.VObject::s.mCurHitPoints, original.VObject::s.mCurHitPoints) << c.name;
            EXPECT_EQ(copy.GetStatusTimer(1), original.GetStatusTimer(1)) << c.name;
            continue;
        }
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
        // The refused part and those after it keep what the copy had.
        EXPECT_EQ(copy.VObject::s.mTotalHitPoints, Mover().VObject::s.mTotalHitPoints) << c.name;
        // This also holds when the fault is in the mover's part, such as a speed of 601: the
        // visual part comes later in the record and is not read, so the timer keeps -1 instead of
        // 2.5.
        EXPECT_EQ(copy.GetStatusTimer(2), -1.0f) << c.name;
        EXPECT_TRUE(copy.mIconName.IsEmpty()) << c.name;
    }
}

// A finite heading is brought into the range from 0 up to 2 pi, while NaN is refused. A turn rate
// that is negative or NaN is refused as well, and then even a good heading of 1 is not taken,
// because the actor's part precedes the visual one.
TEST(ThingStateTest, StoredAnglesAreWrappedOrRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float heading;
        float turnRate;
        bool read;
    };
    const Case cases[] = {
        {7.0f, 1.5f, true},     {3.0e7f, 1.5f, true}, {-4.0e9f, 1.5f, true}, {nan, 1.5f, false},
        {1.0f, -2.0f, false},   {1.0f, nan, false},
    };
    for (const Case& c : cases)
    {
        Actor original;
        FillActor(original);
        original.VObject::s.mHeading = c.heading;
        original.Actor::s.mTurnRate = c.turnRate;
        Actor copy;
        testsupport::LogCapture log;
        ReadState(copy, ThingMsgLoad, WriteState(original, ThingMsgSave));
        EXPECT_EQ(log.Contains("Bad stored state"), !c.read) << c.heading << " " << c.turnRate;
        if (!c.read)
        {
            EXPECT_EQ(copy.VObject::s.mHeading, 0.0f) << c.heading << " " << c.turnRate;
            continue;
        }
        // The inner fmod keeps the sign of the heading, so a full turn is added and the outer fmod
        // removes it again where it was not needed. A heading of 7 gives about 0.717.
        EXPECT_FLOAT_EQ(copy.VObject::s.mHeading, std::fmod(std::fmod(c.heading, 2.0f * kPi) + 2.0f * kPi, 2.0f * kPi));
    }
    // Set directly, a huge heading is taken into range at once.
    VObject thing;
    // At 1e38 subtracting 2 pi leaves a float unchanged, so the wrapping cannot work by taking off
    // one turn at a time.
    for (float heading : {3.0e7f, 1.0e38f, -1.0e38f})
    {
        thing.SetHeading(heading);
        EXPECT_GE(thing.s.mHeading, 0.0f) << heading;
        EXPECT_LT(thing.s.mHeading, 2.0f * kPi) << heading;
    }
}

TEST(ThingStateTest, CopiesKeepSettingsAndStartTheirOwnRunningState)
{
    Spectre spectre;
    FillSpectre(spectre);
    // The fill helpers leave these fields alone, so they get telling values here before the clone
    // is made.
    spectre.VObject::s.mSavedRsrcCount = 4;
    spectre.mMinX = 10.0f;
    spectre.mMaxHeight = 900.0f;
    spectre.mForwardSpeed = 300.0f;
    spectre.mLastFlightTime = 99.0f;
    spectre.mFollowDir = Vector3(1.0f, 0.0f, 0.0f);

    // The caller owns what Clone returns. The kind is asserted before the cast below, which would
    // be undefined on a thing of another class.
    std::unique_ptr<GameThing> clone(spectre.Clone());
    ASSERT_TRUE(clone->IsKind(ThingKind::Spectre));
    const Spectre& copy = static_cast<const Spectre&>(*clone);
    EXPECT_EQ(copy.GetKind(), spectre.GetKind());
    // Settings come along.
    EXPECT_EQ(copy.mPitchRate, 0.7f);
    EXPECT_EQ(copy.mFollowId, 44);
    EXPECT_EQ(copy.mAnimaCapacities.z, 6.0f);
    EXPECT_EQ(copy.mMinX, 10.0f);
    EXPECT_EQ(copy.mMaxHeight, 900.0f);
    EXPECT_EQ(copy.Actor::s.mTurnRate, 1.5f);
    EXPECT_EQ(copy.Mover::s.mMaxSpeed, 120.0f);
    EXPECT_EQ(copy.mDriveToPosition.x, 400.0f);
    EXPECT_EQ(copy.VObject::s.mTotalHitPoints, 90);
    EXPECT_STREQ(copy.mIconName.CStr(), "icon");
    EXPECT_STREQ(copy.mName.CStr(), "Template");
    // Running state starts afresh.
    EXPECT_EQ(copy.VObject::s.mSavedRsrcCount, 0);
    EXPECT_EQ(copy.GetStatusTimer(2), -1.0f);
    EXPECT_EQ(copy.mUnderWaterTime, 0.0f);
    // The drive target was copied above, but the order to go there is not: a clone knows the
    // position and stands still.
    EXPECT_EQ(copy.mDriveToActive, 0);
    EXPECT_EQ(copy.mDriveToTime, Actor::kStoppedDriveTime);
    EXPECT_EQ(copy.mTurnToActive, 0);
    EXPECT_EQ(copy.mForwardSpeed, 0.0f);
    EXPECT_EQ(copy.mLastFlightTime, 0.0f);
    EXPECT_EQ(copy.mAutoPilot, 1);
    EXPECT_EQ(copy.mHoldUntil, 0u);
    // The direction returns to its starting value instead of the source's (1, 0, 0). Thirds are
    // not exact in a float, hence the tolerance.
    EXPECT_NEAR(copy.mFollowDir.x, 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(copy.mFollowDir.z, -1.0f / 3.0f, 1e-6f);
}

// A plain copy would read the saved state of its class as its own and lose the thing.
TEST(ThingStateTest, MoversAndActorsCloneAsTheirOwnClass)
{
    Actor actor;
    FillActor(actor);
    Mover mover;
    FillMover(mover);
    for (GameThing* thing : {static_cast<GameThing*>(&actor), static_cast<GameThing*>(&mover)})
    {
        std::unique_ptr<GameThing> clone(thing->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetKind(), thing->GetKind());
        EXPECT_EQ(clone->GetPosition().z, 3.0f);
    }
}

// Looks for each line from the place where the previous one was found, so a line that appears only
// earlier in the dump fails. The expected order is actor, mover, visual.
TEST(ThingStateTest, DumpListsEachClassBeforeItsBase)
{
    Actor actor;
    FillActor(actor);
    testsupport::LogCapture log;
    actor.HandleMessage(ThingMsgDump, &TheDebugger(), 0);
    const std::string& text = log.Text();
    const char* lines[] = {"s.mCollisionBox : <3, 4, 5>", "s.mTurnRate : 1.5",
                           "mDriveToActive : 1",          "mDriveToPosition : <400, 500, 0>",
                           "mDriveToExact : 1",           "mControlledLocally : 1",
                           "s.mMaxSpeed : 120",           "s.mVelocity : <5, 6, 7>",
                           "s.mHeading : 0.75",           "s.mCurHitPoints : 45",
                           "s.mPosition : <1, 2, 3>"};
    size_t at = 0;
    for (const char* line : lines)
    {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in order, in:\n" << text;
        at = found;
    }
}
