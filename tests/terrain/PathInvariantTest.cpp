// Over many random start and goal pairs, on hand-made maps and on the demo map: every leg of a found
// path lies in free space, and "no path" is answered only where the judge finds no route either.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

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
}  // namespace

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
