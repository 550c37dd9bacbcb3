// Decoding a compressed terrain-sized file (done once per terrain load).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "core/Huffman.h"
#include "tools/writers/HuffmanWriter.h"

namespace
{
// Compresses generated bytes into a temporary file once, then times decoding that file into a new
// temporary file on each pass. The fixed generator seed gives every run the same input.
void DecodeQuadrant(benchmark::State& state)
{
    std::mt19937 generator(1);
    // Small values are the most frequent, which gives the coder an uneven distribution to exploit;
    // evenly spread bytes would hardly shrink.
    std::geometric_distribution<int> skewed(0.05);
    std::vector<uint8_t> data(60604 * 16);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(skewed(generator));
    const std::string compressed = tools::HuffmanCompress(data);
    std::FILE* in = std::tmpfile();
    std::fwrite(compressed.data(), 1, compressed.size(), in);
    for (auto _ : state)
    {
        // Decoding moves the read position, so each pass has to start again from the beginning.
        std::rewind(in);
        std::FILE* out = std::tmpfile();
        benchmark::DoNotOptimize(HuffmanDecodeFile(in, out));
        std::fclose(out);
    }
    std::fclose(in);
    // The rate counts decoded bytes, not compressed ones.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(DecodeQuadrant)->Unit(benchmark::kMillisecond);
}  // namespace
