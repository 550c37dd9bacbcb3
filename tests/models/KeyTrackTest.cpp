/*
 * Checks keyframe tracks and the motion files that store them. A track is created for a number of
 * frames and keys, its keys are set at frames, and Evaluate then blends between them at fractional
 * frames or returns false where it has no value. MotionData combines a position track with
 * rotation tracks for its bones. Its reading and writing are compared with bytes from the tools'
 * writer, and a refused file has to leave the object as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "models/MotionData.h"
#include "tests/models/AnimationFixture.h"

using namespace animtest;

namespace
{
// The angle about z that a rotation gives the x axis, in degrees.
float TurnDegrees(const Quat& q)
{
    // Turns the x axis and measures its direction in the xy plane. The result lies between -180
    // and 180 degrees, which covers the turns used here.
    const Vector3 x = q.Rotate(Vector3(1, 0, 0));
    return std::atan2(x.y, x.x) * 180.0f / kPi;
}

TEST(KeyTrackTest, PositionsInterpolateBetweenKeysAndHoldAfterTheLast)
{
    PositionTrack track;
    ASSERT_TRUE(track.Create(11, 2));
    ASSERT_TRUE(track.SetKey(Vector3(0, 0, 0), 0, 0));
    ASSERT_TRUE(track.SetKey(Vector3(10, 20, -4), 1, 10));
    struct Case
    {
        float frame;
        bool ok;
        Vector3 value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The track has frames 0 to 10, and times below 11 are valid, with the last key's value held
    // after frame 10. At 2.5 a quarter of the way gives (2.5, 5, -1). NaN fails every ordered
    // comparison, so the range check has to refuse it explicitly or by its form, and 1e30 must be
    // refused before it is converted to an integer.
    const Case cases[] = {
        {0.0f, true, {0, 0, 0}},     {5.0f, true, {5, 10, -2}},   {2.5f, true, {2.5f, 5, -1}},
        {10.0f, true, {10, 20, -4}}, {10.5f, true, {10, 20, -4}}, {10.999f, true, {10, 20, -4}},
        {11.0f, false, {}},          {-0.001f, false, {}},        {nan, false, {}},
        {1e30f, false, {}},
    };
    for (const Case& c : cases)
    {
        Vector3 out(-7, -7, -7);
        EXPECT_EQ(track.Evaluate(c.frame, out), c.ok) << c.frame;
        if (c.ok)
            EXPECT_VEC_NEAR(out, c.value.x, c.value.y, c.value.z);
    }
}

TEST(KeyTrackTest, RotationsBlendAlongTheShorterWay)
{
    RotationTrack track;
    ASSERT_TRUE(track.Create(11, 2));
    ASSERT_TRUE(track.SetKey(Quat(), 0, 0));
    ASSERT_TRUE(track.SetKey(AboutZ(90), 1, 10));
    // Pairs of frame and angle in degrees. A quarter of the way, the normalized linear blend gives
    // about 21.6 degrees instead of 22.5, hence the wider tolerance there.
    const float expected[][2] = {{0, 0}, {5, 45}, {2.5f, 22.5f}, {10, 90}, {10.5f, 90}};
    for (const auto& e : expected)
    {
        Quat q;
        ASSERT_TRUE(track.Evaluate(e[0], q)) << e[0];
        // Linear blending of quaternions is not uniform in angle; at the ends and the middle it is exact.
        if (e[0] == 2.5f)
            EXPECT_NEAR(TurnDegrees(q), 22.5f, 1.5f);
        else
            EXPECT_NEAR(TurnDegrees(q), e[1], 1e-3f) << e[0];
    }

    // The same end rotation written as its negative still turns the short way.
    Quat negated = AboutZ(90);
    // A quaternion and its negative are the same rotation, but their blends differ. Blending the
    // identity half-way with the negated key as it stands would give -135 degrees, so one of the
    // two has to change sign first.
    negated.Negate();
    ASSERT_TRUE(track.SetKey(negated, 1, 10));
    Quat half;
    ASSERT_TRUE(track.Evaluate(5, half));
    EXPECT_NEAR(TurnDegrees(half), 45.0f, 1e-3f);
}

TEST(KeyTrackTest, KeysSetOutOfOrderOrOnOneFrameGiveFiniteHeldValues)
{
    // A key set at frame 4 after one at frame 8 takes over frames 4 to the end.
    PositionTrack track;
    ASSERT_TRUE(track.Create(12, 2));
    ASSERT_TRUE(track.SetKey(Vector3(8, 8, 8), 0, 8));
    ASSERT_TRUE(track.SetKey(Vector3(4, 4, 4), 1, 4));
    for (int f = 4; f < 12; ++f)
    {
        EXPECT_EQ(track.GetKeyIndex(f), 1) << f;
        Vector3 out;
        ASSERT_TRUE(track.Evaluate(static_cast<float>(f) + 0.5f, out));
        EXPECT_VEC_NEAR(out, 4, 4, 4);
    }
    // Before it the first key's span runs backwards; the value stays between the two keys.
    Vector3 early;
    // Only the range is checked here, so how the value runs backwards between 8 and 4 is left
    // open.
    ASSERT_TRUE(track.Evaluate(1.0f, early));
    EXPECT_GE(early.x, 4.0f);
    EXPECT_LE(early.x, 8.0f);

    // Two keys on one frame: no division by a zero span.
    ASSERT_TRUE(track.Create(6, 2));
    ASSERT_TRUE(track.SetKey(Vector3(1, 2, 3), 0, 3));
    ASSERT_TRUE(track.SetKey(Vector3(9, 9, 9), 1, 3));
    Vector3 out;
    // Frame 1.5 lies ahead of both keys, so key 0 applies. Its span to key 1 is 3 - 3 = 0 frames,
    // and its own value has to come back.
    ASSERT_TRUE(track.Evaluate(1.5f, out));
    EXPECT_VEC_NEAR(out, 1, 2, 3);

    // Ahead of the first key the first key holds.
    ASSERT_TRUE(track.Create(8, 2));
    ASSERT_TRUE(track.SetKey(Vector3(2, 0, 0), 0, 2));
    ASSERT_TRUE(track.SetKey(Vector3(6, 0, 0), 1, 6));
    ASSERT_TRUE(track.Evaluate(0.0f, out));
    EXPECT_VEC_NEAR(out, 2, 0, 0);
    // Frame 4 is half-way between the keys at 2 and 6, so x is half-way between their values 2 and
    // 6.
    ASSERT_TRUE(track.Evaluate(4.0f, out));
    EXPECT_VEC_NEAR(out, 4, 0, 0);
}

TEST(KeyTrackTest, KeysAndCountsOutsideTheTrackAreRefused)
{
    PositionTrack track;
    EXPECT_FALSE(track.Create(-1, 1));
    EXPECT_FALSE(track.Create(10, PositionTrack::kMaxKeys + 1));
    ASSERT_TRUE(track.Create(10, 2));
    // With ten frames and two keys, the last valid key is 1 and the last valid frame is 9.
    EXPECT_FALSE(track.SetKey(Vector3(1, 1, 1), 2, 0)) << "no key 2";
    EXPECT_FALSE(track.SetKey(Vector3(1, 1, 1), -1, 0));
    EXPECT_FALSE(track.SetKey(Vector3(1, 1, 1), 0, 10)) << "frame 10 of 10";
    EXPECT_FALSE(track.SetKey(Vector3(1, 1, 1), 0, -1));

    // A track without keys has nothing to give.
    ASSERT_TRUE(track.Create(10, 0));
    Vector3 out;
    EXPECT_FALSE(track.Evaluate(3.0f, out));

    MotionData motion;
    // The frame count comes first because the number of keys is checked against it: 11 keys are
    // too many for 10 frames, while 10 are accepted below.
    motion.SetFrameCount(10);
    EXPECT_FALSE(motion.SetBoneCount(MotionData::kMaxBones + 1));
    ASSERT_TRUE(motion.SetBoneCount(2));
    EXPECT_FALSE(motion.CreatePositionTrack(11)) << "more keys than frames";
    EXPECT_FALSE(motion.CreateRotationTrack(2, 1)) << "no bone 2";
    EXPECT_TRUE(motion.CreateRotationTrack(1, 10));
    Quat q;
    // Bones 5 and -1 lie outside the two that exist, so both calls have to fail before a track is
    // looked up.
    EXPECT_FALSE(motion.GetRotation(5, q, 1.0f));
    EXPECT_FALSE(motion.SetRotationKey(-1, 0, 0, Quat()));
}

// A motion of 11 frames over two bones from the tools' writer.
tools::DamMotion WrittenMotion()
{
    tools::DamMotion m;
    m.boneCount = 2;
    m.frameCount = 11;
    m.root = tools::PositionTrackOf(11, {{0, {0, 0, 0}}, {10, {0, 0, 5}}});
    // The sine and cosine of 45 degrees. Quaternions are stored as x, y, z, w, so (0, 0, h, h) is
    // a turn of 90 degrees about z.
    const float h = std::sqrt(0.5f);
    m.rotations.push_back(tools::RotationTrackOf(11, {{0, {0, 0, 0, 1}}}));
    m.rotations.push_back(tools::RotationTrackOf(11, {{0, {0, 0, 0, 1}}, {10, {0, 0, h, h}}}));
    m.name = "walk";
    m.carried = {{{1, 2, 3}, {4, 5, 6}}};
    return m;
}

TEST(MotionFileTest, TheWritersMotionReadsBackAndWritesTheSameBytes)
{
    const std::string bytes = tools::DamBytes(WrittenMotion());
    std::istringstream in(bytes, std::ios::binary);
    MotionData motion;
    ASSERT_TRUE(motion.Read(in));
    EXPECT_EQ(motion.GetBoneCount(), 2);
    EXPECT_EQ(motion.GetFrameCount(), 11);
    EXPECT_EQ(motion.mName, "walk");
    Vector3 p;
    // Half-way from z = 0 at frame 0 to z = 5 at frame 10.
    ASSERT_TRUE(motion.GetPosition(p, 5.0f));
    EXPECT_VEC_NEAR(p, 0, 0, 2.5f);
    Quat q;
    ASSERT_TRUE(motion.GetRotation(1, q, 10.0f));
    EXPECT_NEAR(TurnDegrees(q), 90.0f, 1e-3f);
    EXPECT_VEC_NEAR(motion.mCarried[1], 4, 5, 6);

    std::ostringstream out(std::ios::binary);
    // Equal bytes ask for more than equal values: the order of the fields and the carried vectors
    // must survive as well.
    motion.Write(out);
    EXPECT_EQ(out.str(), bytes);
}

TEST(MotionFileTest, DamagedOrHostileMotionFilesAreRefusedWhole)
{
    const std::string good = tools::DamBytes(WrittenMotion());
    // Every cut of the file is refused.
    for (size_t length = 0; length < good.size(); ++length)
    {
        std::istringstream in(good.substr(0, length), std::ios::binary);
        MotionData motion;
        EXPECT_FALSE(motion.Read(in)) << "cut at " << length;
    }

    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*damage)(tools::DamMotion&);
    };
    const Case cases[] = {
        {"bones beyond a bone table", [](tools::DamMotion& m) { m.boneCount = 300; }},
        {"more bones than tracks", [](tools::DamMotion& m) { m.boneCount = 3; }},
        {"a frame count beyond the file", [](tools::DamMotion& m) { m.root.frameCount = 1 << 30; }},
        {"a negative frame count", [](tools::DamMotion& m) { m.frameCount = -4; }},
        {"a frame naming a missing key", [](tools::DamMotion& m) { m.rotations[1].keyIndex[3] = 7; }},
        {"a track shorter than the motion",
         [](tools::DamMotion& m) {
             // Five frames against the motion's eleven: frames 5 to 10 would have no entry in this
             // track.
             m.rotations[0] = tools::RotationTrackOf(5, {{0, {0, 0, 0, 1}}});
         }},
        {"a key that is not a number", [](tools::DamMotion& m)
         { m.rotations[1].keys[1].value[2] = std::numeric_limits<float>::quiet_NaN(); }},
        {"an infinite position", [](tools::DamMotion& m) { m.root.keys[0].value[0] = INFINITY; }},
    };
    for (const Case& c : cases)
    {
        // Every case damages a fresh copy of a motion that is known to load, so the refusal comes
        // from that one change.
        tools::DamMotion written = WrittenMotion();
        c.damage(written);
        std::istringstream in(tools::DamBytes(written), std::ios::binary);
        MotionData motion;
        // Set before the read, so that a name taken from the file ahead of the failing check would
        // be noticed.
        motion.mName = "untouched";
        EXPECT_FALSE(motion.Read(in)) << c.what;
        EXPECT_EQ(motion.mName, "untouched") << c.what;
        EXPECT_EQ(motion.GetBoneCount(), 0) << c.what;
    }
}
}  // namespace
