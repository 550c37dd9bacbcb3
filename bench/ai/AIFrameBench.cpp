#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/AI.h"
#include "ai/MoveTasks.h"
#include "bench/support/DemoUnitsWorld.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "world/World.h"

namespace
{
// The brains' frame: 1,000 creatures of four armies spread over a map of 8 x 8 quadrants, each walking
// a long way with a queued order behind its walk; a frame of 33 ms updates every brain (about one in
// sixty thinks and scans its contacts).
void BM_AIFrame(benchmark::State& state)
{
    benchsupport::DemoUnitsWorld demo;
    World& world = demo.GetWorld();

    const char* kinds[] = {"AAA", "Strider1", "Floater1", "Crawler1"};
    std::vector<AI*> brains;
    for (int i = 0; i < state.range(0); ++i)
    {
        const Vector3 at(static_cast<float>((i * 131) % 8192), static_cast<float>((i * 71) % 8192), 0.0f);
        auto* unit = AsCreature(SpawnObject(1 + i % 4, world.FindPrototype(kinds[i % 4]), &at, 0));
        if (!unit || !AsAI(unit->GetBrain()))
            continue;
        AI* brain = AsAI(unit->GetBrain());
        brain->mThinkTimer = static_cast<float>(i % 60) * 0.0333f;
        brain->mThinkNow = 0;
        brain->AddTask(std::make_unique<MoveToPosition>(brain, unit->GetId(),
                                                        at + Vector3(3000.0f, 1000.0f, 0.0f), true));
        auto order = std::make_unique<Order>();
        order->code = OrderMove;
        order->position = at;
        brain->AppendOrder(std::move(order));
        brains.push_back(brain);
    }
    for (AI* brain : brains)
        brain->Update(0.0f);  // the walks plan their paths
    for (auto _ : state)
        for (AI* brain : brains)
            brain->Update(0.033f);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(brains.size()));
}
BENCHMARK(BM_AIFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace
