// The largest map strewn with 10,000 small obstacles (40,004 corners) by the map writer: its obstacle set
// written with its graph, read as a quadrant file's tail is read, and asked for paths across it. And sets
// of concave outlines at the outline bound: one star of 4,095 corners, and 31 of them in a row (126,949
// corners), each with a graph and without, asked for paths round and across them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/Debugger.h"
#include "terrain/PathFinding.h"
#include "tests/terrain/PathFixtures.h"

namespace
{
constexpr int kObstaclesPerSide = 100;

const std::string& StrewnSetBytes()
{
    static const std::string bytes = tools::ObstacleSetBytes(pathtest::StrewnObstacles(kObstaclesPerSide));
    return bytes;
}

int64_t CornersOf(const ObstacleSet& set)
{
    int64_t corners = 0;
    for (const Polyline2& outline : set.mOutlines)
        corners += outline.CornerCount();
    return corners;
}

// The writer's work: the outlines from the blocked cells and the region's graph.
void BM_LargestMapObstaclesWritten(benchmark::State& state)
{
    std::size_t size = 0;
    for (auto _ : state)
    {
        const std::string bytes = tools::ObstacleSetBytes(pathtest::StrewnObstacles(kObstaclesPerSide));
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LargestMapObstaclesWritten)->Iterations(1)->Unit(benchmark::kMillisecond);

// The set read whole, its region's graph with it, as a map's load reads it.
void BM_LargestMapObstaclesRead(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const std::string& bytes = StrewnSetBytes();
    ObstacleSet kept;
    for (auto _ : state)
    {
        ObstacleSet set;
        benchmark::DoNotOptimize(set.Read(bytes));
        kept = std::move(set);
    }
    int64_t links = 0;
    for (const VisibilityGraphNode& node : kept.Outline(0).GetNodes())
        links += node.GetLinkCount();
    state.counters["corners"] = static_cast<double>(CornersOf(kept));
    state.counters["graph_nodes"] = static_cast<double>(kept.Outline(0).GetNodes().size());
    state.counters["graph_links"] = static_cast<double>(links);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LargestMapObstaclesRead)->Unit(benchmark::kMillisecond);

// Paths right across the map: along a row of obstacles from edge to edge, and corner to corner through
// the diagonal of them.
void BM_LargestMapPathAcross(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    ObstacleSet set;
    set.Read(StrewnSetBytes());
    const bool diagonal = state.range(0) == 1;
    state.SetLabel(diagonal ? "corner to corner" : "along a row");
    const float row = 5.5f * pathtest::kStrewnCell + 50.0f * pathtest::kStrewnSpacing;
    const float far = pathtest::kLargestMapSide - 200.0f;
    const Vector2 start = diagonal ? Vector2(200.0f, 200.0f) : Vector2(200.0f, row);
    const Vector2 goal = diagonal ? Vector2(far, far) : Vector2(far, row);
    Polyline2 path;
    bool found = false;
    for (auto _ : state)
    {
        path.mPoints.clear();
        found = FindPath(set, start, goal, path);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found ? 1.0 : 0.0;
    state.counters["waypoints"] = static_cast<double>(path.GetPointCount());
    state.counters["settled"] = static_cast<double>(GetLastPathSearchSettled());
    const float length = path.mLength + (path.mPoints.empty() ? 0.0f : (path.mPoints.front() - start).Length());
    state.counters["length_over_straight"] = length / (goal - start).Length();
}
BENCHMARK(BM_LargestMapPathAcross)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each query timed as the least of three tries, in microseconds, into `times` in the queries' order; how
// many found a path.
int TimeQueries(ObstacleSet& set, const std::vector<std::pair<Vector2, Vector2>>& queries,
                std::vector<double>& times)
{
    times.clear();
    int found = 0;
    Polyline2 path;
    for (const auto& [start, goal] : queries)
    {
        double least = 1e30;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            path.mPoints.clear();
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = FindPath(set, start, goal, path);
            least = std::min(least,
                             std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            found += attempt == 0 && ok ? 1 : 0;
        }
        times.push_back(least);
    }
    return found;
}

// 1,000 random pairs over the map, each timed as the least of three tries: the median, the 99th
// percentile and the slowest, and how many found a path.
void BM_LargestMapPathQuerySpread(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    ObstacleSet set;
    set.Read(StrewnSetBytes());
    std::mt19937 random(11u);
    std::uniform_real_distribution<float> coordinate(0.0f, pathtest::kLargestMapSide);
    std::vector<std::pair<Vector2, Vector2>> queries;
    for (int i = 0; i < 1000; ++i)
        queries.push_back({{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}});
    std::vector<double> times;
    int found = 0;
    for (auto _ : state)
        found = TimeQueries(set, queries, times);
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["max_us"] = times.back();
    state.counters["found"] = found;
}
BENCHMARK(BM_LargestMapPathQuerySpread)->Iterations(1)->Unit(benchmark::kMillisecond);

// Paths on the stars (pathtest::StarSetBytes): the hard ones (round and across the stars, along chords
// through hundreds of spikes, into and out of a star's middle and its notches) and 200 random pairs, each
// timed as the least of three tries: the median and the slowest, and how many found a path; and the
// time the set took to read (once). Arguments: the row of 31 stars (1) or the one star (0); with a graph
// (1) or without (0).
void BM_StarPathQuerySpread(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const bool row = state.range(0) == 1;
    const bool graph = state.range(1) == 1;
    state.SetLabel(std::string(row ? "31 stars" : "one star") + (graph ? ", with a graph" : ", no graph"));
    const std::string bytes = pathtest::StarSetBytes(row, graph);
    ObstacleSet set;
    const auto readStart = std::chrono::steady_clock::now();
    set.Read(bytes);
    const double readUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - readStart).count();
    std::vector<std::pair<Vector2, Vector2>> queries;
    for (const pathtest::NamedQuery& q : pathtest::HardStarQueries(row))
        queries.push_back({q.start, q.goal});
    const std::size_t hard = queries.size();
    std::mt19937 random(13u);
    std::uniform_real_distribution<float> x(
        0.0f, row ? pathtest::kRowStarSpacing * (pathtest::kStarsInARow + 1) : 100000.0f);
    std::uniform_real_distribution<float> y(0.0f, row ? 2.0f * pathtest::kRowStarSpacing : 100000.0f);
    for (int i = 0; i < 200; ++i)
        queries.push_back({{x(random), y(random)}, {x(random), y(random)}});
    std::vector<double> times;
    double hardest = 0.0;
    int found = 0;
    for (auto _ : state)
        found = TimeQueries(set, queries, times);
    for (std::size_t i = 0; i < hard; ++i)
        hardest = std::max(hardest, times[i]);
    std::sort(times.begin(), times.end());
    state.counters["corners"] = static_cast<double>(CornersOf(set));
    state.counters["read_us"] = readUs;
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["max_us"] = times.back();
    state.counters["hardest_named_us"] = hardest;
    state.counters["found"] = found;
    state.counters["queries"] = static_cast<double>(queries.size());
}
BENCHMARK(BM_StarPathQuerySpread)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
}  // namespace
