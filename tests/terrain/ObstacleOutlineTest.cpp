// Outlines: hull, bounds and length, containment, crossings, clearance, corner normals and point
// corrections, and the serial forms read back from our writer or refused when damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/math/Geometry2.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"
#include "terrain/ObstacleView.h"
#include "terrain/Polyline2.h"
#include "tests/terrain/PathFixtures.h"
#include "tools/writers/ObstacleSetWriter.h"
#include "tools/writers/PolylineSetWriter.h"

namespace
{
Polyline2 Closed(std::initializer_list<Vector2> corners, bool region = false)
{
    Polyline2 outline;
    for (const Vector2& p : corners)
        outline.Append(p);
    outline.Append(*corners.begin());
    outline.mIsRegion = region ? 1 : 0;
    outline.ComputeDerived();
    return outline;
}

// Corners (0,0) (20,0) (20,10) (10,10) (10,20) (0,20): the notch (10..20, 10..20) is outside.
Polyline2 LShape()
{
    return Closed({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}});
}

Polyline2 Square10()
{
    return Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

struct LogCapture
{
    testsupport::LogCapture capture;
    bool Has(const std::string& piece) const { return capture.Contains(piece); }
};
}  // namespace

TEST(Outline, SquareHasAFullHullBoundsAndLength)
{
    const Polyline2 square = Square10();
    EXPECT_EQ(square.mHull.size(), 5u);
    EXPECT_EQ(square.mHull, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    EXPECT_FLOAT_EQ(square.mLength, 40.0f);
    EXPECT_EQ(square.mMaxX, 10.0f);
    EXPECT_EQ(square.mMinY, 0.0f);
    Polyline2 one;
    one.Append(Vector2(3, 4));
    one.ComputeDerived();
    EXPECT_TRUE(one.mHull.empty());
    EXPECT_EQ(one.mLength, 0.0f);
    EXPECT_EQ(one.mMinX, 3.0f);
    EXPECT_EQ(one.mMaxY, 4.0f);
    const Polyline2 l = LShape();
    EXPECT_LT(l.mHull.size(), static_cast<std::size_t>(l.GetPointCount())) << "concave: the crossing count decides";
}

// Edges and corners are inside; a counting line through a corner counts once.
TEST(Outline, ContainmentWithTouchingAndCollinearCases)
{
    const Polyline2 square = Square10();
    const Polyline2 l = LShape();
    struct Case
    {
        const char* what;
        const Polyline2* outline;
        Vector2 p;
        bool inside;
    };
    const Case cases[] = {
        {"convex, inside by the hull", &square, {5, 5}, true},
        {"convex, outside the bounds", &square, {15, 5}, false},
        {"convex, on an edge", &square, {10, 5}, true},
        {"convex, on a corner", &square, {0, 0}, true},
        {"on the bounds, outside the hull", &l, {20, 20}, false},
        {"the notch", &l, {15, 15}, false},
        {"the foot", &l, {15, 5}, true},
        {"on the notch's edge", &l, {15, 10}, true},
        {"on the notch's corner", &l, {10, 10}, true},
        {"on an edge collinear with the notch's", &l, {10, 15}, true},
        {"counting line through the notch's corner", &l, {4.75f, 4.625f}, true},
        {"just outside the notch's corner", &l, {10.01f, 10.01f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outline->Contains(c.p), c.inside) << c.what;
}

// Crossings are strict (touching an edge or an end is not a crossing); a segment passes through an
// obstacle when any piece of it lies inside, also between two corners.
TEST(Outline, CrossingAndPassingThroughWithTouchingAndCollinearCases)
{
    const Polyline2 square = Closed({{400, 400}, {600, 400}, {600, 600}, {400, 600}});
    struct Case
    {
        const char* what;
        Vector2 a;
        Vector2 b;
        bool firstCrossing;
        bool crossed;
        bool passedThrough;
    };
    const Case cases[] = {
        {"straight across", {500, 300}, {500, 700}, true, true, true},
        {"ending on an edge", {500, 300}, {500, 400}, false, false, false},
        {"touching a corner from outside", {300, 500}, {500, 300}, false, false, false},
        {"along an edge", {300, 400}, {700, 400}, false, false, false},
        {"along part of an edge", {450, 400}, {550, 400}, false, false, false},
        {"through two opposite corners", {700, 700}, {300, 300}, false, false, true},
        {"corner to corner inside", {400, 400}, {600, 600}, false, false, true},
        {"wholly inside", {450, 450}, {550, 550}, false, false, true},
        {"leaving from on an edge", {500, 400}, {500, 300}, false, false, false},
        {"into the square, crossing within 1/L of the start", {500, 399.9f}, {500, 450}, true, false, true},
        {"clear of the square", {100, 100}, {300, 900}, false, false, false},
    };
    for (const Case& c : cases)
    {
        float s = 0.0f;
        int32_t edge = -1;
        Vector2 point;
        EXPECT_EQ(square.FirstCrossing(c.a, c.b, s, edge, point), c.firstCrossing) << c.what;
        EXPECT_EQ(square.IsCrossed(c.a, c.b), c.crossed) << c.what;
        EXPECT_EQ(square.IsPassedThrough(c.a, c.b), c.passedThrough) << c.what;
    }
    float s = 0.0f;
    int32_t edge = -1;
    Vector2 point;
    ASSERT_TRUE(square.FirstCrossing({500, 300}, {500, 700}, s, edge, point));
    EXPECT_EQ(edge, 0);
    EXPECT_FLOAT_EQ(s, 0.25f);
    ASSERT_TRUE(square.FirstCornerEntry({700, 700}, {300, 300}, s, edge, point));
    EXPECT_EQ(edge, 2) << "enters at corner (600,600)";
    EXPECT_EQ(point.x, 600.0f);
}

TEST(Outline, ClearanceCountsTheRegionsAndTheHolesEdges)
{
    const ObstacleSet set = pathtest::ReadSet(pathtest::OneRegion({pathtest::Box(400, 400, 600, 600)}));
    struct Case
    {
        Vector2 p;
        float radius;
        bool clear;
    };
    const Case cases[] = {
        {{300, 500}, 100.0f, true},    // exactly the radius away: not nearer
        {{300, 500}, 100.01f, false},  // the hole's edge is nearer
        {{500, 50}, 49.0f, true},
        {{500, 50}, 51.0f, false},  // the region's edge
        {{500, 500}, 1.0f, true},   // far from every edge (inside the hole: the walkability test refuses it)
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.HasClearance(c.p, c.radius, 0), c.clear) << c.p << " r " << c.radius;
}

TEST(Outline, CornerNormalsAndEdgeCorrections)
{
    const Polyline2 obstacle = Closed({{400, 400}, {600, 400}, {600, 600}, {400, 600}});
    const Vector2 out = obstacle.OffsetVertex(0, 16.0f);
    EXPECT_NEAR(out.x, 388.69f, 0.01f);
    EXPECT_NEAR(out.y, 388.69f, 0.01f);
    const Polyline2 region = Closed({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true);
    const Vector2 in = region.OffsetVertex(0, 16.0f);
    EXPECT_NEAR(in.x, 11.31f, 0.01f) << "regions' normals point inside";
    // A spike that turns right back takes its incoming edge's normal instead of dividing by zero.
    const Polyline2 spike = Closed({{0, 0}, {10, 0}, {20, 0}, {10, 0.0001f}, {0, 10}});
    const Vector2 tip = spike.OffsetVertex(2, 1.0f);
    EXPECT_TRUE(std::isfinite(tip.x) && std::isfinite(tip.y));

    ObstacleSet set = pathtest::ReadSet(pathtest::OneRegion({pathtest::Box(400, 400, 420, 600)}));
    // Both ends of an edge move 0.5 along their corner normals, so a square's edge moves 0.5 / sqrt 2.
    // Edge 0 of the narrow box is 20 long: the corrected point is the middle of its offset edge.
    const Vector2 middle = set.ProjectOntoEdge({401, 401}, 1, 0);
    EXPECT_NEAR(middle.x, 410.0f, 0.01f);
    EXPECT_NEAR(middle.y, 399.646f, 0.01f);
    // Edge 1 is 200 long: t is clamped to [16/L, 1 - 16/L] of the offset edge.
    const Vector2 clamped = set.ProjectOntoEdge({419, 401}, 1, 1);
    EXPECT_NEAR(clamped.x, 420.354f, 0.01f);
    EXPECT_NEAR(clamped.y, 399.646f + 16.0f, 0.1f);
    const Vector2 outside = set.MoveOutOfObstacle({415, 500}, 1);
    EXPECT_NEAR(outside.x, 420.354f, 0.01f);
    EXPECT_NEAR(outside.y, 500.0f, 0.01f);
}

TEST(Outline, SerialFormsReadBackFromOurWriter)
{
    LogCapture log;
    // A region without holes is written with -1 and read back as a region, with its graph.
    tools::ObstacleSetSpec spec;
    spec.outlines.push_back(pathtest::Box(0, 0, 100, 100, true));
    spec.regions.push_back(0);
    ObstacleSet set;
    ASSERT_TRUE(set.Read(tools::ObstacleSetBytes(spec)));
    EXPECT_TRUE(set.Outline(0).mIsRegion);
    EXPECT_TRUE(log.Has("visibility info found, creating visibility graph with 4 nodes"));
    ASSERT_NE(set.Outline(0).GetGraph(), nullptr);
    EXPECT_EQ(set.Outline(0).GetNodes()[0].GetLinkCount(), 3);

    std::string saved;
    set.Outline(0).Write(&saved);
    EXPECT_TRUE(log.Has("writing visibility graph with 4 nodes."));
    OutlineCursor cursor(saved);
    Polyline2 back;
    ASSERT_TRUE(back.Read(cursor));
    EXPECT_TRUE(back.mIsRegion);
    EXPECT_EQ(back.GetPointCount(), 5);
    EXPECT_EQ(back.GetNodes().size(), 4u);

    // An open path is written with hole word 0 and no nodes, and read back as no region.
    Polyline2 path;
    path.Append({1, 2});
    path.Append({3, 4});
    std::string pathBytes;
    path.Write(&pathBytes);
    path.Write(nullptr);
    EXPECT_EQ(pathBytes.size(), 4u + 16u + 4u + 4u);
    OutlineCursor pathCursor(pathBytes);
    Polyline2 pathBack;
    ASSERT_TRUE(pathBack.Read(pathCursor));
    EXPECT_FALSE(pathBack.mIsRegion);
    EXPECT_FLOAT_EQ(pathBack.mPoints[1].y, 4.0f);

    std::istringstream text("2 <1, 2> <3.5, -4>\n1 <7, 8>");
    std::vector<Polyline2> lines;
    ASSERT_TRUE(ReadPolylineSet(text, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].mPoints[1].y, -4.0f);
    std::istringstream bad("3 <1, 2> <3, 4>");
    EXPECT_FALSE(ReadPolylineSet(bad, lines));
    std::istringstream written(tools::PolylineSetText({{{1.5f, -2.0f}, {3.0f, 4.25f}}, {{7.0f, 8.0f}}}));
    ASSERT_TRUE(ReadPolylineSet(written, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].mPoints[1].y, 4.25f);
    EXPECT_FLOAT_EQ(lines[1].mPoints[0].x, 7.0f);
}

// Repeated points are dropped on reading (node corners renumbered), so no corner is without direction.
TEST(Outline, RepeatedPointsAreDroppedOnReading)
{
    tools::GraphNodeSpec node;
    node.outline = 0;
    node.vertex = 3;
    const std::string outline =
        tools::OutlineStreamBytes({{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, -1, {}, {node});
    std::string bytes;
    bytes += std::string("\x01\x00\x00\x00", 4) + outline + std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
    ObstacleSet set;
    ASSERT_TRUE(set.Read(bytes));
    EXPECT_EQ(set.Outline(0).GetPointCount(), 5);
    EXPECT_EQ(set.Outline(0).GetNodes()[0].mVertex, 2) << "(100,100) is corner 2 once the repeat is gone";
    const Vector2 n = set.Outline(0).OffsetVertex(1, 16.0f);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
}

TEST(Outline, DamagedSetsAreRefusedWithALogLine)
{
    const std::string good = tools::ObstacleSetBytes(pathtest::OneRegion({pathtest::Box(400, 400, 600, 600)}));
    auto outlineSet = [](const std::string& outline, int32_t region) {
        std::string out("\x01\x00\x00\x00", 4);
        out += outline;
        out += std::string("\x01\x00\x00\x00", 4);
        out.append(reinterpret_cast<const char*>(&region), 4);
        return out;
    };
    const std::vector<tools::Point2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    tools::GraphNodeSpec farCorner;
    farCorner.vertex = 9;
    tools::GraphNodeSpec badLink;
    badLink.links = {{5, 1.0f}};
    tools::GraphNodeSpec twiceLinked;
    twiceLinked.links = {{0, 1.0f}, {0, 2.0f}};
    const std::vector<tools::GraphNodeSpec> beyondTheBound(ObstacleSet::kMaxCorners + 1);
    const auto regionAndSquare = [&square](const std::vector<int32_t>& holes, const std::vector<int32_t>& regions)
    {
        std::string out;
        const auto put = [&out](int32_t word) { out.append(reinterpret_cast<const char*>(&word), 4); };
        put(2);
        out += tools::OutlineStreamBytes({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}, {-50, -50}},
                                         static_cast<int32_t>(holes.size()), holes, {});
        out += tools::OutlineStreamBytes(square, 0, {}, {});
        put(static_cast<int32_t>(regions.size()));
        for (int32_t r : regions)
            put(r);
        return out;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"empty", ""},
        {"hole index past the set", outlineSet(tools::OutlineStreamBytes(square, 1, {7}, {}), 0)},
        {"region list naming no region", outlineSet(tools::OutlineStreamBytes(square, 0, {}, {}), 0)},
        {"region list past the set", outlineSet(tools::OutlineStreamBytes(square, -1, {}, {}), 3)},
        {"region not closed", outlineSet(tools::OutlineStreamBytes({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, -1, {}, {}), 0)},
        {"node corner past the outline", outlineSet(tools::OutlineStreamBytes(square, -1, {}, {farCorner}), 0)},
        {"link past the graph", outlineSet(tools::OutlineStreamBytes(square, -1, {}, {badLink}), 0)},
        {"point not a number", outlineSet(tools::OutlineStreamBytes({{0, 0}, {NAN, 0}, {10, 10}, {0, 0}}, -1, {}, {}), 0)},
        {"hole word below -1", outlineSet(tools::OutlineStreamBytes(square, -2, {}, {}), 0)},
        {"holes listed more often than there are outlines", regionAndSquare({1, 1, 1}, {0})},
        {"regions listed more often than there are outlines", regionAndSquare({1}, {0, 0, 0})},
        {"a node linked to one node twice, past the graph's size",
         outlineSet(tools::OutlineStreamBytes(square, -1, {}, {twiceLinked}), 0)},
        {"more nodes than a set may have corners", outlineSet(tools::OutlineStreamBytes(square, -1, {}, beyondTheBound), 0)},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ObstacleSet set;
        EXPECT_FALSE(set.Read(c.bytes)) << c.what;
        EXPECT_FALSE(set.HasRegions()) << c.what;
        EXPECT_TRUE(log.Has("*** obstacle set is damaged")) << c.what;
    }
    ObstacleSet set;
    EXPECT_TRUE(set.Read(good));
    EXPECT_TRUE(set.Read(regionAndSquare({1}, {0})));
}

// A set holds at most kMaxCorners corners, its outlines together (the largest map at several times the
// demo's density), and an outline at most kMaxOutlinePoints points; a larger set is refused with its own
// log line, however its corners are shared out.
TEST(Outline, SetsOfMoreCornersThanTheBoundAreRefused)
{
    constexpr int32_t kBound = ObstacleSet::kMaxCorners;
    const auto round = [](int32_t corners, float x)
    {
        tools::OutlineSpec outline;
        for (int32_t i = 0; i < corners; ++i)
        {
            const double angle = 6.283185307179586 * i / corners;
            outline.corners.push_back({x + static_cast<float>(40.0 * std::cos(angle)),
                                       500.0f + static_cast<float>(40.0 * std::sin(angle))});
        }
        return outline;
    };
    // Obstacles of `each` corners (the last of what is left) holding `corners` together.
    const auto set = [&round](int32_t corners, int32_t each)
    {
        std::vector<tools::OutlineSpec> obstacles;
        for (int32_t left = corners; left > 0; left -= each)
            obstacles.push_back(round(std::min(left, each), 100.0f + static_cast<float>(obstacles.size() % 8) * 100.0f));
        tools::ObstacleSetSpec spec = pathtest::OneRegion(obstacles);
        spec.withGraphs = false;
        return tools::ObstacleSetBytes(spec);
    };
    const std::string tooMany = "*** obstacle set has more than " + std::to_string(kBound) + " corners, paths ignore it";
    const std::string damaged = "*** obstacle set is damaged, paths ignore it";
    const int32_t mostOfAnOutline = Polyline2::kMaxOutlinePoints - 1;
    struct Case
    {
        const char* what;
        std::string bytes;
        const std::string* log;  // null: read
    };
    const Case cases[] = {
        {"a region and obstacles at the most an outline may have, at the bound", set(kBound - 4, mostOfAnOutline),
         nullptr},
        {"the same, one corner more", set(kBound - 3, mostOfAnOutline), &tooMany},
        {"a region and small obstacles, one corner more", set(kBound - 3, 1000), &tooMany},
        {"an obstacle of one point more than an outline may have", set(mostOfAnOutline + 1, mostOfAnOutline + 1),
         &damaged},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ObstacleSet read;
        EXPECT_EQ(read.Read(c.bytes), !c.log) << c.what;
        EXPECT_EQ(read.HasRegions(), !c.log) << c.what;
        EXPECT_EQ(log.Has(tooMany), c.log == &tooMany) << c.what;
        EXPECT_EQ(log.Has(damaged), c.log == &damaged) << c.what;
    }
}

// Paths as units keep them in saved games and task messages, read back: their hull closes with no
// complaint, and every point of the path is inside it.
TEST(Outline, HullsOfPathsAndRepeatedCornersClose)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2> points;
    };
    const std::vector<Case> cases = {
        {"one straight step", {{1483.31f, 1908.69f}, {1024, 1024}}},
        {"a step back to the start", {{10, 10}, {20, 30}, {10, 10}}},
        {"a repeated corner", {{0, 0}, {10, 0}, {10, 0}, {0, 10}, {0, 0}}},
        {"a repeated start", {{0, 0}, {0, 0}, {10, 0}, {0, 10}, {0, 0}}},
        {"corners in a line", {{0, 0}, {5, 0}, {10, 0}, {20, 0}}},
    };
    for (const Case& c : cases)
    {
        std::string bytes;
        const auto put = [&bytes](uint32_t word) { bytes.append(reinterpret_cast<const char*>(&word), 4); };
        put(static_cast<uint32_t>(c.points.size()));
        for (const Vector2& p : c.points)
        {
            put(std::bit_cast<uint32_t>(p.x));
            put(std::bit_cast<uint32_t>(p.y));
        }
        put(0);  // no holes
        put(0);  // no graph
        LogCapture log;
        Polyline2 path;
        OutlineCursor cursor(bytes);
        ASSERT_TRUE(path.Read(cursor)) << c.what;
        EXPECT_FALSE(log.Has("convex hull is bad")) << c.what;
        ASSERT_GE(path.mHull.size(), 2u) << c.what;
        EXPECT_EQ(path.mHull.front(), path.mHull.back()) << c.what;
        for (int32_t i = 0; i + 1 < path.GetPointCount(); ++i)
            EXPECT_TRUE(path.HullContains(path.GetPoint(i))) << c.what << " point " << i;
    }
}

namespace
{
// Which side of a-b the point c lies on, in double: exact for the small integer (and power-of-two scaled)
// corners the checks below use it on.
double Side(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// The corners that no hull can leave out: those outside the hull of the others (a plain monotone chain
// that drops collinear points), as locations.
std::vector<Vector2> ExtremeCorners(std::vector<Vector2> points)
{
    std::sort(points.begin(), points.end(),
              [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3)
        return points;
    std::vector<Vector2> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && Side(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i)
    {
        while (k >= lower && Side(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// The hull of a closed outline is whole: it starts at the lowest corner (the first of equals) and comes
// back to it, turns only left, holds every extreme corner and leaves no corner outside.
void ExpectWholeHull(const Polyline2& outline, const std::string& what)
{
    const std::vector<Vector2> corners(outline.mPoints.begin(), outline.mPoints.end() - 1);
    const std::vector<int32_t>& hull = outline.mHull;
    ASSERT_GE(hull.size(), 2u) << what;
    EXPECT_EQ(hull.front(), hull.back()) << what;
    int32_t lowest = 0;
    for (int32_t i = 1; i < static_cast<int32_t>(corners.size()); ++i)
        if (corners[static_cast<std::size_t>(i)].y < corners[static_cast<std::size_t>(lowest)].y)
            lowest = i;
    EXPECT_EQ(hull.front(), lowest) << what;
    std::vector<Vector2> at;
    for (int32_t i : hull)
        at.push_back(corners[static_cast<std::size_t>(i)]);
    bool flat = true;
    for (std::size_t i = 0; i + 2 < at.size(); ++i)
        flat = flat && Side(at[i], at[i + 1], at[i + 2]) == 0;
    for (const Vector2& extreme : ExtremeCorners(corners))
        EXPECT_TRUE(std::any_of(at.begin(), at.end(),
                                [&](const Vector2& p) { return p.x == extreme.x && p.y == extreme.y; }))
            << what << ": corner " << extreme.x << "," << extreme.y << " left out";
    for (const Vector2& p : corners)
    {
        if (!flat)
        {
            for (std::size_t i = 0; i + 1 < at.size(); ++i)
                EXPECT_GE(Side(at[i], at[i + 1], p), 0) << what << ": " << p.x << "," << p.y << " outside";
            continue;
        }
        // All on one line: the corner lies on it, between the hull's ends.
        const auto other = std::find_if(at.begin(), at.end(), [&](const Vector2& q)
                                        { return q.x != at.front().x || q.y != at.front().y; });
        if (other != at.end())
        {
            EXPECT_EQ(Side(at.front(), *other, p), 0) << what << ": " << p.x << "," << p.y << " off the line";
        }
        const auto byX = [](const Vector2& a, const Vector2& b) { return a.x < b.x; };
        const auto byY = [](const Vector2& a, const Vector2& b) { return a.y < b.y; };
        const auto [minX, maxX] = std::minmax_element(at.begin(), at.end(), byX);
        const auto [minY, maxY] = std::minmax_element(at.begin(), at.end(), byY);
        EXPECT_TRUE(minX->x <= p.x && p.x <= maxX->x && minY->y <= p.y && p.y <= maxY->y)
            << what << ": " << p.x << "," << p.y << " beyond the hull's ends";
    }
    for (std::size_t i = 0; !flat && i + 2 < at.size(); ++i)
        EXPECT_GE(Side(at[i], at[i + 1], at[i + 2]), 0) << what << ": a right turn at entry " << i + 1;
}

int Sign(float a, float b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// How far q turns from the way into c (from p, or along (1, 0) without p): 0 straight on, 1 a left turn,
// 2 straight back, 3 a right turn.
int TurnClass(const Vector2* p, const Vector2& c, const Vector2& q)
{
    const int side = p ? Orientation2(*p, c, q) : Sign(q.y, c.y);
    if (side != 0)
        return side > 0 ? 1 : 3;
    const int ahead = !p ? Sign(q.x, c.x)
                      : p->x != c.x ? Sign(c.x, p->x) * Sign(q.x, c.x)
                                    : Sign(c.y, p->y) * Sign(q.y, c.y);
    return ahead > 0 ? 0 : 2;
}

// The hull as the gift-wrapping walk takes it, corner by corner over every corner: from the lowest corner
// (the first of equals), first along (1, 0), the corner that turns least comes next, the first of those
// in one direction; corners all on one line are walked to the far end, back to the other and home.
// Slow, and the reference the hull keeps to.
std::vector<int32_t> GiftWrappedHull(const std::vector<Vector2>& corners)
{
    const int32_t count = static_cast<int32_t>(corners.size());
    const auto at = [&corners](int32_t i) -> const Vector2& { return corners[static_cast<std::size_t>(i)]; };
    const auto same = [](const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; };
    int32_t start = 0;
    for (int32_t i = 1; i < count; ++i)
        if (at(i).y < at(start).y)
            start = i;
    std::vector<int32_t> hull = {start};
    int32_t previous = -1;
    int32_t current = start;
    bool turnedBack = false;
    while (static_cast<int32_t>(hull.size()) < count + 1)
    {
        const Vector2& c = at(current);
        const Vector2* p = previous < 0 ? nullptr : &at(previous);
        int32_t best = -1;
        int bestClass = 0;
        for (int32_t j = 0; j < count; ++j)
        {
            if (same(at(j), c))
                continue;
            const int turn = TurnClass(p, c, at(j));
            if (best < 0 || turn < bestClass ||
                (turn == bestClass && (turn == 1 || turn == 3) && Orientation2(c, at(best), at(j)) < 0))
            {
                best = j;
                bestClass = turn;
            }
        }
        if (best < 0)
        {
            if (current == start)
                hull.push_back(start);
            return hull;
        }
        if (bestClass == 2)
        {
            if (turnedBack)
                best = start;
            for (int32_t j = 0; !turnedBack && j < count; ++j)
            {
                // The farthest back along the line.
                const Vector2& q = at(j);
                const Vector2& b = at(best);
                const bool farther = q.x != b.x ? (q.x < c.x ? q.x < b.x : q.x > b.x)
                                                : (q.y != b.y && (q.y < c.y ? q.y < b.y : q.y > b.y));
                if (!same(q, c) && TurnClass(p, c, q) == 2 && farther)
                    best = j;
            }
            turnedBack = true;
        }
        hull.push_back(best);
        if (best == start)
            return hull;
        previous = current;
        current = best;
    }
    return hull;
}

Polyline2 ClosedOf(const std::vector<Vector2>& corners)
{
    Polyline2 outline;
    for (const Vector2& p : corners)
        outline.Append(p);
    outline.Append(corners.front());
    outline.ComputeDerived();
    return outline;
}
}  // namespace

// Outlines from console files and map obstacle sets that tied directions in the hull walk: far, tiny,
// collinear, coincident and repeated corners. Each hull is whole and nothing is logged.
TEST(Outline, HostileOutlinesGetWholeHulls)
{
    constexpr float kTiny = 1.0e-36f;
    struct Case
    {
        const char* what;
        std::vector<Vector2> corners;
        std::vector<int32_t> hull;
        bool exactInDouble;
    };
    const std::vector<Case> cases = {
        {"one corner 1e20 away", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {1e20f, 5}}, {0, 1, 4, 2, 3, 0}, false},
        {"one corner 1e20 below", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, -1e20f}}, {4, 1, 2, 3, 0, 4}, false},
        {"four corners within 1e-36",
         {{kTiny, kTiny}, {2 * kTiny, kTiny}, {2 * kTiny, 2 * kTiny}, {kTiny, 2 * kTiny}},
         {0, 1, 2, 3, 0},
         false},
        {"a square of side 2^-120", {{0, 0}, {0x1p-120f, 0}, {0x1p-120f, 0x1p-120f}, {0, 0x1p-120f}}, {0, 1, 2, 3, 0},
         true},
        {"on a slanted line", {{0, 0}, {2, 2}, {1, 1}, {3, 3}}, {0, 1, 3, 0}, true},
        {"on a level line, the first lowest in the middle", {{5, 0}, {0, 0}, {10, 0}, {7, 0}}, {0, 2, 1, 0}, true},
        {"on a level line, the first lowest at the right", {{10, 0}, {0, 0}, {5, 0}}, {0, 1, 0}, true},
        {"on an upright line", {{0, 5}, {0, 0}, {0, 9}, {0, 2}}, {1, 0, 2, 1}, true},
        {"all on one point", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, {0, 0}, true},
        {"repeated corners", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}}, {0, 2, 4, 5, 0}, true},
        // The first of corners in one direction wins: (0, 5) after (0, 10) loses to the start.
        {"corners along the edges", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5}},
         {0, 1, 2, 3, 4, 5, 0}, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const Polyline2 outline = ClosedOf(c.corners);
        EXPECT_FALSE(log.Has("convex hull is bad")) << c.what;
        EXPECT_EQ(outline.mHull, c.hull) << c.what;
        EXPECT_EQ(outline.mHull, GiftWrappedHull(c.corners)) << c.what;
        if (c.exactInDouble)
            ExpectWholeHull(outline, c.what);
    }
}

// Random outlines on a small lattice are full of collinear and repeated corners; at any scale the hull
// stays whole.
TEST(Outline, LatticeOutlinesGetWholeHullsAtAnyScale)
{
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % range;
    };
    for (const float scale : {1.0f, 0x1p-120f, 0x1p100f})
        for (int round = 0; round < 300; ++round)
        {
            std::vector<Vector2> corners(1 + next(9));
            for (Vector2& p : corners)
                p = Vector2(static_cast<float>(next(5)) * scale, static_cast<float>(next(5)) * scale);
            LogCapture log;
            const Polyline2 outline = ClosedOf(corners);
            std::ostringstream what;
            what << "scale " << scale << " round " << round;
            EXPECT_FALSE(log.Has("convex hull is bad")) << what.str();
            ExpectWholeHull(outline, what.str());
            EXPECT_EQ(outline.mHull, GiftWrappedHull(corners)) << what.str();
        }
}

// Outlines of every kind of tie the walk decides, larger than the lattice above: crowded lattices,
// corners on lines in index orders that skip along them, polygons with corners along their edges,
// circles of rounded corners (nearly collinear runs) and clouds far from the origin. The hull is the
// one the walk over every corner takes.
TEST(Outline, HullsAreThoseOfTheWalkOverEveryCorner)
{
    uint32_t seed = 777;
    const auto next = [&seed](uint32_t range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const auto uniform = [&next] { return static_cast<float>(next(1u << 20)) / static_cast<float>(1u << 20); };
    struct Kind
    {
        const char* what;
        std::function<std::vector<Vector2>()> make;
    };
    const std::vector<Kind> kinds = {
        {"a crowded lattice",
         [&]
         {
             const uint32_t side = 2 + next(7);
             std::vector<Vector2> corners(1 + next(60));
             for (Vector2& p : corners)
                 p = Vector2(static_cast<float>(next(side)), static_cast<float>(next(side)));
             return corners;
         }},
        {"corners on one line",
         [&]
         {
             const float dx = static_cast<float>(static_cast<int>(next(5)) - 2);
             const float dy = static_cast<float>(next(3));
             std::vector<Vector2> corners(2 + next(30));
             for (Vector2& p : corners)
             {
                 const float t = static_cast<float>(next(12));
                 p = Vector2(3.0f + t * dx, -7.0f + t * dy);
             }
             return corners;
         }},
        {"a polygon with corners along its edges",
         [&]
         {
             const std::vector<Vector2> ring = {{0, 0}, {12, 0}, {12, 6}, {6, 12}, {0, 12}, {-6, 6}};
             std::vector<Vector2> corners;
             for (int32_t i = 0; i < 1 + static_cast<int32_t>(next(40)); ++i)
             {
                 const Vector2& a = ring[next(6)];
                 const Vector2& b = ring[(&a - ring.data() + 1) % 6];
                 const float t = static_cast<float>(next(7)) / 6.0f;
                 corners.push_back(next(3) == 0 ? Vector2(3, 4) : a + (b - a) * t);
             }
             return corners;
         }},
        {"a circle of rounded corners",
         [&]
         {
             const int32_t count = 3 + static_cast<int32_t>(next(300));
             const float radius = 1.0f + uniform() * 5000.0f;
             std::vector<Vector2> corners;
             for (int32_t i = 0; i < count; ++i)
             {
                 const float angle = 6.2831853f * static_cast<float>(next(4096)) / 4096.0f;
                 corners.emplace_back(1000.0f + radius * std::cos(angle), -500.0f + radius * std::sin(angle));
             }
             return corners;
         }},
        {"a cloud far from the origin",
         [&]
         {
             std::vector<Vector2> corners(1 + next(80));
             for (Vector2& p : corners)
                 p = Vector2(3.0e6f + uniform() * 0.5f, -2.0e5f + uniform() * 0.25f);
             return corners;
         }},
    };
    for (const Kind& kind : kinds)
        for (int round = 0; round < 200; ++round)
        {
            const std::vector<Vector2> corners = kind.make();
            LogCapture log;
            const Polyline2 outline = ClosedOf(corners);
            EXPECT_FALSE(log.Has("convex hull is bad")) << kind.what << " " << round;
            ASSERT_EQ(outline.mHull, GiftWrappedHull(corners)) << kind.what << " " << round;
        }
}

// The hull of an outline of 200,000 corners on a circle (a map's coastline, say) takes a moment, not
// minutes: a child computes it within a few seconds of processor time or is stopped.
TEST(Outline, TheHullOfAnOutlineOfManyCornersIsQuick)
{
    std::vector<Vector2> corners;
    constexpr int32_t kCorners = 200000;
    for (int32_t i = 0; i < kCorners; ++i)
    {
        const double angle = 6.283185307179586 * i / kCorners;
        corners.emplace_back(static_cast<float>(30000.0 + 25000.0 * std::cos(angle)),
                             static_cast<float>(30000.0 + 25000.0 * std::sin(angle)));
    }
    EXPECT_TRUE(testsupport::FinishesWithin(10, [&corners] {
        const Polyline2 outline = ClosedOf(corners);
        // A quarter of the corners stay on the hull (rounding puts the others a hair inside).
        return outline.mHull.size() > kCorners / 5 && outline.mHull.front() == outline.mHull.back();
    }));
}

// A corner that is not a number, or infinite, gets no hull and one line in the log.
TEST(Outline, CornersThatAreNotFiniteAreRefused)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector2& bad : {Vector2(nan, 0), Vector2(0, nan), Vector2(inf, 5), Vector2(5, -inf)})
    {
        testsupport::LogCapture log;
        const Polyline2 outline = ClosedOf({{0, 0}, {10, 0}, bad, {0, 10}});
        EXPECT_TRUE(outline.mHull.empty());
        const std::string& text = log.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("convex hull refused"), std::string::npos) << text;
    }
}

// Ordinary outlines keep the hull they always had: from the lowest corner (the first of equals),
// counter-clockwise.
TEST(Outline, OrdinaryHullsStartLowAndRunCounterClockwise)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2> corners;
        std::vector<int32_t> hull;
    };
    const std::vector<Case> cases = {
        {"a square listed from the top", {{0, 10}, {0, 0}, {10, 0}, {10, 10}}, {1, 2, 3, 0, 1}},
        {"an L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, {0, 1, 2, 4, 5, 0}},
        {"a level bottom, its first corner at the right", {{5, 0}, {0, 0}, {2, 8}}, {0, 2, 1, 0}},
        {"listed clockwise", {{0, 0}, {-3, 4}, {1, 9}, {6, 5}}, {0, 3, 2, 1, 0}},
        {"map corners, one inside", {{1483.31f, 1908.69f}, {1024, 1024}, {2000.5f, 1500.25f}, {1200, 2400}},
         {1, 2, 3, 1}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const Polyline2 outline = ClosedOf(c.corners);
        EXPECT_EQ(outline.mHull, c.hull) << c.what;
        EXPECT_EQ(outline.mHull, GiftWrappedHull(c.corners)) << c.what;
        EXPECT_TRUE(log.capture.Text().empty()) << c.what;
    }
}
