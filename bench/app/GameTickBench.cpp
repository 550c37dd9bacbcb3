/*
 * Times two small steps in isolation: a tick of a Game whose state machine is set up by hand, and
 * a step of a GameClock fed with made-up times.
 */
#include <benchmark/benchmark.h>

#include "app/Game.h"
#include "core/Debugger.h"
#include "core/GameClock.h"

namespace
{
// One tick of the application in a state of play, without a game loaded.
void BM_GameTick(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    Game game;
    game.mStateMachine = new GameStateMachine(&game);
    // The list is empty, so the tick is timed without any state registered here.
    game.mStateMachine->RegisterStates({});
    game.mStateMachine->SetState(PlaySingle, true);
    for (auto _ : state)
        game.Tick();
    benchmark::DoNotOptimize(game.mStateMachine->GetState());
}
BENCHMARK(BM_GameTick);

void BM_GameClockStep(benchmark::State& state)
{
    GameClock clock;
    clock.Reset(0);
    clock.SetRate(1.3f);
    uint32_t now = 0;
    for (auto _ : state)
    {
        // Time advances 33 per iteration from a counter, so no system clock is read inside the
        // timed loop.
        now += 33;
        benchmark::DoNotOptimize(clock.Step(now, false));
    }
}
BENCHMARK(BM_GameClockStep);
}  // namespace
