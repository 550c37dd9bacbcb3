/*
 * Runs a visible thing through loading an animated model, playing motions from a motion database
 * and stepping them with tick messages. The fixture writes a small model, two motion files and the
 * database text to a temporary directory, which is the current directory while a test runs. A test
 * loads the model, starts a motion and sends ticks of one frame, then compares the thing's state
 * and the motion messages it sent itself. A new motion needs one tick before the model takes it
 * up, so reaching frame n takes n + 1 ticks. Skinned results are read after ApplyKeptPoses,
 * because ticks by themselves leave the bones unposed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "models/AnimatedModel.h"
#include "models/Bone.h"
#include "models/MotionDatabase.h"
#include "tests/models/AnimationFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/allocations/AllocationCounter.h"
#include "tests/world/ThingFixtures.h"
#include "tests/world/WorldTestContext.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/World.h"

using namespace animtest;

namespace
{
// One tick of this length moves a motion on by one frame, as the loaded model runs at 35 frames
// per second.
constexpr float kFrame = 1.0f / 35.0f;

// A visible thing that notes the motion messages it sends itself.
class Watched : public VObject
{
public:
    // Messages that the base class sends to this thing come back through this override, so they
    // are noted before they are handled and in the order they were sent.
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == ThingMsgMotionFinished || id == ThingMsgMotionTrigger)
            seen.emplace_back(id, ThingPayloadValue(payload), extra);
        return VObject::HandleMessage(id, payload, extra);
    }

    // The payload is the address of the parameter, so it is valid only until HandleMessage
    // returns.
    void Tick(float seconds = kFrame) { HandleMessage(ThingMsgTick, &seconds, 0); }

    // Entries are equal when id, value and extra all agree. For a trigger, value is the motion
    // number and extra tells which trigger fired: {ThingMsgMotionTrigger, 4, 2} is the second
    // trigger of motion 4.
    struct Seen
    {
        Seen(uint32_t i, int32_t v, intptr_t e) : id(i), value(v), extra(e) {}
        bool operator==(const Seen&) const = default;
        uint32_t id;
        int32_t value;
        intptr_t extra;
    };
    std::vector<Seen> seen;
};

// Supplies a thing set up for the crawler model but not yet loaded. Tests call LoadAnimatedModel
// or send the begin-play message themselves.
class VObjectMotionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mCwd.emplace(mDir.Path());
        mDir.Write("models/crawler/crawler.poz", tools::PozText(TwoBoneModel()));
        mDir.Write("models/crawler/wave.mot", tools::MotText(ArmMotion("wave")));
        tools::MotMotion strike = ArmMotion("strike");
        // Strike is the arm motion stretched to end at frame 20. The second key of both
        // controllers moves along with the last frame, so that the movement still spans the whole
        // motion.
        strike.lastFrame = 20;
        strike.controllers[1].rotations[1].first = 20;
        strike.controllers[0].positions[1].first = 20;
        mDir.Write("models/crawler/strike.mot", tools::MotText(strike));
        // The number after the directory is the motion number, and the last two numbers are the
        // trigger frames. Motion 4 is wave with triggers at 3 and 6; motions 2 and 8 share the
        // strike file but differ in their triggers.
        mDir.Write("Models/motions.dat", tools::MotionDatabaseText({
                                             {"crawler", "models\\crawler", 4, "wave", 3, 6},
                                             {"crawler", "models\\crawler", 2, "strike", -1, -1},
                                             {"crawler", "models\\crawler", 8, "strike", 15, -1},
                                         }));
        gMotionDatabase = new MotionDatabase();
        // GameThing::s names the base class's record explicitly, while the plain mThing.s below is
        // looked up from Watched.
        mThing.GameThing::s.mRsrcType = 4;
        mThing.mRsrcName = "crawler\\crawler";
        mThing.s.mNumRsrc = 1;
        mThing.mMotionModelName = "Crawler";
    }

    void TearDown() override
    {
        // mThing is a fixture member and outlives this function, so its model is released here,
        // while the database still exists.
        mThing.mAnimatedModel.reset();
        delete gMotionDatabase;
        gMotionDatabase = nullptr;
        mCwd.reset();
    }

    testsupport::TempDir mDir;
    std::optional<testsupport::ScopedCurrentDir> mCwd;
    Watched mThing;
};

TEST_F(VObjectMotionTest, TheModelLoadsWithTheMotionsItHas)
{
    ASSERT_TRUE(mThing.LoadAnimatedModel());
    ASSERT_NE(mThing.GetAnimatedModel(), nullptr);
    EXPECT_FALSE(mThing.LoadAnimatedModel()) << "once";
    EXPECT_FLOAT_EQ(mThing.GetAnimatedModel()->framesPerSecond, 35.0f);
    EXPECT_EQ(mThing.mModels[0], mThing.GetAnimatedModel()->GetLevelModel(0));
    // The flags follow the database lines: motions 4 and 8 have one, 5 and 7 have none.
    EXPECT_EQ(mThing.mbHasMotion4, 1);
    EXPECT_EQ(mThing.mbHasMotion8, 1);
    EXPECT_EQ(mThing.mbHasMotion5, 0);
    EXPECT_EQ(mThing.mbHasMotion7, 0);
    EXPECT_EQ(mThing.GetMotionFrames(4), 10) << "the last frame";
    EXPECT_EQ(mThing.GetMotionFrames(2), 20);
    EXPECT_EQ(mThing.GetMotionFrames(6), 0) << "no such motion";
    // After a reload the same query gives -1, which keeps "not loaded" apart from the 0 given for
    // a motion number without a line.
    gMotionDatabase->Reload();
    EXPECT_EQ(mThing.GetMotionFrames(4), -1) << "not loaded";

    // A thing of another resource type, or without lines in the database, gets no model.
    Watched other;
    other.GameThing::s.mRsrcType = 3;
    other.mRsrcName = "crawler\\crawler";
    EXPECT_FALSE(other.LoadAnimatedModel());
    other.GameThing::s.mRsrcType = 4;
    other.mMotionModelName = "nobody";
    EXPECT_FALSE(other.LoadAnimatedModel());
    EXPECT_FALSE(other.PlayMotion(4, true, true));
}

TEST_F(VObjectMotionTest, AMotionFiresItsTriggersAndEndsOnItsLastFrame)
{
    ASSERT_TRUE(mThing.LoadAnimatedModel());
    ASSERT_TRUE(mThing.PlayMotion(4, true, true));
    EXPECT_EQ(mThing.mLastFrame, 10);
    // Ten frames at 35 per second last about 0.2857 seconds.
    EXPECT_NEAR(mThing.mMotionDuration, 10 * 0.028571429f, 1e-6f);
    EXPECT_EQ(mThing.mbMotionPlaying, 1);
    EXPECT_EQ(mThing.mbNewMotion, 1);

    using S = Watched::Seen;
    mThing.Tick();  // the model takes the motion
    for (int i = 0; i < 3; ++i)
        mThing.Tick();
    EXPECT_EQ(mThing.mMotionFrame, 3);
    EXPECT_EQ(mThing.seen, (std::vector<S>{{ThingMsgMotionTrigger, 4, 1}}));
    for (int i = 0; i < 3; ++i)
        mThing.Tick();
    EXPECT_EQ(mThing.seen.back(), S(ThingMsgMotionTrigger, 4, 2));
    for (int i = 0; i < 3; ++i)
        mThing.Tick();
    // Ten ticks so far: one to take the motion and nine frames. The next tick reaches frame 10,
    // the last.
    EXPECT_EQ(mThing.mbMotionPlaying, 1) << "frame 9";
    mThing.Tick();
    EXPECT_EQ(mThing.mbMotionPlaying, 0);
    EXPECT_EQ(mThing.seen.back(), S(ThingMsgMotionFinished, 0, 0));
    // Two triggers and one finish message make up the whole run.
    EXPECT_EQ(mThing.seen.size(), 3u);
    mThing.Tick();
    EXPECT_EQ(mThing.seen.size(), 3u) << "the end is told once";

    // The skinned vertices followed, as drawn: the hip rose two units by the last frame.
    mThing.GetAnimatedModel()->ApplyKeptPoses();
    const auto* part = static_cast<const DynamicModel*>(mThing.mModels[0]);
    EXPECT_NEAR(part->mVertexUsers[0][0]->z, 2.0f, 1e-3f);
}

TEST_F(VObjectMotionTest, OnlyAnInterruptibleMotionGivesWay)
{
    ASSERT_TRUE(mThing.LoadAnimatedModel());
    ASSERT_TRUE(mThing.PlayMotion(2, false, false));
    EXPECT_EQ(mThing.mbMotionMovable, 0);
    // A refusal returns false and leaves the current motion as it was.
    EXPECT_FALSE(mThing.PlayMotion(4, true, true));
    EXPECT_EQ(mThing.mCurrentMotion, 2);
    EXPECT_FALSE(mThing.PlayMotion(11, true, true)) << "no such motion";

    // When it ends the thing may be interrupted again; the idle motion is motion 4 without a motion 5.
    for (int i = 0; i < 25; ++i)
        mThing.Tick();
    EXPECT_EQ(mThing.mbMotionPlaying, 0);
    mThing.PlayIdleMotion();
    EXPECT_EQ(mThing.mCurrentMotion, 4);
    EXPECT_EQ(mThing.mbMotionMovable, 1);

    // Another motion in the same tick is refused: the model is still switching to the first.
    EXPECT_FALSE(mThing.PlayMotion(2, true, true));
    EXPECT_EQ(mThing.mCurrentMotion, 4);
    mThing.Tick();

    // The play message (from the console) takes its number modulo 14 and is never movable.
    int32_t index = 16;
    bool interruptible = true;
    // The payload carries the motion number and extra carries the address of a bool. 16 modulo 14
    // is 2, the strike motion.
    mThing.HandleMessage(ThingMsgPlayMotion, &index, reinterpret_cast<intptr_t>(&interruptible));
    EXPECT_EQ(mThing.mCurrentMotion, 2);
    EXPECT_EQ(mThing.mbMotionMovable, 0);
    EXPECT_EQ(mThing.mbInterruptible, 1);
    // The model switches on a tick, so its length is asked after one. The 21 counts frames 0 to
    // 20, whereas GetMotionFrames gives the last frame, 20.
    mThing.Tick();
    EXPECT_EQ(mThing.GetAnimatedModel()->GetMotionLength(""), 21);
}

TEST_F(VObjectMotionTest, MotionsPlayedAndSteppedAllocateNothing)
{
    ASSERT_TRUE(mThing.LoadAnimatedModel());
    mThing.mMotionModelName = "CRAWLER";  // found as the database keeps it, lower-cased
    const auto playEach = [&]
    {
        for (int32_t motion : {4, 2, 8, 4})
        {
            // A failed ASSERT in a lambda leaves just the lambda, and the test itself would carry
            // on.
            ASSERT_TRUE(mThing.PlayMotion(motion, true, true)) << motion;
            EXPECT_EQ(mThing.mCurrentMotion, motion);
            // The first tick lets the model take the motion; without it the next PlayMotion would
            // be refused.
            for (int i = 0; i < 3; ++i)
                mThing.Tick();
        }
    };
    playEach();  // the motion name takes its longest text once
    // Room for the messages of the counted round, so that growth of the test's own vector is not
    // counted as an allocation by the motions.
    mThing.seen.reserve(mThing.seen.size() + 64);
    testsupport::StartCountingAllocations();
    playEach();
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
    EXPECT_STREQ(mThing.mMotionName.CStr(), "wave");
    // The round ends on motion 4 after motion 8, so a trigger frame left over from strike, such as
    // 15, would show here.
    EXPECT_EQ(mThing.mTrigger1Frame, 3);
    EXPECT_EQ(mThing.mTrigger2Frame, 6);
}

TEST_F(VObjectMotionTest, BeginningPlayLoadsTheModel)
{
    mThing.HandleMessage(ThingMsgBeginPlay, nullptr, 0);
    EXPECT_NE(mThing.GetAnimatedModel(), nullptr);
    EXPECT_GT(mThing.mModelBounds.GetMax().z, 1.0f);
}
}  // namespace

// A ground whose every point is out of view, or in view.
class ViewedGround : public thingtest::PlaneGround
{
public:
    bool IsPointVisible(const Vector3&) const override { return mInView; }
    bool mInView = false;
};

// Out of view a motion still steps (its triggers fire on time) but its bones are neither posed nor
// skinned; in view again, the ticks keep the poses where the motion has got to, applied when drawn.
TEST_F(VObjectMotionTest, OutOfViewTheMotionStepsWithoutPosingTheBones)
{
    World world;
    ViewedGround ground;
    // Declared after ground, so it is destroyed first, while the ground still exists.
    thingtest::ScopedGround scopedGround(&ground);
    WorldContext& game = worldtest::TestWorld();
    game.mWorld = &world;
    ASSERT_TRUE(mThing.LoadAnimatedModel());
    const Bone* hip = mThing.GetAnimatedModel()->FindBone(String());
    ASSERT_NE(hip, nullptr);
    // A copy, because hip points into the live model and its position changes once poses are
    // applied.
    const Vector3 rest = hip->position;
    ASSERT_TRUE(mThing.PlayMotion(4, true, true));
    // One tick to take the motion and three frames bring it to frame 3, where the first trigger
    // fires.
    for (int i = 0; i < 4; ++i)
        mThing.Tick();
    EXPECT_EQ(mThing.mbVisible, 0);
    EXPECT_EQ(mThing.mMotionFrame, 3);
    EXPECT_EQ(mThing.seen, (std::vector<Watched::Seen>{{ThingMsgMotionTrigger, 4, 1}}));
    mThing.GetAnimatedModel()->ApplyKeptPoses();
    EXPECT_FLOAT_EQ(hip->position.z, rest.z) << "posed out of view";

    ground.mInView = true;
    // Seven more frames lead from 3 to 10, the last frame, so the motion ends in view.
    for (int i = 0; i < 7; ++i)
        mThing.Tick();
    EXPECT_EQ(mThing.mbMotionPlaying, 0);
    EXPECT_FLOAT_EQ(hip->position.z, rest.z) << "posed before it is drawn";
    mThing.GetAnimatedModel()->ApplyKeptPoses();
    EXPECT_NEAR(hip->position.z, rest.z + 2.0f, 1e-3f) << "the hip rose two units by the last frame";
    const auto* part = static_cast<const DynamicModel*>(mThing.mModels[0]);
    EXPECT_NEAR(part->mVertexUsers[0][0]->z, 2.0f, 1e-3f);
    // The context is shared and world is a local, so the pointer is cleared before world is
    // destroyed.
    game.mWorld = nullptr;
}
