// Lookups as the frame overlays make them every frame.
#include <benchmark/benchmark.h>

#include "core/StringTable.h"

namespace
{
// Times localized string lookups through the shared string table: a hit that fills in an argument,
// and a miss. Each benchmark clears the table first, so neither depends on what ran before it.
void LookupWithArgument(benchmark::State& state)
{
    StringTable& table = TheStringTable();
    table.Clear();
    for (int i = 0; i < 300; ++i)
    {
        // Three hundred other keys give the lookup a filled table to search.
        const std::string key = "Key" + std::to_string(i);
        table.Add(key.c_str(), "Some text of a menu or a message");
    }
    table.Add("WaitingFor", "Waiting for %s");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetLocalizedString("WaitingFor", "Player 2"));
    table.Clear();
}
BENCHMARK(LookupWithArgument);

void LookupOfMissingKey(benchmark::State& state)
{
    // The miss is timed against an empty table.
    TheStringTable().Clear();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetLocalizedString("NotThere"));
}
BENCHMARK(LookupOfMissingKey);
}  // namespace
