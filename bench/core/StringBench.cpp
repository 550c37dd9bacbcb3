#include <benchmark/benchmark.h>

#include "core/String.h"

// Assignment that fits reuses the buffer: the common case of names rebuilt every frame.
static void BM_StringAssignInPlace(benchmark::State& state)
{
    String s("a reasonably long texture name.bmp");
    for (auto _ : state)
    {
        s = "grass.bmp";
        benchmark::DoNotOptimize(s.GetBuffer());
    }
}
BENCHMARK(BM_StringAssignInPlace);
