#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/Debugger.h"
#include "terrain/Terrain.h"
#include "tools/writers/QuadrantFileWriter.h"

namespace
{
// The demo map of that size, written once a run into the temporary folder.
std::string DemoMapFile(int quadrantsPerSide)
{
    static std::set<int> written;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorrin-bench-" + std::to_string(quadrantsPerSide) + ".tgf"))
                                 .string();
    if (written.insert(quadrantsPerSide).second)
        tools::WriteQuadrantFile(path, tools::DemoQuadrantMap(quadrantsPerSide));
    return path;
}

// Loading a map: mapping the file, its header and tail, the atlas and the culling images.
void BM_TerrainLoad(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    const std::string path = DemoMapFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Terrain terrain;
        benchmark::DoNotOptimize(terrain.Load(path.c_str(), nullptr, 0, nullptr));
    }
}
BENCHMARK(BM_TerrainLoad)->Arg(4)->Arg(16);

// Ground height queries from the file, spread over the map.
void BM_TerrainHeight(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    Terrain terrain;
    terrain.Load(DemoMapFile(16).c_str(), nullptr, 0, nullptr);
    const float side = terrain.GetWorldSide();
    float x = 0.0f;
    float y = 0.0f;
    for (auto _ : state)
    {
        x += 37.3f;
        y += 91.7f;
        if (x >= side)
            x -= side;
        if (y >= side)
            y -= side;
        benchmark::DoNotOptimize(terrain.GetFileHeight(x, y));
        benchmark::DoNotOptimize(terrain.GetFileNormal(x, y));
    }
}
BENCHMARK(BM_TerrainHeight);

// The eye crossing the map: the resident quadrants follow it every tick.
void BM_TerrainResidency(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    Terrain terrain;
    terrain.Load(DemoMapFile(16).c_str(), nullptr, 0, nullptr);
    const float side = terrain.GetWorldSide();
    Vector3 eye(0.0f, 0.0f, 100.0f);
    const Matrix4 frame;
    for (auto _ : state)
    {
        eye.x += 64.0f;
        eye.y += 16.0f;
        if (eye.x >= side)
            eye.x = 0.0f;
        if (eye.y >= side)
            eye.y = 0.0f;
        terrain.UpdateResidentQuadrants(eye, frame);
    }
}
BENCHMARK(BM_TerrainResidency);
}  // namespace
