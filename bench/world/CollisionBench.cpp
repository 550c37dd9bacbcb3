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

// The detector's frame with crowds that grow denser: n upright creatures of radius 12 gathered round four
// hives of radius 60, each stepping towards its hive every frame, so a larger n packs them tighter rather
// than spreading them wider. Each creature lies apart from the next in memory, as the game's do among
// their other parts. Timed once the crowds have settled.
void BM_CrowdCollisionFrame(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    constexpr int kHives = 4;
    const Vector3 hives[kHives] = {{2000, 2000, 0}, {6000, 2000, 0}, {2000, 6000, 0}, {6000, 6000, 0}};
    World world;
    for (int h = 0; h < kHives; ++h)
    {
        auto* hive = new Mover();
        hive->GameThing::s.mId = n + h + 1;
        hive->GameThing::s.mCollisionType = CollisionType::Cylinder | CollisionType::Collidable;
        hive->GameThing::s.mCollisionRadius = 60.0f;
        hive->SetPosition(hives[h]);
        world.AddThing(hive);
    }
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> out(80.0f, 400.0f);
    std::vector<Mover*> creatures;
    std::vector<std::unique_ptr<char[]>> apart;
    for (int i = 0; i < n; ++i)
    {
        auto* creature = new Mover();
        apart.push_back(std::make_unique<char[]>(2048));
        creature->GameThing::s.mId = i + 1;
        creature->GameThing::s.mCollisionType = CollisionType::Cylinder | CollisionType::Collidable |
                                                CollisionType::ActiveCollider | CollisionType::Pushable;
        creature->GameThing::s.mCollisionRadius = 12.0f;
        creature->GameThing::s.mCollisionCenter = Vector3(0.0f, 0.0f, 12.0f);
        creature->mMass = 1.0f;
        const float angle = turn(random);
        const float distance = out(random);
        creature->SetPosition(hives[i % kHives] + Vector3(std::cos(angle), std::sin(angle), 0.0f) * distance);
        world.AddThing(creature);
        creatures.push_back(creature);
    }
    CollisionDetector& detector = *world.GetCollisionDetector();
    const auto frame = [&]
    {
        for (size_t i = 0; i < creatures.size(); ++i)
        {
            Mover* m = creatures[i];
            Vector3 towards = hives[i % kHives] - m->GetPosition();
            towards.z = 0.0f;
            const float length = towards.Length();
            if (length > 1.0f)
                m->SetPosition(m->GetPosition() + towards * (40.0f * 0.033f / length));
            m->SetVelocity(Vector3(0.0f, 0.0f, 0.0f));
        }
        detector.ResolveCollisions();
        detector.ClearBuilt();
        detector.Rebuild();
    };
    detector.Rebuild();
    for (int settle = 0; settle < 300; ++settle)
        frame();
    const uint64_t visitedBefore = detector.GetCandidatesVisited();
    for (auto _ : state)
        frame();
    state.counters["things"] = n + kHives;
    state.counters["candidates_per_thing"] =
        static_cast<double>(detector.GetCandidatesVisited() - visitedBefore) /
        (static_cast<double>(n + kHives) * static_cast<double>(state.iterations()));
    state.counters["ns_per_thing"] =
        benchmark::Counter(static_cast<double>(n + kHives) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrowdCollisionFrame)->Arg(40)->Arg(160)->Arg(640)->Arg(2560)->Unit(benchmark::kMicrosecond);
}  // namespace
