// Outlines of many corners: the hull of a round outline as every read computes it, an obstacle set of one
// outline of the most points an outline may have read whole, and the slowest kinds of path query on it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/Debugger.h"
#include "terrain/PathFinding.h"
#include "tests/terrain/PathFixtures.h"

namespace
{
// A closed round outline of `corners` corners, radius 25000, its points rounded to floats as a file holds
// them.
Polyline2 RoundOutline(int32_t corners)
{
    Polyline2 outline;
    for (int32_t i = 0; i <= corners; ++i)
    {
        const double angle = 6.283185307179586 * (i % corners) / corners;
        outline.Append(Vector2(static_cast<float>(30000.0 + 25000.0 * std::cos(angle)),
                               static_cast<float>(30000.0 + 25000.0 * std::sin(angle))));
    }
    return outline;
}

void BM_OutlineHull(benchmark::State& state)
{
    Polyline2 outline = RoundOutline(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        outline.ComputeConvexHull();
        benchmark::DoNotOptimize(outline.mHull.data());
    }
    state.counters["hull_corners"] = static_cast<double>(outline.mHull.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutlineHull)->Arg(4096)->Arg(200000)->Unit(benchmark::kMillisecond);

// The set of an outline at the bound read whole, its region's graph with it.
void BM_ObstacleSetReadAtTheOutlineBound(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const std::string bytes = tools::RoundObstacleSetBytes(Polyline2::kMaxOutlinePoints - 1);
    for (auto _ : state)
    {
        ObstacleSet set;
        benchmark::DoNotOptimize(set.Read(bytes));
    }
}
BENCHMARK(BM_ObstacleSetReadAtTheOutlineBound)->Unit(benchmark::kMillisecond);

// Paths on that set: round the obstacle's far side (the search settles every corner and the route keeps
// a thousand waypoints), and out of the obstacle (every edge's way out is tried).
void BM_PathQueryAtTheOutlineBound(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    ObstacleSet set = pathtest::RoundObstacleAtTheOutlineBound();
    const bool around = state.range(0) == 0;
    state.SetLabel(around ? "round the far side" : "out of the obstacle");
    const Vector2 start = around ? Vector2(10000, 50000) : Vector2(40000, 50000);
    const Vector2 goal = around ? Vector2(90000, 50000) : Vector2(21000, 50000);
    Polyline2 path;
    for (auto _ : state)
    {
        path.mPoints.clear();
        benchmark::DoNotOptimize(FindPath(set, start, goal, path));
    }
    state.counters["waypoints"] = static_cast<double>(path.GetPointCount());
    state.counters["settled"] = static_cast<double>(GetLastPathSearchSettled());
}
BENCHMARK(BM_PathQueryAtTheOutlineBound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
