/*
 * Checks how things fill themselves from class records, and which values they change or refuse on
 * the way. A record is a chain of parts from GameThing down to the thing's own class, and each
 * class reads its part after those of its bases. The tests join such parts with the record
 * writers, send them through message 78 and compare the fields; a result of 1 means the record was
 * taken and 0 that it was refused. Some bad values are brought into range, others fail the whole
 * record with a log line. The last two tests go through the class factory and through a world's
 * template reader.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "tools/writers/ThingRecordWriters.h"
#include "world/Actor.h"
#include "world/ClassFactory.h"
#include "world/Mover.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

using namespace thingtest;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Nearly every field has a value of its own, so a field read from the wrong offset shows up. Some
// values are odd on purpose: a flag of 7, and resistances below 0 and above 100.
tools::VObjectRecord SampleVObject()
{
    tools::VObjectRecord record;
    record.heading = 1.5f;
    record.scale = {2.0f, 3.0f, 4.0f};
    record.bboxScale = {0.5f, 0.5f, 0.25f};
    record.curHitPoints = 40;
    record.totalHitPoints = 80;
    record.numRsrc = 3;
    record.heightOffset = 6.5f;
    record.standOnGround = 1;
    record.orientToGround = 0;
    record.stayAboveWater = 7;
    record.overlayName = "shadow";
    record.overlayScale = 1.25f;
    record.textureMode = 2;
    record.overlayMode = 1;
    record.iconName = "icon";
    record.killKind = 1;
    record.displayName = "Watcher";
    record.deathSpawnName = "Gibs";
    record.motionModelName = "walker";
    record.value = 0xA5A5A5A5u;
    record.lodDistances = {10.0f, 20.0f, 30.0f};
    record.resistances = {100, -50, 0, 50, 200, 25, 75, 99, 1, 10, 90};
    record.flag = 1;
    return record;
}

tools::SpectreRecord SampleSpectre()
{
    tools::SpectreRecord record;
    record.pitchRateDegrees = 45.0f;
    record.followDistance = 250.0f;
    // Neither 0 nor 1, to show that the thing stores any set value as 1.
    record.following = 3;
    record.followId = 12;
    record.animaAmounts = {1.0f, 2.0f, 3.0f};
    record.animaCapacities = {10.0f, 20.0f, 30.0f};
    return record;
}

std::string SpectreRecordBytes()
{
    tools::MoverRecord mover;
    mover.maxSpeed = 300.0f;
    tools::ActorRecord actor;
    actor.turnRate = 2.0f;
    // The parts must stand in the order of inheritance, base first, because they carry no marks
    // and a reader finds its part only by where the one before it ended.
    return GameThingPart() + tools::VObjectRecordBytes(SampleVObject()) + tools::MoverRecordBytes(mover) +
           tools::ActorRecordBytes(actor) + tools::SpectreRecordBytes(SampleSpectre());
}
}  // namespace

TEST(ThingRecordTest, SpectreRecordFillsEveryClassPart)
{
    const std::string bytes = SpectreRecordBytes();
    // Compares the writers with the sizes the classes state. If they disagreed, each part after
    // the first wrong one would be read from a shifted place.
    ASSERT_EQ(bytes.size(), size_t{GameThing::kRecordBytes + VObject::kRecordBytes + Mover::kRecordBytes +
                                   Actor::kRecordBytes + Spectre::kRecordBytes});
    Spectre spectre;
    ASSERT_EQ(ReadRecord(spectre, bytes), 1);

    EXPECT_EQ(spectre.GetId(), 7);
    EXPECT_EQ(spectre.GetPosition().y, 200.0f);

    // The classes each have a state named s that hides the one of their base, so the class is
    // written out to choose the right one.
    const VObject::State& v = spectre.VObject::s;
    EXPECT_EQ(v.mHeading, 1.5f);
    EXPECT_EQ(v.mScale.z, 4.0f);
    EXPECT_EQ(v.mBBoxScale.z, 0.25f);
    EXPECT_EQ(v.mCurHitPoints, 40);
    EXPECT_EQ(v.mTotalHitPoints, 80);
    EXPECT_EQ(v.mNumRsrc, 3);
    EXPECT_EQ(v.mHeightOffset, 6.5f);
    // Three of the four switches in the record are set. The 7 counts as set like a 1, and the bit
    // for orienting to the ground is absent because its field is 0.
    EXPECT_EQ(v.mPlacementFlags,
              VObject::kPlaceOnGround | VObject::kPlaceAboveWater | VObject::kPlaceRecordFlag);
    EXPECT_STREQ(spectre.mOverlayName.CStr(), "shadow");
    EXPECT_EQ(spectre.mOverlayScale, 1.25f);
    EXPECT_EQ(spectre.mTextureMode, 2);
    EXPECT_EQ(spectre.mOverlayMode, 1);
    EXPECT_STREQ(spectre.mIconName.CStr(), "icon");
    EXPECT_EQ(v.mKillKind, 1);
    EXPECT_STREQ(spectre.GetDisplayName(), "Watcher");
    EXPECT_STREQ(spectre.mDeathSpawnName.CStr(), "Gibs");
    EXPECT_STREQ(spectre.mMotionModelName.CStr(), "walker");
    EXPECT_EQ(v.mRecordValue, 0xA5A5A5A5u);
    EXPECT_EQ(v.mLodDistances[2], 30.0f);

    EXPECT_EQ(spectre.Mover::s.mMaxSpeed, 300.0f);
    EXPECT_EQ(spectre.Actor::s.mTurnRate, 2.0f);

    // The record gives degrees and the thing keeps radians: 45 becomes a quarter of pi.
    EXPECT_FLOAT_EQ(spectre.mPitchRate, kPi / 4.0f);
    EXPECT_EQ(spectre.mFollowDistance, 250.0f);
    EXPECT_EQ(spectre.mFollowing, 1);
    EXPECT_EQ(spectre.mFollowId, 12);
    EXPECT_EQ(spectre.mAnimaAmounts.y, 2.0f);
    EXPECT_EQ(spectre.mAnimaCapacities.z, 30.0f);

    // The view is rebuilt from the heading: along it, 35 degrees down.
    const Vector3 view = spectre.VObject::s.mOrientation.Rotate(Vector3::UnitX);
    EXPECT_NEAR(std::atan2(view.y, view.x), 1.5f, 1e-5f);
    EXPECT_NEAR(std::asin(view.z), -35.0f * kPi / 180.0f, 1e-5f);
}

TEST(ThingRecordTest, ResistancesBecomeDamageFactors)
{
    VObject thing;
    ASSERT_EQ(ReadRecord(thing, GameThingPart() + tools::VObjectRecordBytes(SampleVObject())), 1);
    // 100 immune; -50 clamps to full; 0 full; 50 half (truncated); anything above 100 immune too.
    const int expected[VObject::kDamageTypes] = {0, 255, 255, 127, 0, 191, 63, 2, 252, 229, 25};
    for (int i = 0; i < VObject::kDamageTypes; ++i)
        EXPECT_EQ(thing.s.mDamageFactors[i], expected[i]) << "damage type " << i;
}

TEST(ThingRecordTest, CurrentHitPointsOutsideOneToTotalBecomeTheTotal)
{
    struct Case
    {
        int32_t current;
        int32_t total;
        int32_t expected;
    };
    // Both ends of the range are kept: 1 stays 1 and 80 stays 80. With 0, a negative value or 81
    // the thing starts with all its hit points instead.
    const Case cases[] = {{0, 80, 80}, {-57, 80, 80}, {81, 80, 80}, {1, 80, 1}, {80, 80, 80}, {40, 80, 40}};
    for (const Case& c : cases)
    {
        tools::VObjectRecord record = SampleVObject();
        record.curHitPoints = c.current;
        record.totalHitPoints = c.total;
        VObject thing;
        ASSERT_EQ(ReadRecord(thing, GameThingPart() + tools::VObjectRecordBytes(record)), 1);
        EXPECT_EQ(thing.s.mCurHitPoints, c.expected) << "current " << c.current;
    }
}

TEST(ThingRecordTest, BadVisualValuesFailTheRecordWithALogLine)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(tools::VObjectRecord&);
        int32_t rsrcType;
        const char* logged;
    };
    // The resource type matters for the count: six is too many for type 4, while -1 is refused for
    // type 1 as well. The hit point rows show that the total is bounded on both sides.
    const Case cases[] = {
        {"texture mode 4", [](tools::VObjectRecord& r) { r.textureMode = 4; }, 3, "texture mode"},
        {"texture mode -1", [](tools::VObjectRecord& r) { r.textureMode = -1; }, 3, "texture mode"},
        {"overlay mode 3", [](tools::VObjectRecord& r) { r.overlayMode = 3; }, 3, "overlay mode"},
        {"six models", [](tools::VObjectRecord& r) { r.numRsrc = 6; }, 4, "resource count"},
        {"negative count", [](tools::VObjectRecord& r) { r.numRsrc = -1; }, 1, "resource count"},
        {"eleven million hit points", [](tools::VObjectRecord& r) { r.totalHitPoints = 11000000; }, 3,
         "total hit points"},
        {"two billion hit points down", [](tools::VObjectRecord& r) { r.totalHitPoints = -2000000000; }, 3,
         "total hit points"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the good sample and changes one field, so that field alone can be
        // the cause of the failure.
        tools::VObjectRecord record = SampleVObject();
        c.change(record);
        testsupport::LogCapture log;
        VObject thing;
        EXPECT_EQ(ReadRecord(thing, GameThingPart(c.rsrcType) + tools::VObjectRecordBytes(record)), 0)
            << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
    }
    // Twelve sprite frames are fine: only models are limited to five.
    tools::VObjectRecord sprites = SampleVObject();
    // The same count check as above, now with type 1, where twelve passes although six models did
    // not.
    sprites.numRsrc = 12;
    VObject thing;
    EXPECT_EQ(ReadRecord(thing, GameThingPart(1) + tools::VObjectRecordBytes(sprites)), 1);
}

TEST(ThingRecordTest, HeadingsAreWrappedAndBadAnglesFailTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float heading;
        float turnRate;
        bool read;
        float expectedHeading;
    };
    // A finite heading of any size is brought into one turn: -pi / 2 becomes 1.5 pi, and for -1e30
    // the negative remainder is raised by a full turn. A heading that is not finite has no such
    // remainder and fails the record. A turn rate of 0 is accepted, but one that is negative or
    // not finite is refused.
    const Case cases[] = {
        {1.0f, 2.0f, true, 1.0f},
        {-kPi / 2.0f, 2.0f, true, 1.5f * kPi},
        {3.0e7f, 2.0f, true, std::fmod(3.0e7f, 2.0f * kPi)},  // beyond 2^24 repeated subtraction stalls
        {-1.0e30f, 0.0f, true, std::fmod(-1.0e30f, 2.0f * kPi) + 2.0f * kPi},
        {nan, 2.0f, false, 0.0f},
        {inf, 2.0f, false, 0.0f},
        {1.0f, -1.0f, false, 0.0f},
        {1.0f, nan, false, 0.0f},
        {1.0f, inf, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        tools::VObjectRecord visual = SampleVObject();
        visual.heading = c.heading;
        tools::ActorRecord actor;
        actor.turnRate = c.turnRate;
        testsupport::LogCapture log;
        Actor thing;
        EXPECT_EQ(ReadRecord(thing, GameThingPart() + tools::VObjectRecordBytes(visual) +
                                        tools::MoverRecordBytes(tools::MoverRecord{}) + tools::ActorRecordBytes(actor)),
                  c.read ? 1 : 0)
            << c.heading << " " << c.turnRate;
        if (!c.read)
        {
            EXPECT_TRUE(log.Contains("Bad class record")) << c.heading << " " << c.turnRate;
            // A refused record promises nothing about the heading, so the checks below are for the
            // accepted ones.
            continue;
        }
        EXPECT_FLOAT_EQ(thing.VObject::s.mHeading, c.expectedHeading) << c.heading;
        EXPECT_GE(thing.VObject::s.mHeading, 0.0f);
        // The range is half open: a full turn itself is excluded, since it is the same direction
        // as 0.
        EXPECT_LT(thing.VObject::s.mHeading, 2.0f * kPi);
    }
}

TEST(ThingRecordTest, MoverRecordLimitsSpeedAndTurnsSlopeToRadians)
{
    struct Case
    {
        float maxSpeed;
        float slopeDegrees;
        float expectedSpeed;
        float expectedSlope;
    };
    // A speed above 600 is lowered to 600 and the record is still read. A slope below 90 degrees
    // becomes radians, so 45 gives pi / 4; at 90 and above it becomes 0.
    const Case cases[] = {
        {700.0f, 45.0f, 600.0f, kPi / 4.0f},
        {600.0f, 89.0f, 600.0f, 89.0f * kPi / 180.0f},
        {50.0f, 90.0f, 50.0f, 0.0f},
        {50.0f, 120.0f, 50.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        tools::MoverRecord record;
        record.maxSpeed = c.maxSpeed;
        record.maxSlopeDegrees = c.slopeDegrees;
        record.acceleration = 11.0f;
        record.mass = 12.0f;
        record.fallGravityFactor = 13.0f;
        record.lateralBrakingFactor = 14.0f;
        Mover mover;
        ASSERT_EQ(ReadRecord(mover, GameThingPart() + tools::VObjectRecordBytes(SampleVObject()) +
                                        tools::MoverRecordBytes(record)),
                  1);
        EXPECT_EQ(mover.Mover::s.mMaxSpeed, c.expectedSpeed);
        // Compared with a small tolerance because the slope goes through a conversion, while the
        // fields around it are copied or capped and must match exactly.
        EXPECT_NEAR(mover.GetMoveValue(), c.expectedSlope, 1e-6f);
        EXPECT_EQ(mover.mAcceleration, 11.0f);
        EXPECT_EQ(mover.GetMass(), 12.0f);
        EXPECT_EQ(mover.mFallGravityFactor, 13.0f);
        EXPECT_EQ(mover.mLateralBrakingFactor, 14.0f);
    }
}

TEST(ThingRecordTest, MoverRecordSpeedsTheGameCannotComputeWithFailTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float maxSpeed;
        float acceleration;
        const char* logged;
    };
    // Too high a speed is merely capped, as 700 is in the test before, but -601, negative infinity
    // and NaN are refused. An acceleration of 1e30 is finite and still fails, so the check is on
    // its size and not just on its being a number.
    const Case cases[] = {
        {nan, 10.0f, "greatest speed"}, {-inf, 10.0f, "greatest speed"},  {-601.0f, 10.0f, "greatest speed"},
        {50.0f, nan, "acceleration"},   {50.0f, 1.0e30f, "acceleration"},
    };
    for (const Case& c : cases)
    {
        tools::MoverRecord record;
        record.maxSpeed = c.maxSpeed;
        record.acceleration = c.acceleration;
        testsupport::LogCapture log;
        Mover mover;
        EXPECT_EQ(ReadRecord(mover, GameThingPart() + tools::VObjectRecordBytes(SampleVObject()) +
                                        tools::MoverRecordBytes(record)),
                  0)
            << c.maxSpeed << " " << c.acceleration;
        EXPECT_TRUE(log.Contains("Bad class record")) << log.Text();
        // The line has to name the field at fault, not only say that the record was bad.
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

TEST(ThingRecordTest, ARecordCutAnywhereFails)
{
    const std::string whole = SpectreRecordBytes();
    // Each offset is where a part begins, found by adding up the sizes of the parts before it.
    const size_t visual = GameThing::kRecordBytes;
    const size_t mover = visual + VObject::kRecordBytes;
    const size_t actor = mover + Mover::kRecordBytes;
    const size_t spectre = actor + Actor::kRecordBytes;
    // The cuts fall at the start of each later part, a byte before it and inside it. A cut right
    // at a start is the telling one: the parts before it are complete and read well, so the class
    // whose bytes are missing has to report the failure itself, and its result must reach the
    // caller.
    const size_t cuts[] = {0,           visual - 1, visual,          visual + 40, mover - 1,
                           mover,       mover + 10, actor - 1,       actor,       actor + 20,
                           spectre - 1, spectre,    whole.size() - 1};
    for (size_t cut : cuts)
    {
        // A new thing for each cut, so nothing read in an earlier round is left in it.
        Spectre thing;
        EXPECT_EQ(ReadRecord(thing, whole.substr(0, cut)), 0) << "cut at " << cut;
    }
}

TEST(ThingRecordTest, FactoryMakesEachClassWithItsAncestryBits)
{
    struct Case
    {
        const char* name;
        uint32_t kind;
    };
    const uint32_t visual = ThingKind::GameThing | ThingKind::VObject;
    // Each class adds its own bit to those of its bases, which lets a check for Mover also accept
    // an Actor or a Spectre. The names differ in case because the factory ignores it.
    const Case cases[] = {
        {"mover", visual | ThingKind::Mover},
        {"ACTOR", visual | ThingKind::Mover | ThingKind::Actor},
        {"spectre", visual | ThingKind::Mover | ThingKind::Actor | ThingKind::Spectre},
    };
    for (const Case& c : cases)
    {
        // The factory hands over a new object, and the pointer here deletes it.
        std::unique_ptr<GameThing> thing(CreateThingByName(c.name));
        ASSERT_NE(thing, nullptr) << c.name;
        EXPECT_EQ(thing->GetKind(), c.kind) << c.name;
    }
    EXPECT_EQ(VObject().GetKind(), visual);
}

TEST(ThingRecordTest, DemoAvatarTemplateBecomesASpectreThatSpawnsOverTheGround)
{
    PlaneGround ground;
    ground.mHeight = 40.0f;
    // Installed before the world is made and removed after it is gone, so the spawn below finds
    // the plane at 40.
    ScopedGround scoped(&ground);
    World world;
    std::istringstream file(tools::KstTemplatesBytes({tools::DemoSpectreTemplate()}), std::ios::binary);
    ASSERT_TRUE(world.ReadTemplates(file));
    const GameThing* prototype = world.FindPrototype("spectre");
    ASSERT_NE(prototype, nullptr);
    // Reading the template has to give an object of the Spectre class itself, because the spawned
    // thing takes its class from it.
    ASSERT_TRUE(prototype->IsKind(ThingKind::Spectre));

    GameThing* spawned = world.Spawn(prototype, Vector3(500.0f, 600.0f, 0.0f));
    ASSERT_NE(spawned, nullptr);
    ASSERT_TRUE(spawned->IsKind(ThingKind::Spectre));
    spawned->HandleMessage(ThingMsgSpawned, nullptr, 0);
    // The spawn asked for z 0, and handling the message lifts the thing to 100 above the ground:
    // 40 + 100.
    EXPECT_EQ(spawned->GetPosition().z, 140.0f);
    // The cast relies on the kind asserted above; with a thing of another class it would read
    // foreign memory.
    const Spectre& avatar = static_cast<const Spectre&>(*spawned);
    // The pitch rate is converted from 60 degrees, while the turn rate below is expected as a
    // plain 1.5.
    EXPECT_FLOAT_EQ(avatar.mPitchRate, 60.0f * kPi / 180.0f);
    EXPECT_EQ(avatar.Actor::s.mTurnRate, 1.5f);
}
