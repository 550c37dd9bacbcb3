// The whole frame of the default scenario at 640 x 480 (the raster threads the argument says; the budget is
// for one): the 3D pass (terrain, sky, water,
// the things around the viewer and their overlays) and the 2D pass (interface, cursor), through the
// renderer as the running game draws it, from a fixed view over the first army's houses. Beside the time:
// the triangles drawn and the pixels of the 3D view that differ from its cleared background, per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Viewport.h"
#include "core/Debugger.h"
#include "frontend/StateHandlers.h"
#include "platform/gfx/Device3D.h"
#include "platform/gfx/Surface.h"
#include "platform/sys/Clock.h"
#include "world/Spectre.h"

namespace
{
// The demo's data in a folder of its own, the program started on the default scenario headless.
bool StartDefaultScenario()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorrin-frame-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "Quorrin.0", folder / "Quorrin.0");
    for (const char* part : {"bitmaps", "models", "scenarios", "terrain"})
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(folder);
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    platform::UseFixedClock(33, 1000000);
    TheDebugger().SetEcho(false);

    gStateHandlers = &FrontEndStateHandlers();
    InstallMenuServices(gGameServices);
    Game& game = TheGame();
    if (game.Init("window kst=Kestrune.kst") != 0)
        return false;
    game.EnterFirstState();
    for (int i = 0; i < 5; ++i)
    {
        platform::AdvanceFrame();
        game.Tick();
    }
    if (!game.mSpectre || !game.IsRendererUp())
        return false;
    // Above the first army's start, looking over its houses towards the lake.
    game.mSpectre->SetView(Vector3(900.0f, 950.0f, 260.0f), Quat(Vector3::UnitZ, 0.5f) * Quat(Vector3::UnitY, 0.5f));
    return true;
}

// The main camera's view of the back buffer, row by row.
std::vector<uint16_t> ViewPixels(const Game& game)
{
    std::vector<uint16_t> out;
    Surface* back = TheRenderer().GetBackBufferSurface();
    const Viewport* viewport = game.mCamera ? game.mCamera->mViewport : nullptr;
    if (!back || !viewport)
        return out;
    const ViewportData& view = viewport->mData;
    const platform::gfx::PixelView pixels = back->mSurface->View();
    for (int y = view.mY; y < view.mY + view.mHeight; ++y)
    {
        const auto* row = reinterpret_cast<const uint16_t*>(pixels.Row(y));
        out.insert(out.end(), row + view.mX, row + view.mX + view.mWidth);
    }
    return out;
}

// Pixels of the view that a frame drew over its cleared background (a frame without a viewer shows
// only the background).
int64_t PixelsDrawn(Game& game)
{
    const std::vector<uint16_t> drawn = ViewPixels(game);
    Spectre* viewer = game.mSpectre;
    game.mSpectre = nullptr;
    game.RenderFrame();
    const std::vector<uint16_t> cleared = ViewPixels(game);
    game.mSpectre = viewer;
    int64_t count = 0;
    for (size_t i = 0; i < drawn.size() && i < cleared.size(); ++i)
        count += drawn[i] != cleared[i] ? 1 : 0;
    return count;
}

void BM_DefaultScenarioFrame(benchmark::State& state)
{
    static const bool started = StartDefaultScenario();
    if (!started)
    {
        state.SkipWithError("the default scenario did not start");
        return;
    }
    Game& game = TheGame();
    Renderer& renderer = TheRenderer();
    renderer.mDevice->SetRasterThreads(static_cast<int>(state.range(0)));
    for (auto _ : state)
        game.RenderFrame();
    state.counters["triangles"] = static_cast<double>(renderer.mTrianglesThisFrame);
    state.counters["pixels"] = static_cast<double>(PixelsDrawn(game));
    game.RenderFrame();
    renderer.mDevice->SetRasterThreads(1);
}
BENCHMARK(BM_DefaultScenarioFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
