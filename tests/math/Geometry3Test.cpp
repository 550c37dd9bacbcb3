/*
 * Checks the 3D geometry functions against hand-worked values and, for oriented boxes, against a
 * plain slab test on random lines. The line tests report hits as multiples of the direction
 * vector, so a direction twice as long halves t. Their conventions differ, and the tables pin them
 * down: the sphere test refuses a sphere behind the start, while the cylinder and box tests report
 * it with negative t. Log captures look for the assertions that certain bad inputs raise.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "MathTestUtil.h"
#include "common/math/Geometry3.h"
#include "tests/support/TempDir.h"

TEST(IntersectLineSphere, RootsAndOrder)
{
    const Vector3 centre(10, 0, 0);
    // t1 is the nearest hit that is not behind the start, and t2 the other root. From x = 9 inside
    // the sphere, which spans 8 to 12, the exit at 3 comes first and the entry at -1 second;
    // starting on the surface at 12 gives 0 and -4. With both roots negative there is no hit.
    struct Case
    {
        const char* name;
        Vector3 p, d;
        float radius;
        bool hit;
        float t1, t2;
    } cases[] = {
        {"ahead", Vector3(0, 0, 0), Vector3(1, 0, 0), 2.0f, true, 8.0f, 12.0f},
        {"ahead, scaled direction", Vector3(0, 0, 0), Vector3(2, 0, 0), 2.0f, true, 4.0f, 6.0f},
        {"from inside: exit ahead, entry behind", Vector3(9, 0, 0), Vector3(1, 0, 0), 2.0f, true, 3.0f,
         -1.0f},
        {"behind the start", Vector3(20, 0, 0), Vector3(1, 0, 0), 2.0f, false, 0, 0},
        {"tangent", Vector3(0, 2, 0), Vector3(1, 0, 0), 2.0f, true, 10.0f, 10.0f},
        {"miss", Vector3(0, 2.01f, 0), Vector3(1, 0, 0), 2.0f, false, 0, 0},
        {"zero radius through the centre", Vector3(0, 0, 0), Vector3(1, 0, 0), 0.0f, true, 10.0f, 10.0f},
        {"zero direction", Vector3(10, 0, 0), Vector3(0, 0, 0), 2.0f, false, 0, 0},
        {"start on the surface going out", Vector3(12, 0, 0), Vector3(1, 0, 0), 2.0f, true, 0.0f, -4.0f},
    };
    for (const Case& c : cases)
    {
        float t1 = -99.0f, t2 = -99.0f;
        EXPECT_EQ(IntersectLineSphere(c.p, c.d, centre, c.radius, t1, t2), c.hit) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(t1, c.t1, 1e-4f) << c.name;
            EXPECT_NEAR(t2, c.t2, 1e-4f) << c.name;
        }
    }
}

TEST(IntersectLineCylinder, HorizontalPartOnly)
{
    const Vector3 centre(0, 0, 100);  // the height of the centre does not matter
    // Here t1 is the exit and t2 the entry, unlike a sphere ahead of the start: from x = -10 a
    // radius of 2 gives 12 and 8. The z part is ignored, so the climbing row gives the same
    // numbers. A vertical line inside has no entry or exit and gets the widest finite range.
    struct Case
    {
        const char* name;
        Vector3 p, d;
        bool hit;
        float t1, t2;
    } cases[] = {
        {"level", Vector3(-10, 0, 0), Vector3(1, 0, 0), true, 12.0f, 8.0f},
        {"climbing", Vector3(-10, 0, -50), Vector3(1, 0, 7), true, 12.0f, 8.0f},
        {"behind: no sign test", Vector3(10, 0, 0), Vector3(1, 0, 0), true, -8.0f, -12.0f},
        {"miss", Vector3(-10, 3, 0), Vector3(1, 0, 0), false, 0, 0},
        {"vertical inside", Vector3(1, 1, 0), Vector3(0, 0, -1), true, FLT_MAX, -FLT_MAX},
        {"vertical outside", Vector3(5, 0, 0), Vector3(0, 0, -1), false, 0, 0},
        {"zero direction inside", Vector3(0, 0, 0), Vector3(0, 0, 0), true, FLT_MAX, -FLT_MAX},
    };
    for (const Case& c : cases)
    {
        float t1 = 0, t2 = 0;
        EXPECT_EQ(IntersectLineCylinder(c.p, c.d, centre, 2.0f, t1, t2), c.hit) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(t1, c.t1, 1e-4f) << c.name;
            EXPECT_NEAR(t2, c.t2, 1e-4f) << c.name;
            // An infinite t times a d.z of 0 would be NaN; the FLT_MAX limits keep the height a
            // number.
            EXPECT_FALSE(std::isnan(c.p.z + t1 * c.d.z)) << c.name;
        }
    }
    float t = 0;
    EXPECT_TRUE(IntersectLineCircle(Vector3(-10, 0, 0), Vector3(1, 0, 0), centre, 2.0f, t));
    EXPECT_NEAR(t, 8.0f, 1e-5f);
    EXPECT_FALSE(IntersectLineCircle(Vector3(-10, 5, 0), Vector3(1, 0, 0), centre, 2.0f, t));
}

namespace
{
// The ordinary slab test on an axis-aligned box, for comparison.
bool PlainSlab(const Vector3& p, const Vector3& d, const Boundbox& box, float& tMin, float& tMax)
{
    const float start[3] = {p.x, p.y, p.z}, dir[3] = {d.x, d.y, d.z};
    const float lo[3] = {box.GetMin().x, box.GetMin().y, box.GetMin().z};
    const float hi[3] = {box.GetMax().x, box.GetMax().y, box.GetMax().z};
    // The range starts as the whole line and is narrowed axis by axis; what is left lies in all
    // three slabs at once.
    tMin = -FLT_MAX;
    tMax = FLT_MAX;
    for (int i = 0; i < 3; ++i)
    {
        // A line parallel to the slab is either within it for every t or for none, so there is
        // nothing to divide. Inside, the other axes decide.
        if (dir[i] == 0.0f)
        {
            if (start[i] < lo[i] || start[i] > hi[i])
            {
                return false;
            }
            continue;
        }
        float a = (lo[i] - start[i]) / dir[i], b = (hi[i] - start[i]) / dir[i];
        if (a > b)
        {
            std::swap(a, b);
        }
        tMin = std::max(tMin, a);
        tMax = std::min(tMax, b);
        // The slabs have no t in common. Equal limits pass, so touching an edge counts as a hit.
        if (tMin > tMax)
        {
            return false;
        }
    }
    return true;
}
}  // namespace

TEST(IntersectLineOrientedBox, IdentityPlacementIsThePlainSlabTest)
{
    const Boundbox box(Vector3(-1, -2, -3), Vector3(1, 2, 3));
    // The fixed seed repeats the sequence on each run, so a failure can be found again.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> any(-6.0f, 6.0f);
    int hits = 0;
    for (int i = 0; i < 500; ++i)
    {
        const Vector3 p(any(random), any(random), any(random));
        const Vector3 d(any(random), any(random), any(random));
        float t0 = 0, t1 = 0, e0 = 0, e1 = 0;
        const bool hit =
            IntersectLineOrientedBox(p, d, box, Vector3(0, 0, 0), Quat(), Vector3(1, 1, 1), t0, t1);
        ASSERT_EQ(hit, PlainSlab(p, d, box, e0, e1)) << p << d;
        if (hit)
        {
            ++hits;
            EXPECT_NEAR(t0, e0, 1e-4f);
            EXPECT_NEAR(t1, e1, 1e-4f);
        }
    }
    // Without this count the test could pass with the limits hardly compared at all.
    EXPECT_GT(hits, 50);
}

TEST(IntersectLineOrientedBox, PlacedBoxes)
{
    const Boundbox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Quat turn(Vector3::UnitZ, 0.7853982f);  // 45° about z
    // Three times the quaternion stands for the same turn, provided it is normalised before use;
    // its row must match the one for turn.
    const Quat unnormalised(turn.x * 3, turn.y * 3, turn.z * 3, turn.w * 3);
    // The half size is 1. Scaling x by 3 gives 10 - 3 = 7 to 13, and a 45° turn brings a corner
    // out to √2 ≈ 1.414, which the line at y = 1.45 just misses. A scale of -2 swaps the sides of
    // the slab, yet tMin must stay below tMax. A zero direction is a miss here even from inside,
    // where PlainSlab would return true.
    struct Case
    {
        const char* name;
        Vector3 p, d;
        Vector3 position;
        Quat orientation;
        Vector3 scale;
        bool hit;
        float tMin, tMax;
    } cases[] = {
        {"moved", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), Quat(), Vector3(1, 1, 1), true, 9,
         11},
        {"scaled", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), Quat(), Vector3(3, 1, 1), true, 7,
         13},
        {"turned: corner towards the line", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), turn,
         Vector3(1, 1, 1), true, 10 - std::sqrt(2.0f), 10 + std::sqrt(2.0f)},
        {"non-unit orientation", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), unnormalised,
         Vector3(1, 1, 1), true, 10 - std::sqrt(2.0f), 10 + std::sqrt(2.0f)},
        {"turned corner just missed", Vector3(0, 1.45f, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), turn,
         Vector3(1, 1, 1), false, 0, 0},
        {"behind the start is still reported", Vector3(20, 0, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), Quat(),
         Vector3(1, 1, 1), true, -11, -9},
        {"parallel outside a slab", Vector3(0, 5, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), Quat(),
         Vector3(1, 1, 1), false, 0, 0},
        {"zero direction inside", Vector3(10, 0, 0), Vector3(0, 0, 0), Vector3(10, 0, 0), Quat(),
         Vector3(1, 1, 1), false, 0, 0},
        {"mirrored by a negative scale", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(10, 0, 0), Quat(),
         Vector3(-2, 1, 1), true, 8, 12},
    };
    for (const Case& c : cases)
    {
        float tMin = 0, tMax = 0;
        EXPECT_EQ(IntersectLineOrientedBox(c.p, c.d, box, c.position, c.orientation, c.scale, tMin, tMax),
                  c.hit)
            << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(tMin, c.tMin, 1e-4f) << c.name;
            EXPECT_NEAR(tMax, c.tMax, 1e-4f) << c.name;
        }
    }
    // An empty box is never hit.
    float tMin, tMax;
    EXPECT_FALSE(IntersectLineOrientedBox(Vector3(0, 0, 0), Vector3(1, 0, 0), Boundbox(), Vector3(0, 0, 0),
                                          Quat(), Vector3(1, 1, 1), tMin, tMax));
}

TEST(Geometry3, ProjectionsAndPlanes)
{
    // The normal need not be unit length: 2z - 2 = 0 is the plane z = 1. The step is (6 - 2) / 4 =
    // 1 times the normal, taking z from 3 to 1.
    EXPECT_TRUE(Near(ProjectPointOntoPlane(Vector3(1, 2, 3), Vector3(0, 0, 2), -2.0f), Vector3(1, 2, 1)));
    float t = -7.0f;
    EXPECT_TRUE(
        Near(ClosestPointOnLine(Vector3(3, 5, 0), Vector3(1, 0, 0), Vector3(4, 0, 0), t), Vector3(3, 0, 0)));
    EXPECT_FLOAT_EQ(t, 0.5f);
    t = -7.0f;
    EXPECT_TRUE(
        Near(ClosestPointOnLine(Vector3(3, 5, 0), Vector3(1, 0, 0), Vector3(0, 0, 0), t), Vector3(1, 0, 0)));
    EXPECT_EQ(t, -7.0f);

    EXPECT_TRUE(Near(IntersectLinePlane(Vector3(0, 0, 10), Vector3(0, 0, -2), Vector3(0, 0, 1), -4.0f, t),
                     Vector3(0, 0, 4)));
    EXPECT_FLOAT_EQ(t, 3.0f);
    t = -7.0f;
    // A parallel line gives back its start point and leaves t alone, so the caller gets no
    // explicit sign of a miss; the form below returns a bool.
    EXPECT_TRUE(Near(IntersectLinePlane(Vector3(0, 0, 10), Vector3(1, 0, 0), Vector3(0, 0, 1), -4.0f, t),
                     Vector3(0, 0, 10)));
    EXPECT_EQ(t, -7.0f);

    Vector3 point;
    EXPECT_TRUE(IntersectLinePlane(Line3(Vector3(0, 0, 10), Vector3(0, 0, -1)),
                                   Plane(Vector3(0, 0, 1), -4.0f), point, t));
    EXPECT_TRUE(Near(point, Vector3(0, 0, 4)));
    EXPECT_FALSE(IntersectLinePlane(Line3(Vector3(0, 0, 10), Vector3(1, 0, 0)),
                                    Plane(Vector3(0, 0, 1), -4.0f), point, t));

    EXPECT_FLOAT_EQ(TripleProduct(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ), 1.0f);
    EXPECT_TRUE(IntersectThreePlanes(Plane(Vector3(1, 0, 0), -1), Plane(Vector3(0, 1, 0), -2),
                                     Plane(Vector3(0, 0, 1), -3), point));
    EXPECT_TRUE(Near(point, Vector3(1, 2, 3)));
    EXPECT_FALSE(IntersectThreePlanes(Plane(Vector3(1, 0, 0), -1), Plane(Vector3(1, 0, 0), -2),
                                      Plane(Vector3(0, 0, 1), -3), point));
}

TEST(Geometry3, ClosestApproachOfLines)
{
    float s = -1, t = -1;
    EXPECT_TRUE(
        ClosestApproach(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), s, t));
    EXPECT_NEAR(s, 0.0f, 1e-6f);
    EXPECT_NEAR(t, 0.0f, 1e-6f);
    // Skew lines: x axis and the line x = 2, z = 1 along y, starting at y = −4; points in segment units.
    EXPECT_TRUE(
        ClosestApproach(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(2, -4, 1), Vector3(2, 4, 1), s, t));
    // The closest points are (2, 0, 0), halfway to x = 4, and (2, 0, 1), halfway from y = -4 to 4.
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    // Parallel: false with s = t = 0.
    s = t = 5;
    EXPECT_FALSE(
        ClosestApproach(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(3, 1, 0), s, t));
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(t, 0.0f);
    // A degenerate segment counts as parallel rather than dividing by zero.
    EXPECT_FALSE(
        ClosestApproach(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 1, 0), Vector3(3, 1, 0), s, t));

    testsupport::LogCapture log;
    // The Line3 form expects unit directions. Only the first has length 2, so only line1 is named
    // in the log, and the call still succeeds.
    EXPECT_TRUE(ClosestApproach(Line3(Vector3(0, 0, 0), Vector3(2, 0, 0)),
                                Line3(Vector3(3, 1, 0), Vector3(0, 1, 0)), s, t, 0.001f));
    EXPECT_TRUE(log.Contains("Assertion Failed: line1.mVector.IsUnit() == true"));
    EXPECT_FALSE(log.Contains("line2.mVector"));
}

TEST(Geometry3, SegmentsDistanceCollinearityAndMerge)
{
    const LineSegment3 a(Vector3(0, 0, 0), Vector3(4, 0, 0));
    // The closest points are inside both segments, at (2, 0, 0) and (2, 0, 3). In the next case x
    // = 6 is clamped to 4, leaving 2; in the parallel one the starts (0, 0, 0) and (3, 1, 0) are
    // √(9 + 1) apart.
    EXPECT_NEAR(SegmentDistance(a, LineSegment3(Vector3(2, -1, 3), Vector3(2, 1, 3))), 3.0f, 1e-5f);
    // Clamped to the ends.
    EXPECT_NEAR(SegmentDistance(a, LineSegment3(Vector3(6, -1, 0), Vector3(6, 1, 0))), 2.0f, 1e-5f);
    // Parallel segments measure between their start points.
    EXPECT_NEAR(SegmentDistance(a, LineSegment3(Vector3(3, 1, 0), Vector3(5, 1, 0))), std::sqrt(10.0f),
                1e-5f);

    EXPECT_TRUE(
        SegmentsNearlyCollinear(a, LineSegment3(Vector3(0, 0, 0), Vector3(-3, 0.0001f, 0)), 0.01f, 0.01f));
    EXPECT_FALSE(SegmentsNearlyCollinear(a, LineSegment3(Vector3(0, 0, 0), Vector3(3, 1, 0)), 0.01f, 0.01f));

    LineSegment3 merged;
    // The second segment runs backwards from 6 to 3 and overlaps a from 3 to 4, so the union is 0
    // to 6. A segment inside a adds nothing, and a gap, such as 4 to 5, prevents a merge.
    EXPECT_TRUE(MergeSegments(a, LineSegment3(Vector3(6, 0, 0), Vector3(3, 0, 0)), merged));
    EXPECT_TRUE(merged == LineSegment3(Vector3(0, 0, 0), Vector3(6, 0, 0)));
    EXPECT_TRUE(MergeSegments(a, LineSegment3(Vector3(1, 0, 0), Vector3(2, 0, 0)), merged));
    EXPECT_TRUE(merged == a);
    EXPECT_FALSE(MergeSegments(a, LineSegment3(Vector3(5, 0, 0), Vector3(7, 0, 0)), merged));
    EXPECT_FALSE(MergeSegments(a, LineSegment3(Vector3(-5, 0, 0), Vector3(-1, 0, 0)), merged));
}

TEST(Geometry3, TrianglesPolygonsAndAngles)
{
    testsupport::LogCapture log;
    const Vector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    EXPECT_TRUE(PointInTriangle3(Vector3(1, 1, 0), a, b, c, Vector3(0, 0, 1)));
    EXPECT_TRUE(PointInTriangle3(Vector3(2, 2, 0), a, b, c, Vector3(0, 0, 1)));
    EXPECT_FALSE(PointInTriangle3(Vector3(3, 3, 0), a, b, c, Vector3(0, 0, 1)));
    // A wall in the x-z plane is tested in (x, z).
    EXPECT_TRUE(PointInTriangle3(Vector3(1, 5, 1), a, b, Vector3(0, 0, 4), Vector3(0, -1, 0)));
    EXPECT_EQ(log.Text(), "");
    // No component reaches 0.5, so the check on the last axis fails. A unit normal cannot get
    // here, as its largest component is at least 1/√3 ≈ 0.577. The return value is not looked at.
    PointInTriangle3(Vector3(1, 1, 0), a, b, c, Vector3(0.4f, 0.4f, 0.4f));
    EXPECT_TRUE(log.Contains("Assertion Failed: triangleNormal.z >= 0.5f || triangleNormal.z <= -0.5f"));

    const Vector3 square[4] = {Vector3(0, 0, 5), Vector3(2, 0, 5), Vector3(2, 3, 5), Vector3(0, 3, 5)};
    EXPECT_FLOAT_EQ(PolygonArea(4, square), 6.0f);
    log.Reset();
    EXPECT_EQ(PolygonArea(0, square), 0.0f);
    EXPECT_TRUE(log.Contains("Assertion Failed: numVerts >= 3"));
    EXPECT_EQ(PolygonArea(3, nullptr), 0.0f);
    EXPECT_TRUE(log.Contains("Assertion Failed: vertices"));

    EXPECT_NEAR(AngleBetween(Vector3(2, 0, 0), Vector3(0, 0, 3)), 1.5707964f, 1e-6f);
    EXPECT_NEAR(AngleBetween(Vector3(1, 1, 0), Vector3(1, 1, 0)), 0.0f, 1e-3f);
    // A dot a hair over 1 is clamped rather than giving NaN.
    EXPECT_EQ(AngleBetweenUnit(Vector3(1.0001f, 0, 0), Vector3(1, 0, 0)), 0.0f);
    EXPECT_FALSE(std::isnan(AngleBetween(Vector3(0, 0, 0), Vector3(1, 0, 0))));
}

TEST(Geometry3, ViewVolumeAndOrientedBoxes)
{
    // The unit cube as six inward planes.
    const Plane planes[6] = {Plane(Vector3(1, 0, 0), 0), Plane(Vector3(-1, 0, 0), 1),
                             Plane(Vector3(0, 1, 0), 0), Plane(Vector3(0, -1, 0), 1),
                             Plane(Vector3(0, 0, 1), 0), Plane(Vector3(0, 0, -1), 1)};
    auto corners = [](const Vector3& lo, const Vector3& hi, Vector3 out[8])
    {
        for (int i = 0; i < 8; ++i)
        {
            // The bits of i choose low or high for x, y and z: i = 5 gives hi.x, lo.y, hi.z.
            out[i] = Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        }
    };
    Vector3 box[8];
    corners(Vector3(0.5f, 0.5f, 0.5f), Vector3(3, 3, 3), box);
    EXPECT_TRUE(BoxInViewVolume(box, planes));
    corners(Vector3(2, 0, 0), Vector3(3, 1, 1), box);
    EXPECT_FALSE(BoxInViewVolume(box, planes));
    // The centre is 0.5 beyond the plane x = 1, so a radius of 0.6 reaches back in and 0.4 does
    // not.
    EXPECT_TRUE(SphereInViewVolume(Vector3(1.5f, 0.5f, 0.5f), 0.6f, planes));
    EXPECT_FALSE(SphereInViewVolume(Vector3(1.5f, 0.5f, 0.5f), 0.4f, planes));

    const Boundbox unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Quat turn(Vector3::UnitZ, 0.7853982f);
    EXPECT_TRUE(OrientedBoxesOverlap(unit, Vector3(0, 0, 0), Quat(), unit, Vector3(1.9f, 0, 0), Quat()));
    EXPECT_FALSE(OrientedBoxesOverlap(unit, Vector3(0, 0, 0), Quat(), unit, Vector3(2.1f, 0, 0), Quat()));
    // Turned by 45° the second box reaches √2 towards the first.
    EXPECT_TRUE(OrientedBoxesOverlap(unit, Vector3(0, 0, 0), Quat(), unit, Vector3(2.3f, 0, 0), turn));
    // The limit is 1 + √2 ≈ 2.414, which lies between 2.3 and 2.5.
    EXPECT_FALSE(OrientedBoxesOverlap(unit, Vector3(0, 0, 0), Quat(), unit, Vector3(2.5f, 0, 0), turn));
}

TEST(Geometry3, TriangleAgainstTriangle)
{
    const Vector3 flat[3] = {Vector3(-2, -2, 0), Vector3(4, -2, 0), Vector3(-2, 4, 0)};
    // upright stands in the plane y = 0 and crosses z = 0 between x = 0 and its sloping side. That
    // side goes from x = 1 at z = -1 to x = 0 at z = 3, so a quarter of the way up x is 0.75.
    const Vector3 upright[3] = {Vector3(0, 0, -1), Vector3(1, 0, -1), Vector3(0, 0, 3)};
    LineSegment3 shared;
    ASSERT_TRUE(IntersectTriangles(flat, upright, shared));
    EXPECT_NEAR(shared.mStart.z, 0.0f, 1e-4f);
    EXPECT_NEAR(shared.mEnd.z, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(shared.mEnd.x - shared.mStart.x), 0.75f, 1e-3f);

    const Vector3 above[3] = {Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1)};
    EXPECT_FALSE(IntersectTriangles(flat, above, shared));  // parallel planes
    const Vector3 degenerate[3] = {Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)};
    EXPECT_FALSE(IntersectTriangles(flat, degenerate, shared));
    // This triangle does cross z = 0, but at y = 10, while flat ends at y = 4.
    const Vector3 faraway[3] = {Vector3(10, 10, -1), Vector3(11, 10, -1), Vector3(10, 10, 3)};
    EXPECT_FALSE(IntersectTriangles(flat, faraway, shared));
}
