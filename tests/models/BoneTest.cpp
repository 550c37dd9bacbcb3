#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/models/AnimationFixture.h"

using namespace animtest;

namespace
{
constexpr float kHalf = 0.70710678f;

// Bit for bit.
void ExpectSame(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
        << what << " (" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y << ", "
        << b.z << ")";
}

TEST(BoneTest, AChainIsPosedAndSkinnedAsWorkedByHand)
{
    // Three bones one unit apart along y; bones 0 and 1 turn a quarter about z over 11 frames while the
    // root travels five units along x. Vertex i sits one unit beyond bone i.
    Chain chain(3);
    const auto motion = TurningMotion(11, {90, 90, 0}, Vector3(5, 0, 0));
    chain.root->PlayMotion(motion.get(), false, 0, 0.0f);
    chain.Animate(0.0f);

    struct Case
    {
        float time;
        Vector3 bones[3];
        Vector3 vertices[3];
    };
    const float x5 = 2.5f - kHalf;
    const Case cases[] = {
        // At rest.
        {0.0f, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}},
        // Half way: bone 0 at 45 degrees, bone 1 at 90 in the world, bone 2 too.
        {5.0f,
         {{2.5f, 0, 0}, {x5, kHalf, 0}, {x5 - 1, kHalf, 0}},
         {{x5, kHalf, 0}, {x5 - 1, kHalf, 0}, {x5 - 2, kHalf, 0}}},
        // The end: bone 0 at 90, bones 1 and 2 at 180 in the world.
        {10.0f, {{5, 0, 0}, {4, 0, 0}, {4, -1, 0}}, {{4, 0, 0}, {4, -1, 0}, {4, -2, 0}}},
    };
    for (const Case& c : cases)
    {
        chain.Animate(c.time);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message() << "time " << c.time << ", bone " << i);
            EXPECT_VEC_NEAR(chain.bones[static_cast<size_t>(i)]->position, c.bones[i].x, c.bones[i].y,
                            c.bones[i].z);
            EXPECT_VEC_NEAR(chain.Lit(i), c.vertices[i].x, c.vertices[i].y, c.vertices[i].z);
        }
    }
}

TEST(BoneTest, OverridesAndScalesChangeThePose)
{
    Chain chain(2);
    const auto motion = TurningMotion(11, {0, 0});
    chain.root->PlayMotion(motion.get(), true, 0, 0.0f);
    chain.Animate(0.0f);

    // A child turned a quarter about z by an override of weight 1: its vertex (0, 2, 0) swings to (-1, 1, 0).
    chain.bones[1]->overrideRotation = AboutZ(90);
    chain.bones[1]->overrideWeight = 1.0f;
    chain.Animate(1.0f);
    EXPECT_VEC_NEAR(chain.Lit(1), -1, 1, 0);
    EXPECT_VEC_NEAR(chain.Lit(0), 0, 1, 0);

    // Half weight: half way there, as a linear blend of the two rotations.
    chain.bones[1]->overrideWeight = 0.5f;
    chain.Animate(2.0f);
    EXPECT_VEC_NEAR(chain.Lit(1), -kHalf, 1 + kHalf, 0);

    // A scaled child: its offset and its vertex both grow.
    chain.bones[1]->overrideWeight = 0.0f;
    chain.bones[1]->SetScale(Vector3(2, 3, 1), false, false);
    chain.Animate(3.0f);
    EXPECT_VEC_NEAR(chain.bones[1]->position, 0, 3, 0);
    EXPECT_VEC_NEAR(chain.Lit(1), 0, 6, 0);
    EXPECT_VEC_NEAR(chain.Lit(0), 0, 1, 0);
}

TEST(BoneTest, PosesKeptUntilReadLeaveWhatPosingEveryStepLeaves)
{
    // Twenty steps of a three-bone chain: a motion of all three tracks; one without the last bone's track
    // (that bone stays where it was while its parent moves on); all three again, the bones scaled for the
    // last steps; then a motion of no tracks, where no bone moves. One chain is posed at every step, the
    // other keeps its poses and applies them only at the steps where it is read.
    const auto all = TurningMotion(9, {90, 45, 30}, Vector3(4, 0, 0));
    const auto twoTracks = TurningMotion(7, {-60, 20});
    const auto noTracks = TurningMotion(5, {});
    struct Case
    {
        const char* what;
        int readEvery;
    };
    const Case cases[] = {{"read at every step", 1},
                          {"read every third step", 3},
                          {"read every fourth step", 4},
                          {"read at the end", 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Chain posed(3);
        Chain kept(3);
        AnimateArgs keptArgs;
        bool anyKept = false;
        for (int step = 0; step <= 20; ++step)
        {
            for (Chain* chain : {&posed, &kept})
            {
                if (step == 0)
                    chain->root->PlayMotion(all.get(), true, 0, 0.0f);
                else if (step == 5)
                    chain->root->QueueMotion(twoTracks.get(), true, 0, false, 0.0f, false);
                else if (step == 9)
                    chain->root->QueueMotion(all.get(), true, 0, true, 0.0f, false);
                else if (step == 14)
                    chain->root->QueueMotion(noTracks.get(), true, 0, false, 0.0f, false);
            }
            AnimateArgs args;
            args.time = static_cast<float>(step) * 0.9f;
            args.scaleBones = step >= 12 && step <= 14;
            args.poseScale = Vector3(2, 1.5f, 1);
            posed.root->Animate(args, MotionState{}, false);
            kept.root->AnimateKeepingPoses(args, anyKept ? &keptArgs : nullptr);
            keptArgs = args;
            anyKept = true;
            if (step % c.readEvery != 0 && step != 20)
                continue;
            kept.root->ApplyKeptPoses(keptArgs);
            anyKept = false;
            for (int i = 0; i < 3; ++i)
            {
                SCOPED_TRACE(testing::Message() << "step " << step << ", bone " << i);
                const Bone& a = *posed.bones[static_cast<size_t>(i)];
                const Bone& b = *kept.bones[static_cast<size_t>(i)];
                ExpectSame(a.position, b.position, "bone");
                ExpectSame(posed.Lit(i), kept.Lit(i), "vertex");
                const Quat& p = a.worldRotation;
                const Quat& q = b.worldRotation;
                EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w) << p << " against " << q;
            }
        }
    }
}

TEST(BoneTest, MotionsStepLoopAndHoldAsTimePasses)
{
    const auto motion = TurningMotion(11, {0});  // frames 0 .. 10
    struct Case
    {
        const char* what;
        bool loop;
        bool forward;
        bool stepFrames;
        float rate;
        float times[3];
        float frames[3];
    };
    const Case cases[] = {
        {"forwards", false, true, false, 1.0f, {2, 4, 9.5f}, {2, 4, 9.5f}},
        {"a loop keeps its overshoot", true, true, false, 1.0f, {4, 12.5f, 25}, {4, 1.5f, 3}},
        {"the root holds its last frame", false, true, false, 1.0f, {4, 12.5f, 30}, {4, 10, 10}},
        {"a long pause counts as 600 seconds", true, true, false, 0.01f, {1000, 1100, 1200}, {6, 7, 8}},
        {"whole frames a step", false, true, true, 1.0f, {0.1f, 0.2f, 0.3f}, {1, 2, 3}},
        {"backwards wraps a period", true, false, false, 1.0f, {2, 5, 6}, {9, 6, 5}},
        {"whole frames backwards", true, false, true, 1.0f, {1, 2, 3}, {10, 9, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bone bone;
        bone.trackIndex = 0;
        bone.PlayMotion(motion.get(), c.loop, 0, 0.0f);
        AnimateArgs args;
        args.rate = c.rate;
        args.forward = c.forward;
        args.stepFrames = c.stepFrames;
        bone.Animate(args, MotionState{}, false);  // takes the motion at frame 0
        ASSERT_EQ(bone.currentMotion, motion.get());
        for (int i = 0; i < 3; ++i)
        {
            args.time = c.times[i];
            bone.Animate(args, MotionState{}, false);
            EXPECT_NEAR(bone.frame, c.frames[i], 1e-3f) << "step " << i;
            EXPECT_EQ(bone.GetMotionLength(), 11);
        }
    }
}

TEST(BoneTest, ABoneBelowTheRootStopsAtTheEndAndFollowsItsAncestor)
{
    Chain chain(3);
    const auto body = TurningMotion(21, {0, 0, 0});
    const auto arm = TurningMotion(5, {0, 0, 0});
    chain.root->PlayMotion(body.get(), true, 0, 0.0f);
    chain.bones[1]->PlayMotion(arm.get(), false, 0, 0.0f);
    chain.Animate(0.0f);
    chain.Animate(3.0f);
    EXPECT_FLOAT_EQ(chain.bones[1]->GetMotionFrame(), 3.0f);
    EXPECT_EQ(chain.bones[2]->GetMotionLength(), 5) << "the nearest playing ancestor's motion";
    EXPECT_FLOAT_EQ(chain.bones[2]->GetMotionFrame(), 3.0f);

    chain.Animate(6.0f);  // past the arm's last frame
    EXPECT_EQ(chain.bones[1]->playing, 0);
    EXPECT_EQ(chain.bones[1]->currentMotion, nullptr);
    EXPECT_FLOAT_EQ(chain.bones[2]->GetMotionFrame(), 6.0f) << "the root's frame now";
    EXPECT_EQ(chain.bones[2]->GetMotionLength(), 21);

    Bone idle;
    EXPECT_EQ(idle.GetMotionLength(), 0);
    EXPECT_FLOAT_EQ(idle.GetMotionFrame(), 0.0f);
}

TEST(BoneTest, StartingAndQueuingMotions)
{
    const auto still = TurningMotion(20, {0});
    const auto turned = TurningMotion(20, {0});
    auto quarter = std::make_unique<MotionData>();
    quarter->SetFrameCount(20);
    quarter->SetBoneCount(1);
    quarter->CreatePositionTrack(1);
    quarter->SetPositionKey(0, 0, Vector3(0, 0, 0));
    quarter->CreateRotationTrack(0, 1);
    quarter->SetRotationKey(0, 0, 0, AboutZ(90));

    // The switch is blended over frame + offset frames; too many for the motion means 0.3 of it.
    Bone bone;
    bone.PlayMotion(still.get(), false, 5, 2.0f);
    EXPECT_FLOAT_EQ(bone.transitionFrames, 7.0f);
    EXPECT_FLOAT_EQ(bone.transitionProgress, 2.0f);
    Bone other;
    other.PlayMotion(still.get(), false, 25, 0.0f);
    EXPECT_FLOAT_EQ(other.transitionFrames, 6.0f);

    // Queuing the current motion again changes nothing when only a different one may start.
    Bone b;
    b.trackIndex = 0;
    AnimateArgs args;
    args.rate = 1.0f;
    b.QueueMotion(still.get(), true, 0, false, 0.0f, true);
    b.Animate(args, MotionState{}, false);
    ASSERT_EQ(b.currentMotion, still.get());
    b.QueueMotion(still.get(), true, 0, false, 0.0f, true);
    EXPECT_EQ(b.nextMotion, nullptr);
    EXPECT_EQ(b.transitionActive, 0);

    // A different one starts at once and blends in over its four frames.
    b.QueueMotion(quarter.get(), false, 4, true, 0.0f, true);
    EXPECT_EQ(b.nextMotion, quarter.get());
    EXPECT_EQ(b.transitionActive, 1);
    EXPECT_FALSE(b.QueueMotion(still.get(), false, 0, false, 0.0f, false)) << "refused during the switch";
    EXPECT_EQ(b.nextMotion, quarter.get());
    args.time = 2.0f;
    b.Animate(args, MotionState{}, false);
    EXPECT_EQ(b.currentMotion, still.get());
    const Vector3 x = b.worldRotation.Rotate(Vector3(1, 0, 0));
    EXPECT_NEAR(std::atan2(x.y, x.x) * 180.0f / kPi, 45.0f, 1e-3f) << "half way into the quarter turn";
    args.time = 4.0f;
    b.Animate(args, MotionState{}, false);
    EXPECT_EQ(b.currentMotion, quarter.get());
    EXPECT_EQ(b.previousMotion, still.get());
    EXPECT_FLOAT_EQ(b.frame, 4.0f) << "the new motion starts where the blend ended";
    EXPECT_VEC_NEAR(b.worldRotation.Rotate(Vector3(1, 0, 0)), 0, 1, 0);
    (void)turned;
}

TEST(BoneTest, TheSkeletonAndLevelCachesReadBackWhatWasWritten)
{
    Chain chain(3);
    chain.bones[2]->restRotation = AboutX(30);
    std::ostringstream tree(std::ios::binary);
    chain.root->WriteTree(tree);
    std::ostringstream level(std::ios::binary);
    chain.root->WriteLevel(level, 0);

    BoneTable table(String(), nullptr, MotionData::kMaxBones);
    Bone copy;
    std::istringstream treeIn(tree.str(), std::ios::binary);
    ASSERT_TRUE(copy.ReadTree(treeIn, table));
    ASSERT_TRUE(copy.SetLevelCount(1));
    EXPECT_EQ(copy.CountBones(), 3);
    Bone* last = table.Lookup("bone2");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->parent, table.Lookup("bone1"));
    EXPECT_EQ(last->trackIndex, 2);
    EXPECT_NEAR(last->restRotation.x, AboutX(30).x, 1e-6f);
    EXPECT_EQ(table.Lookup("bone0"), &copy);

    std::istringstream levelIn(level.str(), std::ios::binary);
    ASSERT_TRUE(copy.ReadLevel(levelIn, 0, 3));
    ASSERT_EQ(last->GetLevel(0)->vertexIndices.size(), 1u);
    EXPECT_EQ(last->GetLevel(0)->vertexIndices[0], 2);
    EXPECT_VEC_NEAR(last->GetLevel(0)->localVertices[0], chain.bones[2]->GetLevel(0)->localVertices[0].x,
                    chain.bones[2]->GetLevel(0)->localVertices[0].y,
                    chain.bones[2]->GetLevel(0)->localVertices[0].z);

    // A vertex the model does not have is refused, and the lists are left empty.
    std::istringstream again(level.str(), std::ios::binary);
    EXPECT_FALSE(copy.ReadLevel(again, 0, 2));
    EXPECT_TRUE(copy.GetLevel(0)->vertexIndices.empty());
    EXPECT_TRUE(last->GetLevel(0)->vertexIndices.empty());
}
}  // namespace
