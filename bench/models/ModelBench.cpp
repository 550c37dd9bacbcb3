// The per-frame work of a model: lighting its vertices and drawing its meshes at a position, in view of
// the eye and on a cleared screen (the clearing is not timed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/renderer/Camera.h"
#include "common/renderer/Light.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "models/Model.h"
#include "models/ModelData.h"

namespace
{
// Where the benchmarks draw their grids.
const Vector3 kModelAt(0, 0, -20);

// A headless renderer in a 320 x 240 window; null when it cannot start.
Renderer* ModelRenderer()
{
    static Renderer* renderer = []() -> Renderer*
    {
        setenv("QUORRIN_VIDEO", "null", 0);
        TheDebugger().SetEcho(false);
        Renderer& r = TheRenderer();
        if (!r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !r.Window(320, 240))
            return nullptr;
        // From above the middle of the grid drawn at kModelAt, the whole of it in view.
        r.ResetTransforms();
        r.SetViewLookAt(Vector3(16, 16, 12), Vector3(16, 16, -20), Vector3(0, 1, 0));
        r.mRenderStateCache.SetCull(RenderStateCullNone);
        return &r;
    }();
    return renderer;
}

// A bumpy grid of side x side squares, two faces each, smoothed like a model the game loads.
std::unique_ptr<ModelData> Grid(int side)
{
    auto data = std::make_unique<ModelData>();
    Material* material = TheRenderer().GetColorMaterial(Color(160, 140, 120, 255));
    for (int y = 0; y <= side; ++y)
    {
        for (int x = 0; x <= side; ++x)
        {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            data->AddVertex(Vector3(fx, fy, 0.3f * std::sin(fx) * std::cos(fy)));
            VertexAttributes& record = data->GetVertexAttributes(data->GetAttributeCount());
            record.mTexCoord = Vector2(fx / side, fy / side);
        }
    }
    const int row = side + 1;
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const int v = y * row + x;
            const int corners[2][3] = {{v, v + 1, v + row + 1}, {v, v + row + 1, v + row}};
            for (const auto& c : corners)
            {
                Face& face = data->GetFace(data->GetFaceCount());
                face.mOwner = data.get();
                face.SetVertexIndices(c[0], c[1], c[2]);
                face.SetAttributeIndices(c[0], c[1], c[2]);
                face.SetMaterial(material);
            }
        }
    }
    data->CalculateBounds();
    data->Clean();
    return data;
}

// The screen and its depths cleared, as at the start of a frame.
void ClearScreen()
{
    Renderer& r = TheRenderer();
    r.SetCurrentViewport(r.mDefaultViewport);
    r.ClearViewport();
}

// The back buffer's pixels that one draw of the model sets on a cleared screen.
int PixelsDrawnBy(Model& model)
{
    const platform::gfx::PixelView view = TheRenderer().mBackBuffer->View();
    if (platform::gfx::BitsPerPixel(view.format) != 16)
        return 0;
    ClearScreen();
    model.DrawAt(kModelAt, Quat(), Vector3(1, 1, 1), ModelDrawAll);
    int covered = 0;
    for (int y = 0; y < view.height; ++y)
    {
        const auto* row = reinterpret_cast<const uint16_t*>(view.Row(y));
        for (int x = 0; x < view.width; ++x)
            covered += row[x] != 0 ? 1 : 0;
    }
    return covered;
}

void LightAndDrawModel(benchmark::State& state)
{
    Renderer* r = ModelRenderer();
    if (!r)
    {
        state.SkipWithError("no renderer");
        return;
    }
    const std::unique_ptr<ModelData> data = Grid(static_cast<int>(state.range(0)));
    DynamicModel model;
    model.SetModelData(data.get());
    DirectionalLight sun(Vector3(0.3f, -0.4f, -1.0f), 255, 240, 200);
    AmbientLight sky(Color(40, 40, 60, 255));
    for (auto _ : state)
    {
        state.PauseTiming();
        ClearScreen();
        state.ResumeTiming();
        model.ClearLighting();
        model.LightWith(&sky, false);
        model.LightWith(&sun, false);
        model.ShareAttributeColors();
        benchmark::DoNotOptimize(model.DrawAt(kModelAt, Quat(), Vector3(1, 1, 1), ModelDrawAll));
    }
    state.SetItemsProcessed(state.iterations() * data->GetFaceCount());
}
BENCHMARK(LightAndDrawModel)->Arg(8)->Arg(32);

void DrawStaticModel(benchmark::State& state)
{
    Renderer* r = ModelRenderer();
    if (!r)
    {
        state.SkipWithError("no renderer");
        return;
    }
    const std::unique_ptr<ModelData> data = Grid(32);
    StaticModel model;
    model.SetModelData(data.get());
    // A model outside the view is only checked, not drawn: the grid must cover the screen's pixels.
    const int covered = PixelsDrawnBy(model);
    if (covered == 0)
    {
        state.SkipWithError("the model is not drawn");
        return;
    }
    state.counters["pixels"] = covered;
    for (auto _ : state)
    {
        state.PauseTiming();
        ClearScreen();
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.DrawAt(kModelAt, Quat(), Vector3(1, 1, 1), ModelDrawAll));
    }
    state.SetItemsProcessed(state.iterations() * data->GetFaceCount());
}
BENCHMARK(DrawStaticModel);
}  // namespace
