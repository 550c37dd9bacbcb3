// The interface's per-frame work: composing the panel with its buttons, command bar and gauges, and the
// mini map's draw with its fog rebuilt from a half-explored grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "interface/CommandBar.h"
#include "interface/GameInterface.h"
#include "interface/MapGrid.h"
#include "interface/MapView.h"
#include "tools/writers/ImageWriter.h"

namespace
{
// Times the redraw of the game's panel and the drawing of its mini map, without needing the game's
// own artwork. Both benchmarks share one interface, made on first use by BenchInterface, which
// writes plain coloured bitmaps to a temporary folder, starts the renderer if it has no back
// buffer yet, and explores part of the map grid. If that set-up fails, the benchmarks report an
// error instead of timing.
constexpr int kTerrainSize = 66560;

GameInterface* BenchInterface()
{
    // The initializer runs once, and its result is kept even when it is null, so a failed start is
    // not tried again by the next benchmark.
    static std::unique_ptr<GameInterface> made = []() -> std::unique_ptr<GameInterface>
    {
        // The last argument 0 leaves a value already set in the environment as it is.
        setenv("QUORRIN_VIDEO", "null", 0);
        TheDebugger().SetEcho(false);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorrin_interface_bench";
        std::filesystem::create_directories(folder);
        // The bitmaps below are written under relative names, so the folder must be current before
        // the first of them.
        std::filesystem::current_path(folder);
        const char* plain[] = {"chatbar.bmp", "chatbarend.bmp", "Fringe1.bmp", "Fringe2.bmp", "Fringe3.bmp",
                               "bigmapfringe1.bmp"};
        for (const char* name : plain)
            tools::WriteBmp24(name, tools::SolidImage(16, 16, 0x304050));
        tools::WriteBmp24("StatusBar.bmp", tools::SolidImage(640, 148, 0x203040));
        const char* buttons[] = {"bmchat", "bmcreatures", "bmobjectives", "bmplants", "bmup", "left", "right",
                                 "florafauna", "fauna", "flora"};
        for (const char* name : buttons)
            tools::WriteBmp24(std::string(name) + ".bmp", tools::SolidImage(14, 25, 0x406080));
        // The command bar's buttons (its first page shows ten), the bars, tanks and gauge.
        char name[40];
        // Starts at 1, and skips any command for which BitmapName returns null.
        for (uint32_t command = 1; command < CommandBar::kCommandCount; ++command)
            if (const char* file = CommandBar::BitmapName(command, name, sizeof(name)))
                tools::WriteBmp24(file, tools::SolidImage(32, 32, 0x305070));
        for (const char* bitmap : {"iconselected.bmp", "iconrollover.bmp"})
            tools::WriteBmp24(bitmap, tools::SolidImage(34, 34, 0xFFFFFF));
        for (int frame = 1; frame <= 21; ++frame)
        {
            std::snprintf(name, sizeof(name), "bio%03d.bmp", frame);
            tools::WriteBmp24(name, tools::SolidImage(26, 84, 0x102030));
            std::snprintf(name, sizeof(name), "hb0%02d.bmp", frame);
            // The bio images run from 001 to 021, but the hb images stop at 015.
            if (frame <= 15)
                tools::WriteBmp24(name, tools::SolidImage(32, 3, 0x20C020));
        }
        for (const char* tank : {"anth_green%03d.BMP", "anth_blue%03d.BMP", "anth_red%03d.BMP"})
            for (int frame = 1; frame <= 13; ++frame)
            {
                std::snprintf(name, sizeof(name), tank, frame);
                tools::WriteBmp24(name, tools::SolidImage(22, 40, 0x40A040));
            }
        Renderer& r = TheRenderer();
        // A renderer that already has a back buffer is used as it stands; otherwise both steps
        // must succeed.
        if (!r.GetBackBufferSurface() &&
            (!r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !r.Window(640, 480)))
            return nullptr;
        r.mUseResolutionFolder = false;
        auto gi = std::make_unique<GameInterface>();
        if (!gi->Create())
            return nullptr;
        gi->CreateMapGrid("map.bmp", kTerrainSize);
        MapGrid& grid = *gi->GetMapGrid();
        // Only every second row is marked, in all its columns, which gives the half-explored grid.
        for (int row = 0; row < grid.GetHeight(); row += 2)
            for (int column = 0; column < grid.GetWidth(); ++column)
                grid.MarkExplored(1024.0f * column + 1500.0f, kTerrainSize - (1024.0f * row + 1500.0f));
        return gi;
    }();
    // The static pointer keeps ownership; callers must not delete the result.
    return made.get();
}

void BM_PanelRedraw(benchmark::State& state)
{
    GameInterface* gi = BenchInterface();
    if (!gi)
    {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state)
        gi->RedrawPanel();
}
BENCHMARK(BM_PanelRedraw);

void BM_MiniMapUpdate(benchmark::State& state)
{
    GameInterface* gi = BenchInterface();
    // Read after BenchInterface, which is what creates the back buffer when there is none.
    Surface* back = TheRenderer().GetBackBufferSurface();
    // The test of gi comes first, so the map view is not asked for through a null pointer.
    if (!gi || !back || !gi->GetMapView())
    {
        state.SkipWithError("no renderer");
        return;
    }
    MapView& view = *gi->GetMapView();
    for (auto _ : state)
    {
        // Set before each draw, so that every iteration asks for the rebuild and not just the
        // first.
        gi->GetMapGrid()->mbMiniMapRedraw = true;
        view.Draw(*back, 502, 342);
    }
}
BENCHMARK(BM_MiniMapUpdate);
}  // namespace
