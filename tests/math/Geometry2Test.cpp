/*
 * Runs the 2D geometry functions over tables of small cases whose answers can be worked by hand.
 * Some outputs are preset to -9, so that a value left alone can be told from one written. The two
 * segment tests treat touching differently: SegmentsIntersect2 counts it, while IntersectSegments2
 * returns 0 and still gives the meeting point. Log captures, where used, check that good input
 * raises no assertion or that degenerate input does.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"
#include "common/math/Geometry2.h"
#include "tests/support/TempDir.h"

TEST(SegmentsIntersect2, TouchingCountsAndCollinearOverlapIsTwo)
{
    // The result is 0 for apart, 1 for a crossing or touch, and 2 when the segments lie on one
    // line and share at least a point. In the parallel row the bounding boxes overlap, yet y = x
    // and y = x - 1 never meet. In the last row the lines meet at (1, 1), but b starts only at x =
    // 2.
    struct Case
    {
        const char* name;
        Vector2 a0, a1, b0, b1;
        int expected;
    } cases[] = {
        {"cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},
        {"meet at an end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, 1},
        {"end on the other's middle", {0, 0}, {2, 0}, {1, 0}, {1, 5}, 1},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 2},
        {"collinear, one inside the other", {0, 0}, {4, 4}, {1, 1}, {2, 2}, 2},
        {"collinear, sharing an end only", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 2},
        {"a point lying on the other", {1, 0}, {1, 0}, {0, 0}, {2, 0}, 2},
        {"collinear and apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0},
        {"parallel with overlapping ranges", {0, 0}, {2, 2}, {1, 0}, {3, 2}, 0},
        {"near miss", {0, 0}, {1, 0}, {0.5f, 0.1f}, {0.5f, 1}, 0},
        {"ranges overlap, lines meet outside", {0, 0}, {2, 2}, {2, 0}, {3, -1}, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SegmentsIntersect2(c.a0, c.a1, c.b0, c.b1), c.expected) << c.name;
        EXPECT_EQ(SegmentsIntersect2(c.b0, c.b1, c.a0, c.a1), c.expected) << c.name << " (swapped)";
        EXPECT_EQ(SegmentsIntersect2(c.a1, c.a0, c.b1, c.b0), c.expected) << c.name << " (reversed)";
    }
}

TEST(IntersectSegments2, CountsOnlyStrictCrossings)
{
    // t is measured along a and may lie outside 0..1. Point and t are written even when the
    // segments miss each other, so only the return value tells a crossing: with a from x = 0 to 1
    // and b at x = 3, t is 3 and the result 0.
    struct Case
    {
        const char* name;
        Vector2 a0, a1, b0, b1;
        int expected;
        Vector2 point;
        float t;
    } cases[] = {
        {"cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}, 0.5f},
        {"meet at an end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, 0, {1, 1}, 1.0f},
        {"start of a on b", {1, 0}, {1, 3}, {0, 0}, {2, 0}, 0, {1, 0}, 0.0f},
        {"end of b on a", {0, 0}, {2, 0}, {1, 0}, {1, 5}, 0, {1, 0}, 0.5f},
        {"crossing beyond a1", {0, 0}, {1, 0}, {3, -1}, {3, 1}, 0, {3, 0}, 3.0f},
        {"crossing beyond b", {0, 0}, {4, 0}, {1, 1}, {1, 3}, 0, {1, 0}, 0.25f},
    };
    for (const Case& c : cases)
    {
        Vector2 point(-9, -9);
        float t = -9;
        EXPECT_EQ(IntersectSegments2(c.a0, c.a1, c.b0, c.b1, point, t), c.expected) << c.name;
        EXPECT_TRUE(Near(point, c.point)) << c.name;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
    }

    // Parallel, collinear and nearly parallel: 2, outputs untouched.
    const Vector2 parallel[][4] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                   {{0, 0}, {2, 0}, {1, 0}, {3, 0}},
                                   {{0, 0}, {1, 0}, {0, 1}, {1, 1.00005f}}};
    // The last set rises by only 0.00005 over a length of 1, so the cross product of the
    // directions is tiny but not zero, and it still counts as parallel.
    for (const auto& s : parallel)
    {
        Vector2 point(-9, -9);
        float t = -9;
        EXPECT_EQ(IntersectSegments2(s[0], s[1], s[2], s[3], point, t), 2);
        EXPECT_EQ(point.x, -9.0f);
        EXPECT_EQ(t, -9.0f);
    }
}

TEST(DistanceSquaredPointSegment2, EndsAndMiddle)
{
    const Vector2 a(0, 0), b(4, 0);
    struct Case
    {
        Vector2 p;
        float expected;
    } cases[] = {
        {{0, 3}, 9.0f},   // abreast of a: the end distance
        {{-1, 1}, 2.0f},  // before a
        {{4, 2}, 4.0f},   // abreast of b
        {{6, 1}, 5.0f},   // beyond b
        {{2, -3}, 9.0f},  // beside the middle
        {{2, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(DistanceSquaredPointSegment2(c.p, a, b), c.expected) << c.p;
    }
    EXPECT_FLOAT_EQ(DistanceSquaredPointSegment2(Vector2(4, 5), Vector2(1, 1), Vector2(1, 1)), 25.0f);
}

TEST(ClosestPointOnSegment2, ClampedProjection)
{
    const Vector2 a(0, 0), b(4, 0);
    // t is the clamped value: p.x = 3.9 projects to 3.9 / 4 = 0.975, which the inner range cuts to
    // 0.75, giving x = 3. The last row is the exception, as its t of 0 does not lead back to the
    // point at x = 0.25 * 4 = 1.
    struct Case
    {
        const char* name;
        Vector2 p;
        float tMin, tMax;
        Vector2 point;
        float t;
    } cases[] = {
        {"middle", {2, 3}, 0.0f, 1.0f, {2, 0}, 0.5f},
        {"beyond b", {9, 1}, 0.0f, 1.0f, {4, 0}, 1.0f},
        {"before a", {-3, -1}, 0.0f, 1.0f, {0, 0}, 0.0f},
        {"clamped to an inner range", {3.9f, 1}, 0.25f, 0.75f, {3, 0}, 0.75f},
        // p at a: t = 0 but the point is a + tMin(b − a).
        {"at a", {0, 0}, 0.25f, 0.75f, {1, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        Vector2 point;
        float t;
        ClosestPointOnSegment2(c.p, a, b, point, t, c.tMin, c.tMax);
        EXPECT_TRUE(Near(point, c.point, 1e-5f)) << c.name;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
    }

    Vector2 point;
    float t;
    ClosestPointOnLine2(Vector2(8, 1), a, b, point, t);
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(Near(point, Vector2(8, 0)));
    ClosestPointOnLine2(Vector2(0, 0), a, b, point, t);
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(Near(point, a));
}

TEST(ClosestPointOnSegment2, ZeroLengthSegmentGivesItsPoint)
{
    testsupport::LogCapture log;
    const Vector2 a(3, 4);
    Vector2 point(-9, -9);
    float t = -9;
    ClosestPointOnSegment2(Vector2(10, 10), a, a, point, t, 0.25f, 0.75f);
    EXPECT_TRUE(log.Contains("Assertion Failed: !::IsZero( segmentLength )"));
    EXPECT_TRUE(Near(point, a));
    EXPECT_EQ(t, 0.25f);
    // The length 0.00005 also counts as zero. An ordinary projection would give 6 / 0.00005,
    // clamped to 1, so t = 0 shows that the fallback was taken.
    ClosestPointOnSegment2(Vector2(10, 10), a, Vector2(3, 4.00005f), point, t, 0.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
    EXPECT_EQ(t, 0.0f);
    ClosestPointOnLine2(Vector2(10, 10), a, a, point, t);
    EXPECT_TRUE(Near(point, a));
    EXPECT_EQ(t, 0.0f);
}

TEST(PointInTriangle2, EdgesAndCornersAreInside)
{
    // Both windings are accepted. With a vertical first edge a.x equals b.x, so a solution that
    // divides by their difference needs another way; two rows cover that inside and outside.
    struct Case
    {
        const char* name;
        Vector2 a, b, c, p;
        bool inside;
    } cases[] = {
        {"inside", {0, 0}, {4, 0}, {0, 4}, {1, 1}, true},
        {"on an edge", {0, 0}, {4, 0}, {0, 4}, {2, 2}, true},
        {"at a corner", {0, 0}, {4, 0}, {0, 4}, {4, 0}, true},
        {"outside", {0, 0}, {4, 0}, {0, 4}, {2.1f, 2}, false},
        {"behind a", {0, 0}, {4, 0}, {0, 4}, {-0.1f, 1}, false},
        {"first edge vertical, inside", {0, 0}, {0, 4}, {4, 0}, {1, 1}, true},
        {"first edge vertical, outside", {0, 0}, {0, 4}, {4, 0}, {3, 3}, false},
        {"clockwise", {0, 0}, {0, 4}, {4, 4}, {1, 3}, true},
    };
    testsupport::LogCapture log;
    for (const Case& c : cases)
    {
        EXPECT_EQ(PointInTriangle2(c.p, c.a, c.b, c.c), c.inside) << c.name;
        const Vector2 triangle[3] = {c.a, c.b, c.c};
        EXPECT_EQ(PointInTriangle2(c.p, triangle), c.inside) << c.name;
    }
    EXPECT_EQ(log.Text(), "");

    // Degenerate triangles fail their checks and contain nothing.
    EXPECT_FALSE(PointInTriangle2(Vector2(0, 1), Vector2(0, 0), Vector2(0, 1), Vector2(0, 2)));
    EXPECT_TRUE(log.Contains("Assertion Failed: u2 != 0.0f"));
    // The corners lie on the line y = x, so the area is zero. The point asked for is the corner b
    // itself, and still counts as outside.
    EXPECT_FALSE(PointInTriangle2(Vector2(1, 1), Vector2(0, 0), Vector2(1, 1), Vector2(2, 2)));
    EXPECT_TRUE(log.Contains("Assertion Failed: ::_finite( (double)beta )"));
    EXPECT_FALSE(PointInTriangle2(Vector2(1, 0), Vector2(0, 0), Vector2(0, 0), Vector2(2, 0)));
    EXPECT_TRUE(log.Contains("Assertion Failed: v1 != 0.0f"));
}

TEST(Geometry2, RectangleClipping)
{
    const Vector2 min(0, 0), max(10, 10);
    EXPECT_TRUE(PointInRectangle2(Vector2(10, 0), min, max));
    EXPECT_FALSE(PointInRectangle2(Vector2(10.01f, 5), min, max));

    // The end points are changed in place when a part is kept and left as they were when nothing
    // is. A single point has no direction to clip along but is kept if it lies inside.
    struct Case
    {
        const char* name;
        Vector2 a, b;
        bool kept;
        Vector2 clippedA, clippedB;
    } cases[] = {
        {"across", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
        {"inside", {1, 2}, {3, 4}, true, {1, 2}, {3, 4}},
        {"from inside out", {5, 5}, {5, 20}, true, {5, 5}, {5, 10}},
        {"outside", {-5, -5}, {-1, 20}, false, {-5, -5}, {-1, 20}},
        {"vertical outside", {11, 0}, {11, 10}, false, {11, 0}, {11, 10}},
        {"a point inside", {4, 4}, {4, 4}, true, {4, 4}, {4, 4}},
        {"diagonal corner to corner", {-1, -1}, {11, 11}, true, {0, 0}, {10, 10}},
    };
    for (const Case& c : cases)
    {
        Vector2 a = c.a, b = c.b;
        EXPECT_EQ(ClipSegmentToRectangle2(a, b, min, max), c.kept) << c.name;
        EXPECT_TRUE(Near(a, c.clippedA, 1e-5f)) << c.name;
        EXPECT_TRUE(Near(b, c.clippedB, 1e-5f)) << c.name;
    }
}

TEST(Geometry2, TrianglesAreasAndCircles)
{
    // small lies wholly in big, so no edges cross and a corner has to be tested. crossing is the
    // opposite: neither triangle has a corner in the other, and only the edges meet. cornerTouch
    // shares the single point (10, 0).
    const Vector2 big[3] = {{0, 0}, {10, 0}, {0, 10}};
    const Vector2 small[3] = {{1, 1}, {2, 1}, {1, 2}};
    const Vector2 crossing[3] = {{5, -1}, {6, 8}, {-2, 3}};
    const Vector2 cornerTouch[3] = {{10, 0}, {12, 0}, {12, 3}};
    const Vector2 apart[3] = {{20, 20}, {21, 20}, {20, 21}};
    EXPECT_TRUE(TrianglesOverlap2(big, small));
    EXPECT_TRUE(TrianglesOverlap2(small, big));
    EXPECT_TRUE(TrianglesOverlap2(big, crossing));
    EXPECT_TRUE(TrianglesOverlap2(big, cornerTouch));
    EXPECT_FALSE(TrianglesOverlap2(big, apart));

    // These corners run clockwise, which would make a signed area negative; the result is its
    // size, 3 * 4 = 12.
    EXPECT_FLOAT_EQ(TwiceTriangleArea2(Vector2(0, 0), Vector2(0, 4), Vector2(3, 0)), 12.0f);
    EXPECT_FLOAT_EQ(SignedDistanceFromLine2(Vector2(0, 0), Vector2(5, 3), Vector2(0, 1)), -3.0f);

    // The segment (0,0)-(10,0) with normal (0, 1).
    const Vector2 a(0, 0), b(10, 0), n(0, 1);
    // The centre (12, 1) is √5 ≈ 2.24 from b, within 3, while (14, 1) is √17 ≈ 4.12 away, although
    // it is only 1 from the line.
    struct Case
    {
        Vector2 centre;
        float radius;
        bool hit;
    } cases[] = {
        {{5, 2}, 3, true},    // foot inside the segment
        {{5, 3}, 3, true},    // touching
        {{5, 4}, 3, false},   // too far from the line
        {{12, 1}, 3, true},   // near the end b
        {{14, 1}, 3, false},  // the foot lies beyond b and both ends are out of reach
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SegmentIntersectsCircle2(a, b, n, c.centre, c.radius), c.hit) << c.centre;
    }
}

TEST(Geometry2, AngleBetweenVectors)
{
    testsupport::LogCapture log;
    EXPECT_NEAR(AngleBetween2(Vector2(3, 0), Vector2(0, -2)), 1.5707964f, 1e-6f);
    // Near π the angle changes fast with its cosine: an error of 1e-7 there moves it by about
    // 4.5e-4, hence the wider tolerance.
    EXPECT_NEAR(AngleBetween2(Vector2(1, 1), Vector2(-2, -2)), 3.1415927f, 1e-3f);
    EXPECT_EQ(log.Text(), "");
    // A zero vector cannot be made unit length; the check logs, and the angle must still be
    // finite.
    const float angle = AngleBetween2(Vector2(0, 0), Vector2(1, 0));
    EXPECT_TRUE(std::isfinite(angle));
    EXPECT_TRUE(log.Contains("Assertion Failed: v1.IsUnit()"));
}
