#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "core/Debugger.h"
#include "terrain/PathFinding.h"
#include "tests/terrain/PathFixtures.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/ObstacleSetWriter.h"
#include "tools/writers/QuadrantFileWriter.h"

namespace
{
struct Query
{
    Vector2 start;
    Vector2 goal;
};

std::vector<Query> RandomQueries(float side, int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0.0f, side);
    std::vector<Query> queries;
    for (int i = 0; i < count; ++i)
        queries.push_back({{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}});
    return queries;
}

// Path queries over a fixed set of random pairs: the median time of one query, the graph nodes settled
// per query (exact for the set), and the found paths' length against the true shortest route.
void RunPathQueries(benchmark::State& state, const tools::ObstacleSetSpec& spec, float side)
{
    TheDebugger().SetEcho(false);
    ObstacleSet set = pathtest::ReadSet(spec);
    const std::vector<Query> queries = RandomQueries(side, 1000, 99u);
    long settled = 0;
    long searched = 0;
    double ratioSum = 0.0;
    double worstRatio = 1.0;
    int measured = 0;
    const pathtest::Judge judge(spec);
    for (const Query& q : queries)
    {
        Polyline2 path;
        const bool found = FindPath(set, q.start, q.goal, path);
        settled += GetLastPathSearchSettled();
        searched += GetLastPathSearchSettled() > 0 ? 1 : 0;
        if (!found)
            continue;
        const pathtest::Verdict v = pathtest::JudgePath(judge, q.start, path, true);
        if (v.shortest > 1.0)
        {
            const double ratio = v.length / v.shortest;
            ratioSum += ratio;
            worstRatio = std::max(worstRatio, ratio);
            ++measured;
        }
    }
    std::vector<double> times;
    times.reserve(queries.size());
    Polyline2 path;
    std::size_t next = 0;
    for (auto _ : state)
    {
        const Query& q = queries[next++ % queries.size()];
        path.mPoints.clear();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FindPath(set, q.start, q.goal, path));
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["worst_us"] = times.empty() ? 0.0 : times.back();
    state.counters["settled_per_query"] = static_cast<double>(settled) / static_cast<double>(queries.size());
    state.counters["settled_per_search"] = searched ? static_cast<double>(settled) / static_cast<double>(searched) : 0.0;
    state.counters["searches"] = static_cast<double>(searched);
    state.counters["length_ratio_mean"] = measured ? ratioSum / measured : 1.0;
    state.counters["length_ratio_worst"] = worstRatio;
}

void BM_PathQueryDemoMap(benchmark::State& state)
{
    const float side = 1024.0f * static_cast<float>(tools::kDemoQuadrantsPerSide);
    const tools::QuadrantMap demo = tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide);
    const tools::MapObstacles obstacles = tools::ObstaclesFromHeights(demo.height, side, tools::kDemoWaterLevel);
    RunPathQueries(state, state.range(0) == 0 ? obstacles.first : obstacles.second, side);
}
BENCHMARK(BM_PathQueryDemoMap)->Arg(0)->Arg(1)->Iterations(20000);

// Every one of 10,000 random pairs of the demo map timed (the map's sets as the game reads them): the
// median, the 99th percentile and the slowest query. Each pair's time is the least of three tries: on a
// busy machine a single try is now and then cut by the scheduler for a tick or two (4 ms each), which
// made the slowest of single tries look like a query of several milliseconds.
void BM_PathQuerySpreadDemoMap(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const float side = 1024.0f * static_cast<float>(tools::kDemoQuadrantsPerSide);
    const tools::QuadrantMap demo = tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide);
    const tools::MapObstacles obstacles = tools::ObstaclesFromHeights(demo.height, side, tools::kDemoWaterLevel);
    ObstacleSet set = pathtest::ReadSet(state.range(0) == 0 ? obstacles.first : obstacles.second);
    const std::vector<Query> queries = RandomQueries(side, 10000, 7u);
    std::vector<double> times;
    times.reserve(queries.size());
    Polyline2 path;
    for (auto _ : state)
    {
        times.clear();
        for (const Query& q : queries)
        {
            // The least of three tries: a query's own cost, not the machine's interruptions.
            double least = 1e30;
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                path.mPoints.clear();
                const auto t0 = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(FindPath(set, q.start, q.goal, path));
                least = std::min(
                    least, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            }
            times.push_back(least);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["max_us"] = times.back();
}
BENCHMARK(BM_PathQuerySpreadDemoMap)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PathQueryHandMadeMap(benchmark::State& state)
{
    const pathtest::NamedMap map = pathtest::HandMadeMaps()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(map.name);
    RunPathQueries(state, map.spec, 1000.0f);
}
BENCHMARK(BM_PathQueryHandMadeMap)->DenseRange(0, 5)->Iterations(5000);
}  // namespace
