#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/DemoUnitsWorld.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "world/World.h"

namespace
{
// The deciding server's frame (every thing's ticks, the world's upkeep) over 1,000 creatures of the
// demo's four kinds and 100 finished buildings of its kinds, spread over a map of 8 x 8 quadrants.
void BM_ThingsFrame(benchmark::State& state)
{
    benchsupport::DemoUnitsWorld demo;
    World& world = demo.GetWorld();

    const char* creatures[] = {"AAA", "Strider1", "Floater1", "Crawler1"};
    const char* buildings[] = {"Barracks", "AnimaPlant", "GreenStorage", "GunTower1", "Fence", "HiveBld1"};
    const auto place = [&](const char* name, int i)
    {
        const Vector3 at(static_cast<float>((i * 131) % 8192), static_cast<float>((i * 71) % 8192), 0.0f);
        return SpawnObject(1 + i % 4, world.FindPrototype(name), &at, 0);
    };
    for (int i = 0; i < state.range(0); ++i)
        place(creatures[i % 4], i);
    for (int i = 0; i < state.range(1); ++i)
        if (auto* building = AsBuilding(place(buildings[i % 6], 5000 + i)))
            building->mBuildProgress = Building::kDone;
    for (auto _ : state)
        demo.GetServer().Update(0.033f);
    state.SetItemsProcessed(state.iterations() * (state.range(0) + state.range(1)));
}
BENCHMARK(BM_ThingsFrame)->Args({1000, 100})->Unit(benchmark::kMicrosecond);
}  // namespace
