#include <benchmark/benchmark.h>

#include "core/Debugger.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
// A world of `count` things spread over the map, some with lifetimes.
void Populate(World& world, int count)
{
    GameThing* prototype = new GameThing();
    prototype->mName = "Marker";
    world.mTemplates.AddTail(prototype);
    for (int i = 0; i < count; ++i)
    {
        GameThing* thing = prototype->Clone();
        thing->s.mId = i + 1;
        thing->s.mDuration = (i % 4 == 0) ? 1.0e6f : 0.0f;
        thing->SetPosition(
            Vector3(static_cast<float>((i * 131) % 16384), static_cast<float>((i * 71) % 16384), 0.0f));
        world.AddThing(thing);
    }
}

// The simulation tick's world work: the tick to every thing, then the world's upkeep.
void BM_WorldTick(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    World world;
    Populate(world, static_cast<int>(state.range(0)));
    float seconds = 0.033f;
    for (auto _ : state)
    {
        world.BroadcastMessage(ThingMsgTick, &seconds, 0);
        world.Update(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldTick)->Arg(1000)->Arg(4000);

// The grid rebuild that every fourth second of play pays.
void BM_GridRebuild(benchmark::State& state)
{
    World world;
    Populate(world, static_cast<int>(state.range(0)));
    for (auto _ : state)
        world.mThingGrid.Rebuild(world.mThingTable);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridRebuild)->Arg(4000);

void BM_FindById(benchmark::State& state)
{
    World world;
    Populate(world, 4000);
    int32_t id = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(world.FindThing(id));
        id = id % 4000 + 1;
    }
}
BENCHMARK(BM_FindById);
}  // namespace
