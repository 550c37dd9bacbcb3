// The game's frame in the skirmish's busiest minute, nothing drawn: the server's update, the world and
// its things, every brain and the effects, as the running game steps them at 100 ms a frame. The
// skirmish is played with no input from its start to the minute; each iteration is one frame of that
// minute. Every repetition starts the skirmish afresh (untimed) on the fixed clock and the same seed, so
// each times the same minute. Beside the time: the things alive, on average over the minute and at its
// end, and the game time at the end (the same in every repetition).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/Game.h"
#include "app/GameServices.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "world/World.h"

namespace
{
constexpr uint32_t kFrameMs = 100;
// The minute of the most things alive: from the first wave to the fall of the hives.
constexpr uint32_t kBusiestMinuteStartMs = 20000;
constexpr int kFramesPerMinute = 60000 / kFrameMs;

bool gRunning = false;

// Ends the skirmish the last repetition played, as the program does when it quits.
void EndBattle()
{
    if (!gRunning)
        return;
    Game& game = TheGame();
    game.Shutdown();
    game.ShutDownRenderer();
    gRunning = false;
}

// The skirmish from its start to its busiest minute, in a fresh copy of the demo data.
bool StartBattle()
{
    EndBattle();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorrin-battle-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data, folder, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(folder);
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    setenv("QUORRIN_DRAW_EVERY", "0", 1);
    // The game the program plays on the fixed clock: the clock from 0, the generator seeded with it.
    platform::UseFixedClock(kFrameMs, 0);
    Random::Seed(platform::GetTickCount());
    TheDebugger().SetEcho(false);

    gStateHandlers = &FrontEndStateHandlers();
    InstallMenuServices(gGameServices);
    Game& game = TheGame();
    if (game.Init("window kst=hollowmere.kst") != 0)
        return false;
    gRunning = true;
    game.EnterFirstState();
    for (int frame = 0; frame < 5; ++frame)
    {
        platform::AdvanceFrame();
        game.Tick();
    }
    if (!game.mWorld)
        return false;
    const uint32_t start = game.GetElapsedMs();
    while (game.mWorld && game.GetElapsedMs() - start < kBusiestMinuteStartMs)
    {
        platform::AdvanceFrame();
        game.Tick();
    }
    return game.mWorld != nullptr;
}

void BM_BattleFrame(benchmark::State& state)
{
    const bool started = StartBattle();
    Game& game = TheGame();
    if (!started || !game.mWorld)
    {
        state.SkipWithError("the skirmish did not reach its busiest minute");
        return;
    }
    double alive = 0.0;
    for (auto _ : state)
    {
        platform::AdvanceFrame();
        game.Tick();
        if (!game.mWorld)
        {
            state.SkipWithError("the skirmish ended inside its busiest minute");
            return;
        }
        alive += game.mWorld->GetThingTable().GetCount();
    }
    state.counters["things"] = alive / static_cast<double>(state.iterations());
    state.counters["things_at_end"] = game.mWorld->GetThingTable().GetCount();
    state.counters["game_s"] = game.GetElapsedMs() / 1000.0;
}
BENCHMARK(BM_BattleFrame)->Iterations(kFramesPerMinute)->Unit(benchmark::kMillisecond);
}  // namespace
