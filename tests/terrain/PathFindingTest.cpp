// Paths worked by hand: around one obstacle, through a gap, no path, ends inside obstacles, ties,
// trimming; the graph search; walkability; and the cases where a literal reading leaves free space.
#include <gtest/gtest.h>

#include "terrain/PathFinding.h"
#include "tests/support/Processes.h"
#include "tests/terrain/PathFixtures.h"

namespace
{
// Region 0 = (0,0)-(1000,1000) with hole 1 = the square (400,400)-(600,600) and a hand-made graph of
// the square's corners, each linked to its two neighbours in increasing node order at cost 200.
ObstacleSet HandGraphSquare()
{
    tools::ObstacleSetSpec spec = pathtest::OneRegion({pathtest::Box(400, 400, 600, 600)});
    spec.withGraphs = false;
    ObstacleSet set = pathtest::ReadSet(spec);
    std::vector<VisibilityGraphNode> nodes(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        nodes[static_cast<std::size_t>(i)].mOutline = 1;
        nodes[static_cast<std::size_t>(i)].mVertex = i;
        const int32_t a = (i + 3) % 4;
        const int32_t b = (i + 1) % 4;
        nodes[static_cast<std::size_t>(i)].mLinks = {{std::min(a, b), 200.0f}, {std::max(a, b), 200.0f}};
    }
    set.GetOutline(0).SetNodes(nodes);
    return set;
}

void ExpectNear(const Vector2& got, Vector2 want)
{
    EXPECT_NEAR(got.x, want.x, 0.01f) << got;
    EXPECT_NEAR(got.y, want.y, 0.01f) << got;
}

// Every leg of the found path (from the start when it is free) lies in free space.
void ExpectFreePath(const tools::ObstacleSetSpec& spec, const Vector2& start, const Polyline2& path)
{
    const pathtest::Judge judge(spec);
    const pathtest::Verdict verdict = pathtest::JudgePath(judge, start, path, true);
    EXPECT_TRUE(verdict.legsFree) << "from " << start;
}
}  // namespace

TEST(PathFinding, WorkedCaseAroundOneSquareWithTiesAndTrimming)
{
    ObstacleSet set = HandGraphSquare();
    Polyline2 path;
    ASSERT_TRUE(FindPath(set, {500, 100}, {500, 900}, path));
    ASSERT_EQ(path.GetPointCount(), 3);
    ExpectNear(path.mPoints[0], {611.31f, 388.69f});
    ExpectNear(path.mPoints[1], {611.31f, 611.31f});
    ExpectNear(path.mPoints[2], {500, 900});
    EXPECT_NEAR(path.mLength, 222.62f + 309.41f, 0.1f) << "the length is recomputed";
    EXPECT_EQ(GetLastPathSearchSettled(), 4) << "(1,2), (1,1) before (1,3), then (1,0)";
}

TEST(PathFinding, GraphSearchSettlesTiesByIndexAndSkipsCornersWithoutLinks)
{
    std::vector<VisibilityGraphNode> nodes(4);
    for (int32_t i = 0; i < 4; ++i)
        nodes[static_cast<std::size_t>(i)].mVertex = i;
    nodes[0].mLinks = {{1, 5.0f}, {2, 5.0f}};
    nodes[1].mLinks = {{0, 5.0f}};  // a dead end settled before the way on
    nodes[2].mLinks = {{0, 5.0f}, {3, 1.0f}};
    nodes[3].mLinks = {{2, 1.0f}};
    VisibilityGraph graph(nodes.data(), 4);
    graph.ResetRecords();
    EXPECT_EQ(graph.Search(0, 0, 0, 3), 4);
    EXPECT_EQ(graph.GetRecord(3).mPrevious, 2);
    EXPECT_EQ(graph.GetRecord(1).mPrevious, 0);
    graph.ResetRecords();
    EXPECT_EQ(graph.Search(0, 9, 0, 3), 0) << "no source";
    graph.ResetRecords();
    EXPECT_EQ(graph.Search(0, 0, 0, 9), 0) << "no target: every node settled, no path";
    nodes[0].mLinks.clear();
    VisibilityGraph cut(nodes.data(), 4);
    cut.ResetRecords();
    EXPECT_EQ(cut.Search(0, 0, 0, 3), 0);
    EXPECT_EQ(nodes[0].GetLinkCost(1), 1e10f);
    EXPECT_EQ(nodes[2].GetLinkTarget(7), 0);
}

namespace
{
// The search node by node as the scan over every record makes it: the unvisited node of least distance
// (below 1e10; the lowest index among equals) is settled and relaxes each of its links, in order, with
// the cost of its first link to that node. Slow, and the reference the graph's search keeps to.
int32_t ScannedSearch(const std::vector<VisibilityGraphNode>& nodes, std::vector<PathSearchRecord>& records,
                      int32_t source, int32_t target)
{
    const auto find = [&nodes](int32_t node)
    {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].mOutline == nodes[static_cast<std::size_t>(node)].mOutline &&
                nodes[i].mVertex == nodes[static_cast<std::size_t>(node)].mVertex)
                return static_cast<int32_t>(i);
        return -1;
    };
    source = find(source);
    target = target < 0 ? -1 : find(target);
    records[static_cast<std::size_t>(source)].mDistance = 0.0f;
    for (int32_t settled = 1;; ++settled)
    {
        int32_t best = -1;
        float least = 1e10f;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!records[i].mVisited && records[i].mDistance < least)
            {
                best = static_cast<int32_t>(i);
                least = records[i].mDistance;
            }
        if (best < 0)
            return 0;
        records[static_cast<std::size_t>(best)].mVisited = 1;
        if (best == target)
            return settled;
        for (const VisibilityGraphLink& link : nodes[static_cast<std::size_t>(best)].mLinks)
        {
            if (link.mNode < 0 || link.mNode >= static_cast<int32_t>(nodes.size()))
                continue;
            PathSearchRecord& next = records[static_cast<std::size_t>(link.mNode)];
            const float candidate = least + nodes[static_cast<std::size_t>(best)].GetLinkCost(link.mNode);
            if (!next.mVisited && candidate < next.mDistance)
            {
                next.mDistance = candidate;
                next.mPrevious = best;
            }
        }
    }
}
}  // namespace

// Graphs full of ties, corners listed twice, links repeated with other costs, links to nodes that are not
// there and records left from a search before: the search settles the nodes the scan over every record
// settles, and leaves the same records.
TEST(PathFinding, GraphSearchesSettleAsTheScanOverEveryRecord)
{
    uint32_t seed = 4242;
    const auto next = [&seed](uint32_t range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const float costs[] = {0.0f, 1.0f, 1.0f, 2.0f, 0.5f, 3.0f};
    for (int round = 0; round < 400; ++round)
    {
        const int32_t count = 3 + static_cast<int32_t>(next(30));
        std::vector<VisibilityGraphNode> nodes(static_cast<std::size_t>(count));
        for (VisibilityGraphNode& node : nodes)
        {
            node.mOutline = static_cast<int32_t>(next(3));
            node.mVertex = static_cast<int32_t>(next(static_cast<uint32_t>(count)));
            node.mLinks.resize(next(6));
            for (VisibilityGraphLink& link : node.mLinks)
                link = {static_cast<int32_t>(next(static_cast<uint32_t>(count) + 2)) - 1, costs[next(6)]};
        }
        VisibilityGraph graph(nodes.data(), count);
        std::vector<PathSearchRecord> records(static_cast<std::size_t>(count));
        graph.ResetRecords();
        for (int search = 0; search < 2; ++search)  // the second on the first one's records
        {
            const int32_t source = static_cast<int32_t>(next(static_cast<uint32_t>(count)));
            const int32_t target = static_cast<int32_t>(next(static_cast<uint32_t>(count) + 1)) - 1;
            const VisibilityGraphNode& s = nodes[static_cast<std::size_t>(source)];
            const int32_t targetOutline = target < 0 ? 7 : nodes[static_cast<std::size_t>(target)].mOutline;
            const int32_t targetVertex = target < 0 ? 0 : nodes[static_cast<std::size_t>(target)].mVertex;
            const int32_t settled = graph.Search(s.mOutline, s.mVertex, targetOutline, targetVertex);
            ASSERT_EQ(settled, ScannedSearch(nodes, records, source, target)) << "round " << round;
            for (int32_t i = 0; i < count; ++i)
            {
                const PathSearchRecord& got = graph.GetRecord(i);
                const PathSearchRecord& want = records[static_cast<std::size_t>(i)];
                ASSERT_TRUE(got.mDistance == want.mDistance && got.mPrevious == want.mPrevious &&
                            got.mVisited == want.mVisited)
                    << "round " << round << " node " << i;
            }
        }
    }
}

TEST(PathFinding, EndsAndCorrections)
{
    const tools::ObstacleSetSpec spec = pathtest::OneRegion({pathtest::Box(400, 400, 600, 600)});
    ObstacleSet set = pathtest::ReadSet(spec);
    {
        ObstacleSet none;
        Polyline2 path;
        EXPECT_TRUE(FindPath(none, {1, 1}, {900, 900}, path)) << "no regions: just the goal";
        ASSERT_EQ(path.GetPointCount(), 1);
        EXPECT_TRUE(IsPointWalkable(none, {500, 500}, 50.0f));
    }
    {
        Polyline2 path;
        EXPECT_TRUE(FindPath(set, {450, 500}, {550, 500}, path)) << "both in the same obstacle";
        ASSERT_EQ(path.GetPointCount(), 1);
        ExpectNear(path.mPoints[0], {399.646f, 500});
    }
    {
        Polyline2 path;
        path.Append({-5, -5});
        EXPECT_TRUE(FindPath(set, {100, -50}, {100, 300}, path)) << "a start outside the region";
        ASSERT_EQ(path.GetPointCount(), 3) << "appended, not cleared";
        EXPECT_NEAR(path.mPoints[1].y, 0.354f, 0.01f);
        ExpectNear(path.mPoints[2], {100, 300});
    }
    {
        Polyline2 path;
        EXPECT_TRUE(FindPath(set, {500, 300}, {500, 590}, path)) << "a goal inside an obstacle";
        ExpectNear(path.mPoints.back(), {500, 600.354f});
    }
    {
        Polyline2 path;
        EXPECT_TRUE(FindPath(set, {500, 590}, {500, 900}, path)) << "a start inside an obstacle";
        ExpectNear(path.mPoints.front(), {500, 600.354f});
        EXPECT_EQ(path.GetPointCount(), 2);
    }
    struct Walk
    {
        Vector2 p;
        float radius;
        bool walkable;
    };
    const Walk walks[] = {{{200, 200}, 20, true}, {{500, 500}, 1, false}, {{390, 500}, 20, false},
                          {{-1, 500}, 1, false},  {{5, 500}, 20, false},  {{370, 500}, 20, true}};
    for (const Walk& w : walks)
        EXPECT_EQ(IsPointWalkable(set, w.p, w.radius), w.walkable) << w.p;
}

TEST(PathFinding, ThroughAGapAndAroundTheWallsEnds)
{
    const tools::ObstacleSetSpec spec = pathtest::HandMadeMaps()[1].spec;
    ObstacleSet set = pathtest::ReadSet(spec);
    Polyline2 path;
    ASSERT_TRUE(FindPath(set, {500, 300}, {500, 700}, path)) << "straight through the gap";
    EXPECT_EQ(path.GetPointCount(), 1);
    Polyline2 bent;
    ASSERT_TRUE(FindPath(set, {300, 400}, {700, 600}, bent));
    ASSERT_GE(bent.GetPointCount(), 2);
    bool throughGap = false;
    for (const Vector2& p : bent.mPoints)
        throughGap = throughGap || (p.x > 470 && p.x < 530 && p.y > 430 && p.y < 570);
    EXPECT_TRUE(throughGap) << "the route bends at the gap's corners";
    ExpectFreePath(spec, {300, 400}, bent);
}

TEST(PathFinding, NoPathOutOfAClosedRoom)
{
    const tools::ObstacleSetSpec spec = pathtest::HandMadeMaps()[3].spec;
    ObstacleSet set = pathtest::ReadSet(spec);
    Polyline2 path;
    EXPECT_FALSE(FindPath(set, {500, 500}, {100, 100}, path));
    ASSERT_EQ(path.GetPointCount(), 1) << "the goal alone";
    ExpectNear(path.mPoints[0], {100, 100});
    Polyline2 inside;
    EXPECT_TRUE(FindPath(set, {400, 400}, {600, 600}, inside)) << "within the room";
}

// A straight line through two opposite corners of a square crosses no edge, yet runs through it.
TEST(PathFinding, ALineThroughTwoCornersIsNotClear)
{
    const tools::ObstacleSetSpec spec = pathtest::OneRegion({pathtest::Box(400, 400, 600, 600)});
    ObstacleSet set = pathtest::ReadSet(spec);
    EXPECT_FALSE(set.Outline(1).IsCrossed({700, 700}, {300, 300})) << "no edge is crossed";
    EXPECT_FALSE(set.IsSegmentClear(0, {700, 700}, {300, 300}));
    Polyline2 path;
    ASSERT_TRUE(FindPath(set, {700, 700}, {300, 300}, path));
    EXPECT_GE(path.GetPointCount(), 2) << "not the straight line";
    const float walked = (path.mPoints[0] - Vector2(700, 700)).Length() + path.mLength;
    EXPECT_GT(walked, 632.0f) << "around (at least 632.5 by the corners), not the 565.7 through";
    ExpectFreePath(spec, {700, 700}, path);
}

// Where obstacles overlap, the corner of the hit edge may lie inside another one.
TEST(PathFinding, OverlappingObstaclesAreWalkedAround)
{
    const tools::ObstacleSetSpec spec = pathtest::HandMadeMaps()[2].spec;
    ObstacleSet set = pathtest::ReadSet(spec);
    const Vector2 cases[][2] = {{{395.126f, 587.726f}, {580.753f, 410.993f}},
                                {{250, 500}, {720, 520}},
                                {{520, 150}, {520, 800}}};
    for (const auto& c : cases)
    {
        Polyline2 path;
        EXPECT_TRUE(FindPath(set, c[0], c[1], path)) << c[0] << " to " << c[1];
        ExpectFreePath(spec, c[0], path);
    }
}

// A start in the middle of a room's wall is as near the room as the outside; it leaves where the goal
// can be reached.
TEST(PathFinding, AStartInsideAWallLeavesTowardsTheGoal)
{
    const tools::ObstacleSetSpec spec = pathtest::HandMadeMaps()[3].spec;
    ObstacleSet set = pathtest::ReadSet(spec);
    EXPECT_GT(set.MoveOutOfObstacle({310, 500}, 3).x, 320.0f) << "the first edge in point order leads into the room";
    Polyline2 out;
    ASSERT_TRUE(FindPath(set, {310, 500}, {100, 500}, out));
    EXPECT_LT(out.mPoints.front().x, 300.0f) << "left the wall on the outer side";
    Polyline2 in;
    ASSERT_TRUE(FindPath(set, {310, 500}, {500, 500}, in));
    EXPECT_GT(in.mPoints.front().x, 320.0f) << "left the wall on the room's side";
    Polyline2 goal;
    ASSERT_TRUE(FindPath(set, {100, 500}, {310, 500}, goal));
    EXPECT_LT(goal.mPoints.back().x, 300.0f) << "a goal in the wall: the side the start can reach";
}

// Kept as read: a goal in another region is brought into the start's region and the search succeeds; a
// region without a graph has no path when the straight line is blocked.
TEST(PathFinding, OtherRegionsAndRegionsWithoutGraphs)
{
    const tools::ObstacleSetSpec two = pathtest::HandMadeMaps()[4].spec;
    ObstacleSet regions = pathtest::ReadSet(two);
    Polyline2 path;
    EXPECT_TRUE(FindPath(regions, {100, 100}, {900, 500}, path));
    EXPECT_LE(path.mPoints.back().x, 480.0f) << "walks as close as it can";
    ExpectFreePath(two, {100, 100}, path);
    Vector2 along;
    int32_t crossed = -1;
    ASSERT_TRUE(regions.MoveIntoAreaAlong({-15, 954}, {875, 480}, along, crossed));
    EXPECT_EQ(crossed, 0) << "the first outline on the way is the other region's";
    Polyline2 outside;
    EXPECT_TRUE(FindPath(regions, {875, 480}, {-15, 954}, outside)) << "a goal off every region";
    EXPECT_GE(outside.mPoints.back().x, 520.0f) << "into the start's region, not the first one crossed";
    ExpectFreePath(two, {875, 480}, outside);

    tools::ObstacleSetSpec bare = pathtest::OneRegion({pathtest::Box(400, 400, 600, 600)});
    bare.withGraphs = false;
    ObstacleSet noGraph = pathtest::ReadSet(bare);
    Polyline2 blocked;
    EXPECT_FALSE(FindPath(noGraph, {500, 100}, {500, 900}, blocked));
    Polyline2 open;
    EXPECT_TRUE(FindPath(noGraph, {100, 100}, {100, 900}, open));
}

// Near a thin wall's end each side sees both corners' waypoints: the kept range runs backwards (first
// after last), and a waypoint seen from both ends is kept instead of none.
TEST(PathFinding, TrimmingKeepsAWaypointSeenFromBothEnds)
{
    const tools::ObstacleSetSpec spec = pathtest::HandMadeMaps()[5].spec;
    ObstacleSet set = pathtest::ReadSet(spec);
    const Vector2 start(400, 880);
    const Vector2 goal(600, 890);
    EXPECT_FALSE(set.IsSegmentClear(0, start, goal));
    Polyline2 path;
    ASSERT_TRUE(FindPath(set, start, goal, path));
    ASSERT_EQ(path.GetPointCount(), 2);
    EXPECT_GT(path.mPoints[0].y, 900.0f) << "over the wall's end";
    ExpectNear(path.mPoints[1], goal);
    ExpectFreePath(spec, start, path);
}

// A round obstacle of the most points an outline may have, its paths settling thousands of corners and
// keeping a thousand waypoints: each takes a moment even in the checked build.
TEST(PathFinding, AnOutlineAtTheBoundAnswersPathsInAMoment)
{
    EXPECT_TRUE(testsupport::FinishesWithin(10, [] {
        ObstacleSet set = pathtest::RoundObstacleAtTheOutlineBound();
        const std::pair<Vector2, Vector2> queries[] = {
            {{10000, 50000}, {90000, 50000}},  // round the far side
            {{50000, 5000}, {50000, 95000}},
            {{40000, 50000}, {21000, 50000}},  // out of the obstacle
        };
        bool found = true;
        int32_t settled = 0;
        for (const auto& [start, goal] : queries)
        {
            Polyline2 path;
            found = FindPath(set, start, goal, path) && found;
            settled = std::max(settled, GetLastPathSearchSettled());
        }
        return found && settled > Polyline2::kMaxOutlinePoints / 2;
    }));
}

// The largest map strewn with 10,000 small obstacles (40,004 corners) as the map writer makes them keeps
// them all: its units may not stand in them, and paths across the map go round them in free space.
TEST(PathFinding, AMapOfTenThousandSmallObstaclesKeepsThem)
{
    const tools::ObstacleSetSpec spec = pathtest::StrewnObstacles(100);
    ASSERT_EQ(spec.outlines.size(), 10001u);
    ObstacleSet set;
    ASSERT_TRUE(set.Read(tools::ObstacleSetBytes(spec)));
    int32_t corners = 0;
    for (const Polyline2& outline : set.mOutlines)
        corners += outline.CornerCount();
    EXPECT_EQ(corners, 40004);
    // The middle of obstacle (i, j) and the ground between it and the next.
    const auto middle = [](int i, int j, float off)
    {
        return Vector2(5.5f * pathtest::kStrewnCell + static_cast<float>(i) * pathtest::kStrewnSpacing + off,
                       5.5f * pathtest::kStrewnCell + static_cast<float>(j) * pathtest::kStrewnSpacing);
    };
    EXPECT_FALSE(IsPointWalkable(set, middle(0, 0, 0.0f), 8.0f));
    EXPECT_FALSE(IsPointWalkable(set, middle(99, 99, 0.0f), 8.0f));
    EXPECT_TRUE(IsPointWalkable(set, middle(50, 50, 0.5f * pathtest::kStrewnSpacing), 8.0f));
    const pathtest::Judge judge(spec);
    const float far = pathtest::kLargestMapSide - 200.0f;
    const std::pair<Vector2, Vector2> queries[] = {
        {{200.0f, middle(0, 50, 0.0f).y}, {far, middle(0, 50, 0.0f).y}},  // along a row, through a hundred
        {{200.0f, 200.0f}, {far, far}},                                    // corner to corner
        {middle(10, 20, 100.0f), middle(14, 20, -100.0f)},                 // past three
    };
    for (const auto& [start, goal] : queries)
    {
        Polyline2 path;
        ASSERT_TRUE(FindPath(set, start, goal, path)) << start << " to " << goal;
        EXPECT_GE(path.GetPointCount(), 3) << "the route bends round the obstacles in its way";
        ExpectNear(path.mPoints.back(), goal);
        Vector2 from = start;
        for (const Vector2& p : path.mPoints)
        {
            EXPECT_TRUE(judge.LegFree(0, pathtest::ToD2(from), pathtest::ToD2(p))) << from << " to " << p;
            from = p;
        }
        EXPECT_LT(path.mLength, 1.05f * (goal - start).Length()) << start << " to " << goal;
    }
}

namespace
{
// The sets of the stars (pathtest::StarSetBytes), made once: [row][graph], and for each star a judge of
// the region and that star alone.
struct StarSets
{
    ObstacleSet sets[2][2];
    std::vector<pathtest::Judge> judges[2];
};

StarSets& SharedStarSets()
{
    static StarSets shared = []
    {
        StarSets made;
        for (int row = 0; row < 2; ++row)
        {
            made.sets[row][1].Read(pathtest::StarSetBytes(row == 1, true));
            made.sets[row][0] = made.sets[row][1];
            made.sets[row][0].ClearGraphs();
            const tools::ObstacleSetSpec spec = pathtest::StarSpec(row == 1);
            for (std::size_t k = 1; k < spec.outlines.size(); ++k)
            {
                tools::ObstacleSetSpec one;
                one.outlines = {spec.outlines[0], spec.outlines[k]};
                one.outlines[0].holes = {1};
                one.regions = {0};
                made.judges[row].emplace_back(one);
            }
        }
        return made;
    }();
    return shared;
}
}  // namespace

// Stars of 4,095 corners (the outline bound), one alone and 31 in a row (126,949 corners, near the most
// a set holds), each set with a graph and without: paths round them, across them along chords through
// hundreds of spikes, out of a star's middle (where every edge is as near as the next), into it and out
// of a notch each take a moment even in the checked build (once many seconds). With a graph each is
// found, and every leg of a path found keeps out of the stars.
TEST(PathFinding, PathsRoundAndAcrossStarsOfTheMostCornersTakeAMoment)
{
    StarSets& shared = SharedStarSets();
    for (const bool row : {false, true})
    {
        const std::vector<pathtest::StarShape> stars = pathtest::StarsOf(row);
        const std::vector<pathtest::Judge>& judges = shared.judges[row ? 1 : 0];
        for (const pathtest::NamedQuery& q : pathtest::HardStarQueries(row))
        {
            for (const bool graph : {false, true})
            {
                ObstacleSet& set = shared.sets[row ? 1 : 0][graph ? 1 : 0];
                EXPECT_TRUE(testsupport::FinishesWithin(
                    2,
                    [&]
                    {
                        Polyline2 path;
                        const bool found = FindPath(set, q.start, q.goal, path);
                        if (!found)
                            return !graph;
                        // The legs from the start when it is free, each judged against the stars it comes
                        // near.
                        const bool startFree =
                            std::all_of(judges.begin(), judges.end(),
                                        [&](const pathtest::Judge& judge)
                                        { return judge.FreeRegion(pathtest::ToD2(q.start)) >= 0; });
                        Vector2 from = startFree ? q.start : path.mPoints.front();
                        for (const Vector2& p : path.mPoints)
                        {
                            for (std::size_t k = 0; k < stars.size(); ++k)
                            {
                                const pathtest::D2 middle{stars[k].x, stars[k].y};
                                if (pathtest::SegDist(middle, pathtest::ToD2(from), pathtest::ToD2(p)) <=
                                        stars[k].outer + 1.0 &&
                                    !judges[k].LegFree(0, pathtest::ToD2(from), pathtest::ToD2(p)))
                                    return false;
                            }
                            from = p;
                        }
                        return true;
                    }))
                    << q.what << (graph ? ", with a graph" : ", without a graph")
                    << ": no answer within 2 s, no path found with a graph, or a leg through a star";
            }
        }
    }
}

// A graph whose corners all see each other: every settled node relaxes all its links once, so the search
// takes a moment, not the cube of the node count.
TEST(PathFinding, AGraphOfCornersThatAllSeeEachOtherIsSearchedInAMoment)
{
    constexpr int32_t kNodes = 2000;
    EXPECT_TRUE(testsupport::FinishesWithin(5, [] {
        std::vector<VisibilityGraphNode> nodes(kNodes);
        for (int32_t i = 0; i < kNodes; ++i)
        {
            VisibilityGraphNode& node = nodes[static_cast<std::size_t>(i)];
            node.mVertex = i;
            node.mLinks.reserve(kNodes);
            for (int32_t j = 0; j < kNodes; ++j)
                node.mLinks.push_back({j, 1.0f + static_cast<float>((i * 7 + j * 13) % 101)});
        }
        VisibilityGraph graph(nodes.data(), kNodes);
        graph.ResetRecords();
        // No such target: every node is settled.
        return graph.Search(0, 0, 1, 0) == 0 && graph.GetRecord(kNodes - 1).mVisited;
    }));
}
