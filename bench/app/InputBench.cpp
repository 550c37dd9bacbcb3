/*
 * Times the two ways input reaches its handlers: polling the held keys of a window, and handling
 * mouse-move messages passed in directly. Both benchmarks share a stub host with fixed answers and
 * one handler table, whose functions add their arguments to a global sum so that the calls have a
 * visible effect.
 */
#include <benchmark/benchmark.h>

#include "core/Input.h"
#include "core/Settings.h"
#include "platform/window/NullWindow.h"

namespace
{
class Host : public InputHost
{
public:
    uint32_t CurrentGameState() const override { return 12; }
    bool IsMenuShowing() const override { return false; }
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }
};

int gSink = 0;
void Point(int x, int y)
{
    gSink += x + y;
}
void Key(uint32_t code)
{
    gSink += static_cast<int>(code);
}

// The handlers are matched by position: twelve that take a point, then five that take a key code.
constexpr InputHandlers kHandlers = {&Point, &Point, &Point, &Point, &Point, &Point, &Point, &Point, &Point,
                                     &Point, &Point, &Point, &Key,   &Key,   &Key,   &Key,   &Key};

// The held-key poll runs on every key event during play: camera keys held, one modifier toggling.
void BM_PollHeldKeys(benchmark::State& state)
{
    Settings settings;
    Host host;
    // The window and host are declared before the input that refers to them, so they are destroyed
    // after it.
    platform::NullWindow window({});
    Input input(settings, &window, host);
    input.SetHandlers(&kHandlers);
    for (uint32_t code : {200u, 203u, 30u})
        window.InjectSystemMessage({platform::WindowMessageType::KeyDown, 0, 0, code, 0});
    platform::WindowMessage message;
    // Empties the queue before timing. The messages are dropped rather than given to the input,
    // which can learn of the keys only through the window.
    while (window.PeekMessage(message))
    {
    }
    for (auto _ : state)
        input.PollHeldKeys();
    benchmark::DoNotOptimize(gSink);
}
BENCHMARK(BM_PollHeldKeys);

void BM_MouseMove(benchmark::State& state)
{
    Settings settings;
    Host host;
    Input input(settings, nullptr, host);
    input.SetHandlers(&kHandlers);
    int x = 0;
    for (auto _ : state)
    {
        // The mask keeps x within 0..511: after 504 and 511 comes 518, which wraps to 6.
        // Consecutive messages therefore never carry the same position.
        x = (x + 7) & 511;
        input.HandleMessage({platform::WindowMessageType::MouseMove, x, 480 - x, 0, 0});
    }
    benchmark::DoNotOptimize(gSink);
}
BENCHMARK(BM_MouseMove);
}  // namespace
