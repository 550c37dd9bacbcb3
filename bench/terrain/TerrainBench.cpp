#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/Debugger.h"
#include "terrain/Terrain.h"
#include "tests/things/DemoTerrainScene.h"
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

// Terrain::Draw alone at 640 x 480 on the default scenario, at the lake shore with the game's default
// settings (fog, sky, water), on the raster threads the argument says (the budget is for one): the view
// turns between two headings every frame, so selection, culling, the sky, the ground and the water all
// run. Reported beside the time: the triangles the device drew and the pixels of the frame the terrain
// wrote, per frame. The scene's end, which draws what the threads hold, is timed with it.
void BM_TerrainDraw(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    terraintest::DemoTerrainScene scene(QUORRIN_DATA_DIR, 640, 480);
    if (!scene.Ready())
    {
        state.SkipWithError("the default scenario did not load");
        return;
    }
    Terrain& terrain = scene.GetTerrain();
    const Vector3 eye(1500.0f, 1790.0f, terrain.GetFileHeight(1500.0f, 1790.0f) + 40.0f);
    const float headings[2] = {0.30f, 0.32f};

    // The exact figures of one frame: drawn against a colour the terrain never has.
    scene.Look(eye, headings[0], -0.15f);
    Renderer& renderer = TheRenderer();
    renderer.mDevice->ResetCounts();
    scene.Render(0xFF00FF);
    const uint32_t triangles = renderer.mDevice->TrianglesDrawn();
    int written = 0;
    for (uint32_t pixel : scene.Pixels())
        written += pixel != 0xFF00FF ? 1 : 0;

    renderer.mDevice->SetRasterThreads(static_cast<int>(state.range(0)));
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Look(eye, headings[++frame & 1], -0.15f);
        renderer.BeginScene();
        renderer.ClearViewport();
        renderer.mDevice->Flush();
        state.ResumeTiming();
        benchmark::DoNotOptimize(terrain.Draw());
        renderer.EndScene();
    }
    renderer.mDevice->SetRasterThreads(1);
    state.counters["triangles"] = triangles;
    state.counters["pixels"] = written;
    state.counters["terrainTriangles"] = terrain.GetTriangleCount();
}
BENCHMARK(BM_TerrainDraw)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
