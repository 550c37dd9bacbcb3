// Over many random start and goal pairs, on hand-made maps and on the demo map: every leg of a found
// path lies in free space, and "no path" is answered only where the judge finds no route either. And,
// there and round stars, every point of a found path lies where the set itself lets a walker stand.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "terrain/PathFinding.h"
#include "tests/terrain/PathFixtures.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/QuadrantFileWriter.h"

namespace
{
struct Tally
{
    int queries = 0;
    int found = 0;
    int blockedLegs = 0;
    int falseNoPath = 0;
    std::string firstFailure;
};

Tally RunPairs(const tools::ObstacleSetSpec& spec, float side, int pairs, uint32_t seed)
{
    ObstacleSet set = pathtest::ReadSet(spec);
    const pathtest::Judge judge(spec);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-20.0f, side + 20.0f);
    Tally tally;
    for (int i = 0; i < pairs; ++i)
    {
        const Vector2 start(coordinate(random), coordinate(random));
        const Vector2 goal(coordinate(random), coordinate(random));
        Polyline2 path;
        const bool found = FindPath(set, start, goal, path);
        const pathtest::Verdict verdict = pathtest::JudgePath(judge, start, path, found);
        ++tally.queries;
        tally.found += found ? 1 : 0;
        const bool bad = (found && !verdict.legsFree) || (!found && verdict.reachable);
        tally.blockedLegs += found && !verdict.legsFree ? 1 : 0;
        tally.falseNoPath += !found && verdict.reachable ? 1 : 0;
        if (bad && tally.firstFailure.empty())
        {
            std::ostringstream text;
            text << "start " << start << " goal " << goal << (found ? " found:" : " not found:");
            for (const Vector2& p : path.mPoints)
                text << ' ' << p;
            tally.firstFailure = text.str();
        }
    }
    return tally;
}

// Where the set lets a walker stand: walkable by its own test, or on the outline of an obstacle inside a
// region (paths turn at obstacles' corners), but never inside one.
bool StandsOnGround(const ObstacleSet& set, const Vector2& p)
{
    if (IsPointWalkable(set, p, 0.0f))
        return true;
    int32_t region = 0;
    if (!set.FindRegion(p, region))
        return false;
    for (int32_t h : set.Outline(region).mHoles)
        if (set.Outline(h).Contains(p) && set.Outline(h).EdgeDistanceSquared(p) > 0.0f)
            return false;
    return true;
}

// Whether a path from start to goal is found; `off` tells the pair and the first point of the path found
// that does not stand on the ground, empty when every point does.
bool FindPathOnGround(ObstacleSet& set, const Vector2& start, const Vector2& goal, std::string& off)
{
    off.clear();
    Polyline2 path;
    if (!FindPath(set, start, goal, path))
        return false;
    for (int32_t k = 0; k < path.GetPointCount(); ++k)
    {
        if (StandsOnGround(set, path.mPoints[static_cast<std::size_t>(k)]))
            continue;
        std::ostringstream text;
        text.precision(9);
        text << "start " << start << " goal " << goal << ": point " << k << " of " << path.GetPointCount()
             << ", " << path.mPoints[static_cast<std::size_t>(k)];
        off = text.str();
        break;
    }
    return true;
}

// Paths between `pairs` seeded random pairs of points in the square (low, low)-(high, high), or with
// `endsOutside` between pairs of points that are both not walkable: every point of each path found
// stands on the ground.
void ExpectPathsOnTheGround(const std::string& name, ObstacleSet& set, float low, float high, int pairs,
                            bool endsOutside)
{
    std::mt19937 random(20270101u);
    std::uniform_real_distribution<float> coordinate(low, high);
    const auto draw = [&]
    {
        for (;;)
        {
            const Vector2 p(coordinate(random), coordinate(random));
            if (!endsOutside || !IsPointWalkable(set, p, 0.0f))
                return p;
        }
    };
    int found = 0;
    int offGround = 0;
    std::string off;
    std::string first;
    for (int i = 0; i < pairs; ++i)
    {
        const Vector2 start = draw();
        const Vector2 goal = draw();
        if (!FindPathOnGround(set, start, goal, off))
            continue;
        ++found;
        if (!off.empty() && offGround++ == 0)
            first = off;
    }
    EXPECT_EQ(offGround, 0) << name << ": " << offGround << " of " << found
                            << " paths found have a point off the ground; the first, " << first;
    EXPECT_GT(found, 0) << name;
}
}  // namespace

// Round a region shaped as a star, from outside it to outside it: the ends are corrected into spikes
// narrower than a correction's step, or beside corners so sharp that the step rounds to either side; and
// where a line crosses a spike's side rounds a hair to either side. Round the stars, the ways out of an
// obstacle lie beside sharp corners. And, a few hundred pairs each, the hand-made maps and the demo map's
// sets.
TEST(PathInvariant, EveryPointOfAFoundPathStandsOnTheGround)
{
    {
        ObstacleSet star = pathtest::ReadSet(pathtest::StarRegionSpec());
        ExpectPathsOnTheGround("a star-shaped region", star, 0.0f, pathtest::kStarRegionSquare, 500, true);
        // From its middle into a spike: the path keeps where its line crosses the spike's side.
        std::string off;
        EXPECT_TRUE(FindPathOnGround(star, {12156.3994f, 11996.1855f}, {20851.8633f, 20103.0898f}, off));
        EXPECT_EQ(off, "");
    }
    for (const bool graph : {false, true})
    {
        ObstacleSet stars;
        stars.Read(pathtest::StarSetBytes(false, graph));
        ExpectPathsOnTheGround(graph ? "a star, with a graph" : "a star", stars, 0.0f, 100000.0f,
                               graph ? 80 : 200, false);
    }
    for (const pathtest::NamedMap& map : pathtest::HandMadeMaps())
    {
        ObstacleSet set = pathtest::ReadSet(map.spec);
        ExpectPathsOnTheGround(map.name, set, -20.0f, 1020.0f, 300, false);
    }
    const float side = 1024.0f * static_cast<float>(tools::kDemoQuadrantsPerSide);
    const tools::QuadrantMap demo = tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide);
    const tools::MapObstacles obstacles =
        tools::ObstaclesFromHeights(demo.height, side, tools::kDemoWaterLevel);
    for (const tools::ObstacleSetSpec* spec : {&obstacles.first, &obstacles.second})
    {
        ObstacleSet set = pathtest::ReadSet(*spec);
        ExpectPathsOnTheGround(
            spec == &obstacles.first ? "the demo map's first set" : "the demo map's second set", set, -20.0f,
            side + 20.0f, 300, false);
    }
}

TEST(PathInvariant, EveryLegOfEveryPathStaysInFreeSpaceOnHandMadeMaps)
{
    for (const pathtest::NamedMap& map : pathtest::HandMadeMaps())
    {
        const Tally tally = RunPairs(map.spec, 1000.0f, 1500, 20261212u);
        EXPECT_EQ(tally.blockedLegs, 0) << map.name << ": " << tally.firstFailure;
        EXPECT_EQ(tally.falseNoPath, 0) << map.name << ": " << tally.firstFailure;
        EXPECT_GT(tally.found, tally.queries / 2) << map.name;
    }
}

TEST(PathInvariant, EveryLegOfEveryPathStaysInFreeSpaceOnTheDemoMap)
{
    const float side = 1024.0f * static_cast<float>(tools::kDemoQuadrantsPerSide);
    const tools::QuadrantMap demo = tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide);
    const tools::MapObstacles obstacles = tools::ObstaclesFromHeights(demo.height, side, tools::kDemoWaterLevel);
    for (const tools::ObstacleSetSpec* spec : {&obstacles.first, &obstacles.second})
    {
        ASSERT_GT(spec->outlines.size(), 1u) << "the lake is an obstacle";
        const Tally tally = RunPairs(*spec, side, 600, 7u);
        EXPECT_EQ(tally.blockedLegs, 0) << tally.firstFailure;
        EXPECT_EQ(tally.falseNoPath, 0) << tally.firstFailure;
    }
}
