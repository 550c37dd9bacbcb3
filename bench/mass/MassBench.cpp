// Massed armies: the skirmish with each army's creatures grown to 1, 4 and 16 sets (the scenario writer's
// army scale), every creature gathered round its hive as the armies stand before the first wave. Each run
// starts its scale's game afresh, plays its first seconds, then times a frame at a time through the
// gathering and the first wave's march: the server's update alone (the simulation), or the whole frame
// (the game's tick and its picture at 640 x 480 on one raster thread). Beside the time: the things alive
// on average and the cost per thing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "frontend/StateHandlers.h"
#include "platform/gfx/Device3D.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/SkirmishScenario.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
constexpr uint32_t kFrameMs = 33;
constexpr float kFrameSeconds = 0.033f;
// Played before the timing: the start's orders given and the creatures on their feet.
constexpr uint32_t kGatherMs = 5000;
// Timed: the last seconds of the gathering and the first wave's march (the wave sets off at 20 s).
constexpr int kTimedFrames = 600;

std::string ScenarioName(int scale)
{
    return "massed" + std::to_string(scale) + ".kst";
}

// The program up on the first scale's game, every scale's scenario written beside the demo's.
bool StartProgram()
{
    // One folder per run, gone at its end: runs side by side must not remove each other's data.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorrin-mass-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    std::filesystem::copy(QUORRIN_DATA_DIR, folder, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(folder);
    for (int scale : {1, 4, 16})
        if (!tools::WriteKstFile((folder / "scenarios" / ScenarioName(scale)).string(),
                                 tools::BuildHollowmereScenario(scale).kst))
            return false;
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    // Pictures only where a run asks for them.
    setenv("QUORRIN_DRAW_EVERY", "0", 1);
    platform::UseFixedClock(kFrameMs, 0);
    TheDebugger().SetEcho(false);
    gStateHandlers = &FrontEndStateHandlers();
    InstallMenuServices(gGameServices);
    Game& game = TheGame();
    if (game.Init(("window kst=" + ScenarioName(1)).c_str()) != 0)
        return false;
    game.EnterFirstState();
    return true;
}

// The scale's game from its start, played to the gathering; false when it did not get there.
bool StartScale(int scale)
{
    static const bool programUp = StartProgram();
    if (!programUp)
        return false;
    Game& game = TheGame();
    const std::string name = ScenarioName(scale);
    std::strncpy(game.mSetup.mScenario, name.c_str(), sizeof(game.mSetup.mScenario) - 1);
    Random::Seed(0);
    game.StartGame();
    if (!game.IsGameLoaded())
        return false;
    const uint32_t start = game.GetElapsedMs();
    while (game.mWorld && game.GetElapsedMs() - start < kGatherMs)
    {
        platform::AdvanceFrame();
        game.Tick();
    }
    return game.mWorld != nullptr;
}

int CreaturesAlive()
{
    int count = 0;
    for (const GameThing* thing : TheGame().mWorld->GetThingTable())
        count += thing->IsKind(ThingKind::Creature) ? 1 : 0;
    return count;
}

uint64_t CandidatesVisited()
{
    const World* world = TheGame().mWorld;
    return world && world->GetCollisionDetector() ? world->GetCollisionDetector()->GetCandidatesVisited() : 0;
}

// Pairs of creatures whose ground circles overlap by more than a quarter of the smaller radius: a crowd
// that piles up rather than pushing apart.
int OverlappingCreatures()
{
    std::vector<const GameThing*> creatures;
    for (const GameThing* thing : TheGame().mWorld->GetThingTable())
        if (thing->IsKind(ThingKind::Creature) && thing->IsActive())
            creatures.push_back(thing);
    int pairs = 0;
    for (size_t a = 0; a < creatures.size(); ++a)
        for (size_t b = a + 1; b < creatures.size(); ++b)
        {
            const Vector3 d = creatures[a]->GetPosition() - creatures[b]->GetPosition();
            const float ra = creatures[a]->GetCollisionRadius();
            const float rb = creatures[b]->GetCollisionRadius();
            const float apart = std::sqrt(d.x * d.x + d.y * d.y);
            pairs += apart < ra + rb - 0.25f * std::min(ra, rb) ? 1 : 0;
        }
    return pairs;
}

// Beside the time: the things alive, the cost per thing and frame, and the collision candidates the pair walk
// met per thing and frame.
void Report(benchmark::State& state, double thingsSum, double creaturesSum,
            std::chrono::steady_clock::duration spent, uint64_t candidates)
{
    const double frames = static_cast<double>(state.iterations());
    const double things = thingsSum / frames;
    const double creatures = creaturesSum / frames;
    const double frameUs = std::chrono::duration<double, std::micro>(spent).count() / frames;
    state.counters["things"] = things;
    state.counters["us_per_thing"] = things > 0.0 ? frameUs / things : 0.0;
    // Creatures are most of the work, and the share of them grows with the scale.
    state.counters["creatures"] = creatures;
    state.counters["us_per_creature"] = creatures > 0.0 ? frameUs / creatures : 0.0;
    state.counters["candidates_per_thing"] = things > 0.0 ? static_cast<double>(candidates) / thingsSum : 0.0;
    state.counters["overlaps_at_end"] = OverlappingCreatures();
}

// Times frames of the game at the benchmark's scale, the simulation alone or the whole frame drawn on one
// raster thread, and reports them per thing and per creature.
void TimeMassedFrames(benchmark::State& state, bool drawn)
{
    if (!StartScale(static_cast<int>(state.range(0))))
    {
        state.SkipWithError("the massed skirmish did not start");
        return;
    }
    Game& game = TheGame();
    if (drawn)
        TheRenderer().mDevice->SetRasterThreads(1);
    double things = 0.0;
    double creatures = 0.0;
    const uint64_t candidates = CandidatesVisited();
    // Only the frames themselves are timed, not the counting beside them.
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        platform::AdvanceFrame();
        if (drawn)
            game.Tick();
        else
            UpdateServer(kFrameSeconds);
        if (!game.mWorld)
        {
            state.SkipWithError("the game ended while timed");
            return;
        }
        if (drawn)
            game.RenderFrame();
        spent += std::chrono::steady_clock::now() - begin;
        things += game.mWorld->GetThingTable().GetCount();
        creatures += CreaturesAlive();
    }
    Report(state, things, creatures, spent, CandidatesVisited() - candidates);
}

void BM_MassedSimulation(benchmark::State& state)
{
    TimeMassedFrames(state, false);
}
BENCHMARK(BM_MassedSimulation)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(kTimedFrames)
    ->Unit(benchmark::kMillisecond);

void BM_MassedFrame(benchmark::State& state)
{
    TimeMassedFrames(state, true);
}
BENCHMARK(BM_MassedFrame)->Arg(1)->Arg(4)->Arg(16)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond);
}  // namespace
