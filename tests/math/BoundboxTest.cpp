/*
 * Feeds hand-worked cases to the box, line, plane and segment types and compares the results. The
 * binary forms are written to a string stream, compared byte for byte with expected little-endian
 * floats and read back from the same bytes. Where a check is expected to fail, a LogCapture is set
 * up before the call and then searched for the assertion text, so these tests need a failed
 * assertion to log and carry on.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <vector>

#include "MathTestUtil.h"
#include "common/math/Boundbox.h"
#include "common/math/Line3.h"
#include "tests/support/TempDir.h"

namespace
{
// Records every point that goes in through the point form.
class RecordingBox : public Boundbox
{
public:
    // The point is noted before the base call, which is qualified because a plain Extend(p) would
    // come back to this override and never end.
    void Extend(const Vector3& p) override
    {
        mSeen.push_back(p);
        Boundbox::Extend(p);
    }
    using Boundbox::Extend;
    std::vector<Vector3> mSeen;
};
}  // namespace

TEST(Boundbox, EmptyBoxTakesItsFirstPoint)
{
    Boundbox box;
    EXPECT_TRUE(box.IsEmpty());
    // An empty box holds its corners the wrong way round, min above max, so that a first point
    // becomes both corners at once.
    EXPECT_EQ(box.GetMin().x, FLT_MAX);
    EXPECT_EQ(box.GetMax().z, -FLT_MAX);
    box.Extend(Vector3(1, -2, 3));
    EXPECT_TRUE(Near(box.GetMin(), Vector3(1, -2, 3)));
    EXPECT_TRUE(Near(box.GetMax(), Vector3(1, -2, 3)));
    box.Extend(Vector3(-1, 5, 3));
    EXPECT_TRUE(Near(box.GetMin(), Vector3(-1, -2, 3)));
    EXPECT_TRUE(Near(box.GetMax(), Vector3(1, 5, 3)));
    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
}

TEST(Boundbox, ExtendByBoxGoesThroughThePointForm)
{
    RecordingBox box;
    // The override hides the base overloads, so this call compiles only through the using
    // declaration. The base must pass min and then max to the virtual point form.
    box.Extend(Boundbox(Vector3(0, 0, 0), Vector3(1, 2, 3)));
    ASSERT_EQ(box.mSeen.size(), 2u);
    EXPECT_TRUE(Near(box.mSeen[0], Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(box.mSeen[1], Vector3(1, 2, 3)));
    EXPECT_TRUE(Near(box.GetMax(), Vector3(1, 2, 3)));
}

TEST(Boundbox, SetInflateRecenterScale)
{
    // The corners come unsorted: x is 4 then 2 and z is 8 then 2, so each axis has to be ordered
    // by itself.
    Boundbox box(Vector3(4, 2, 8), Vector3(2, 6, 2));
    EXPECT_TRUE(Near(box.GetMin(), Vector3(2, 2, 2)));
    EXPECT_TRUE(Near(box.GetMax(), Vector3(4, 6, 8)));
    box.Recenter();
    EXPECT_TRUE(Near(box.GetMin(), Vector3(-1, -2, -3)));
    EXPECT_TRUE(Near(box.GetMax(), Vector3(1, 2, 3)));
    // The amount is added on both sides, so x grows from a size of 2 to 4 and y from 4 to 6.
    box.Inflate(Vector3(1, 1, 0));
    EXPECT_TRUE(Near(box.GetSize(), Vector3(4, 6, 6)));
    // Scaling multiplies the corners without sorting them again: y runs from -3 to 3 and times -1
    // becomes min 3, max -3.
    box.Scale(Vector3(2, -1, 1));
    EXPECT_TRUE(Near(box.GetMin(), Vector3(-4, 3, -3)));
    EXPECT_TRUE(Near(box.GetMax(), Vector3(4, -3, 3)));
    Boundbox copy;
    copy = box;
    EXPECT_TRUE(copy == box);
    Boundbox& same = copy;
    copy = same;
    EXPECT_TRUE(copy == box);
    Vector3 min, max;
    copy.GetMinMax(min, max);
    EXPECT_TRUE(Near(min, Vector3(-4, 3, -3)));
    // Equality allows a small difference: 0.00005 passes and 0.001 does not.
    EXPECT_TRUE(Boundbox(Vector3(0, 0, 0), Vector3(1, 1, 1)) ==
                Boundbox(Vector3(0.00005f, 0, 0), Vector3(1, 1, 1)));
    EXPECT_TRUE(Boundbox(Vector3(0, 0, 0), Vector3(1, 1, 1)) !=
                Boundbox(Vector3(0.001f, 0, 0), Vector3(1, 1, 1)));
}

TEST(Boundbox, IntersectionAndContainment)
{
    const Boundbox a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // The third box is a thin rod right through a. Its corners are outside a, so looking for
    // contained corners would not find it.
    struct Case
    {
        Boundbox other;
        bool intersects;
    } cases[] = {
        {Boundbox(Vector3(1, 0, 0), Vector3(2, 1, 1)), true},  // shares a face
        {Boundbox(Vector3(1, 1, 1), Vector3(2, 2, 2)), true},  // shares a corner
        {Boundbox(Vector3(0.5f, 0.5f, -5), Vector3(0.6f, 0.6f, 5)), true},
        {Boundbox(Vector3(1.001f, 0, 0), Vector3(2, 1, 1)), false},
        {Boundbox(Vector3(0, 0, 2), Vector3(1, 1, 3)), false},
        {Boundbox(), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(a.Intersects(c.other), c.intersects) << c.other;
        EXPECT_EQ(c.other.Intersects(a), c.intersects) << c.other;
    }
    EXPECT_TRUE(a.Contains(Vector3(1, 0.5f, 0)));
    EXPECT_FALSE(a.Contains(Vector3(1, 0.5f, -0.01f)));
    // ContainsXZ ignores y.
    EXPECT_TRUE(a.ContainsXZ(Vector3(0.5f, 100, 0.5f)));
    EXPECT_FALSE(a.ContainsXZ(Vector3(0.5f, 0.5f, 2)));
}

TEST(Boundbox, SphereCapsuleAndRotatedBounds)
{
    const Boundbox box(Vector3(0, 0, 0), Vector3(2, 4, 4));
    Vector3 centre;
    float radius;
    box.GetBoundingSphere(centre, radius);
    EXPECT_TRUE(Near(centre, Vector3(1, 2, 2)));
    EXPECT_FLOAT_EQ(radius, 3.0f);

    // The capsule lies along the longest axis. Its radius is half the larger of the other two
    // sizes, and the end points are drawn in by that radius: sizes 10, 2, 4 give radius 4 / 2 = 2
    // and x from 0 + 2 to 10 - 2.
    struct Case
    {
        Boundbox box;
        Vector3 pt0, pt1;
        float radius;
    } cases[] = {
        {Boundbox(Vector3(0, 0, 0), Vector3(10, 2, 4)), Vector3(2, 1, 2), Vector3(8, 1, 2), 2.0f},
        {Boundbox(Vector3(0, 0, 0), Vector3(2, 10, 2)), Vector3(1, 1, 1), Vector3(1, 9, 1), 1.0f},
        {Boundbox(Vector3(0, 0, 0), Vector3(2, 2, 10)), Vector3(1, 1, 1), Vector3(1, 1, 9), 1.0f},
        // Ties go to x; a cube becomes a sphere.
        {Boundbox(Vector3(0, 0, 0), Vector3(2, 2, 2)), Vector3(1, 1, 1), Vector3(1, 1, 1), 1.0f},
    };
    for (const Case& c : cases)
    {
        Vector3 pt0, pt1;
        float r = -1.0f;
        c.box.GetCapsule(pt0, pt1, r);
        EXPECT_TRUE(Near(pt0, c.pt0)) << c.box;
        EXPECT_TRUE(Near(pt1, c.pt1)) << c.box;
        EXPECT_FLOAT_EQ(r, c.radius) << c.box;
    }

    testsupport::LogCapture log;
    Boundbox broken;
    // A NaN size compares false with the others, so no longest axis can be settled. The radius
    // must still be written, as 0 rather than the preset -1.
    broken.Set(Vector3(NAN, 0, 0), Vector3(NAN, 1, 1));
    Vector3 pt0, pt1;
    float r = -1.0f;
    broken.GetCapsule(pt0, pt1, r);
    EXPECT_EQ(r, 0.0f);
    EXPECT_TRUE(log.Contains("Assertion Failed: false"));

    Boundbox turned;
    // A quarter turn about z takes (x, y) to (-y, x), so 0..2 by 0..1 becomes -1..0 by 0..2.
    Boundbox(Vector3(0, 0, 0), Vector3(2, 1, 1)).GetRotatedBounds(Quat(Vector3::UnitZ, 1.5707964f), turned);
    EXPECT_TRUE(Near(turned.GetMin(), Vector3(-1, 0, 0), 1e-5f));
    EXPECT_TRUE(Near(turned.GetMax(), Vector3(0, 2, 1), 1e-5f));
}

TEST(Boundbox, BinaryAndTextForms)
{
    const Boundbox box(Vector3(-1, -2, -3), Vector3(1, 2, 3.5f));
    std::ostringstream out;
    WriteBoundbox(out, box);
    EXPECT_EQ(out.str(), LittleEndianFloats({-1, -2, -3, 1, 2, 3.5f}));
    std::istringstream in(out.str());
    Boundbox back;
    ASSERT_TRUE(ReadBoundbox(in, back));
    EXPECT_TRUE(back == box);

    // Stored as read, even inside out.
    std::istringstream inverted(LittleEndianFloats({1, 1, 1, 0, 0, 0}));
    ASSERT_TRUE(ReadBoundbox(inverted, back));
    EXPECT_TRUE(Near(back.GetMin(), Vector3(1, 1, 1)));

    testsupport::LogCapture log;
    // Only four of the six floats are present. The target must keep its old corners instead of
    // taking the values that were read.
    std::istringstream shortStream(LittleEndianFloats({1, 1, 1, 0}));
    Boundbox untouched(Vector3(5, 5, 5));
    EXPECT_FALSE(ReadBoundbox(shortStream, untouched));
    EXPECT_TRUE(Near(untouched.GetMin(), Vector3(5, 5, 5)));

    EXPECT_EQ(TextOf(box), "Min: <-1, -2, -3>  Max: <1, 2, 3.5>\n");
    EXPECT_EQ(TextOf(Boundbox()),
              "Min: <3.40282e+38, 3.40282e+38, 3.40282e+38>  Max: <-3.40282e+38, "
              "-3.40282e+38, -3.40282e+38>\n");
}

TEST(Line3, DistanceChecksUnitDirection)
{
    testsupport::LogCapture log;
    const Line3 line(Vector3(0, 0, 0), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(line.DistanceTo(Vector3(5, 3, 4)), 5.0f);
    EXPECT_EQ(log.Text(), "");
    // The check only logs and the calculation goes on: the true distance 1 comes out times the
    // direction's length 2.
    const Line3 longLine(Vector3(0, 0, 0), Vector3(2, 0, 0));
    EXPECT_FLOAT_EQ(longLine.DistanceTo(Vector3(0, 1, 0)), 2.0f);
    EXPECT_TRUE(log.Contains("Assertion Failed: mVector.IsUnit() == true"));
}

TEST(Plane, FromPointsProjectionAndForms)
{
    Plane plane;
    // The points run anticlockwise seen from +z, which sets the normal's sign. mD is minus the
    // normal dotted with a point, here -2, so a height of 7 gives 7 - 2 = 5.
    ASSERT_TRUE(plane.SetFromPoints(Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2)));
    EXPECT_TRUE(Near(plane.mNormal, Vector3(0, 0, 1)));
    EXPECT_FLOAT_EQ(plane.mD, -2.0f);
    EXPECT_FLOAT_EQ(plane.SignedDistance(Vector3(5, 5, 7)), 5.0f);
    EXPECT_TRUE(Near(plane.ProjectPoint(Vector3(5, 5, 7)), Vector3(5, 5, 2)));
    EXPECT_TRUE(Near(plane.ProjectVector(Vector3(1, 2, 3)), Vector3(1, 2, 0)));

    // Points on one line, or three equal points, span no plane; the call returns false and leaves
    // the old plane alone.
    Plane untouched(Vector3(1, 0, 0), 9.0f);
    EXPECT_FALSE(untouched.SetFromPoints(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)));
    EXPECT_FALSE(untouched.SetFromPoints(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1)));
    EXPECT_EQ(untouched.mD, 9.0f);

    std::ostringstream out;
    WritePlane(out, plane);
    EXPECT_EQ(out.str(), LittleEndianFloats({0, 0, 1, -2}));
    std::istringstream in(out.str());
    Plane back;
    ASSERT_TRUE(ReadPlane(in, back));
    EXPECT_EQ(back.mD, -2.0f);
    EXPECT_EQ(TextOf(plane), "<<0, 0, 1>, -2>");
    // Reading text brings the normal to unit length but takes the distance as written: 5 becomes 1
    // while -2 stays.
    std::istringstream text("<<0, 0, 5>, -2>");
    text >> back;
    EXPECT_TRUE(Near(back.mNormal, Vector3(0, 0, 1)));
    EXPECT_EQ(back.mD, -2.0f);
}

TEST(LineSegment3, ClosestPointEqualityAndForms)
{
    const LineSegment3 segment(Vector3(0, 0, 0), Vector3(4, 0, 0));
    struct Case
    {
        Vector3 p, closest;
    } cases[] = {
        {Vector3(2, 3, 0), Vector3(2, 0, 0)},
        {Vector3(-1, 1, 0), Vector3(0, 0, 0)},
        {Vector3(9, -1, 0), Vector3(4, 0, 0)},
        {Vector3(4, 5, 5), Vector3(4, 0, 0)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Near(segment.ClosestPoint(c.p), c.closest)) << c.p;
    }
    EXPECT_FLOAT_EQ(segment.DistanceTo(Vector3(2, 3, 4)), 5.0f);
    // A point segment has one closest point.
    EXPECT_TRUE(Near(LineSegment3(Vector3(1, 1, 1), Vector3(1, 1, 1)).ClosestPoint(Vector3(5, 5, 5)),
                     Vector3(1, 1, 1)));

    // Equality ignores direction, so swapped ends match; sharing a single end is not enough.
    EXPECT_TRUE(segment == LineSegment3(Vector3(4, 0, 0), Vector3(0, 0, 0.00005f)));
    EXPECT_TRUE(segment != LineSegment3(Vector3(4, 0, 0), Vector3(1, 0, 0)));

    std::ostringstream out;
    WriteLineSegment3(out, segment);
    EXPECT_EQ(out.str(), LittleEndianFloats({0, 0, 0, 4, 0, 0}));
    std::istringstream in(out.str());
    LineSegment3 back;
    ASSERT_TRUE(ReadLineSegment3(in, back));
    EXPECT_TRUE(back == segment);
    EXPECT_EQ(TextOf(segment), "[<0, 0, 0>, <4, 0, 0>]");
    std::istringstream text("[<1, 2, 3>, <4, 5, 6>]");
    text >> back;
    EXPECT_TRUE(Near(back.mEnd, Vector3(4, 5, 6)));
}
