#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/Debugger.h"
#include "world/CollisionDetector.h"
#include "world/Mover.h"
#include "world/World.h"

namespace
{
// The collision detector's frame (rebuild and pair walk) with n moving things spread at the same density
// whatever n is: pushable spheres of radius 10, one per 60 x 60 units, each moving a step a frame.
void BM_CollisionFrame(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    const float side = std::sqrt(static_cast<float>(n)) * 60.0f;
    World world;
    std::mt19937 random(5u);
    std::uniform_real_distribution<float> place(100.0f, 100.0f + side);
    std::uniform_real_distribution<float> speed(-30.0f, 30.0f);
    std::vector<Mover*> movers;
    for (int i = 0; i < n; ++i)
    {
        auto* mover = new Mover();
        mover->GameThing::s.mId = i + 1;
        mover->GameThing::s.mCollisionType = CollisionType::Sphere | CollisionType::Collidable |
                                             CollisionType::ActiveCollider | CollisionType::Pushable;
        mover->GameThing::s.mCollisionRadius = 10.0f;
        mover->mMass = 1.0f;
        mover->SetPosition(Vector3(place(random), place(random), 0.0f));
        mover->SetVelocity(Vector3(speed(random), speed(random), 0.0f));
        world.AddThing(mover);
        movers.push_back(mover);
    }
    CollisionDetector& detector = *world.GetCollisionDetector();
    detector.Rebuild();
    const uint64_t visitedBefore = detector.GetCandidatesVisited();
    for (auto _ : state)
    {
        for (Mover* m : movers)
        {
            Vector3 p = m->GetPosition() + m->GetVelocity() * 0.033f;
            // Bounce off the edges of the field.
            if (p.x < 100.0f || p.x > 100.0f + side || p.y < 100.0f || p.y > 100.0f + side)
            {
                m->SetVelocity(m->GetVelocity() * -1.0f);
                p = m->GetPosition();
            }
            m->SetPosition(p);
        }
        detector.ResolveCollisions();
        detector.ClearBuilt();
        detector.Rebuild();
    }
    state.counters["things"] = n;
    // The pair walk's work per thing and frame: flat when the cost is linear in the things.
    state.counters["candidates_per_thing"] =
        static_cast<double>(detector.GetCandidatesVisited() - visitedBefore) /
        (static_cast<double>(n) * static_cast<double>(state.iterations()));
    state.counters["ns_per_thing"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_CollisionFrame)->RangeMultiplier(2)->Range(250, 4000)->Unit(benchmark::kMicrosecond);
}  // namespace
