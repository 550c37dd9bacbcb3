// 5,000 live sprite particles a frame: the fountains' update and the sprites' draws through a headless
// renderer, on one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "things/AnimatedSprite.h"
#include "things/ParticleFountain.h"

namespace
{
Renderer* ParticleRenderer()
{
    static Renderer* renderer = []() -> Renderer*
    {
        setenv("QUORRIN_VIDEO", "null", 0);
        TheDebugger().SetEcho(false);
        Renderer& r = TheRenderer();
        if (!r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !r.Window(640, 480))
            return nullptr;
        return &r;
    }();
    return renderer;
}

void BM_FiveThousandParticles(benchmark::State& state)
{
    Renderer* r = ParticleRenderer();
    if (!r)
    {
        state.SkipWithError("no renderer");
        return;
    }
    AnimatedSprite sprite;
    sprite.SetMaterial(r->GetColorMaterial(Color(255, 200, 80, 255)));
    sprite.SetSize(0.05f, 0.05f);
    sprite.SetAnimation(0.35f, 3, 3);
    // Five fountains of a thousand long-lived particles each, as five effects in view.
    std::vector<std::unique_ptr<SpriteFountain>> fountains;
    for (int i = 0; i < 5; ++i)
    {
        auto fountain = std::make_unique<SpriteFountain>();
        fountain->SetSprite(&sprite);
        fountain->SetShape(1, 1000, 1000, nullptr, Vector3(100.0f * i, 0.0f, -300.0f), 20.0f);
        fountain->SetSpeed(5.0f, 2.0f);
        fountain->SetLifeTime(1.0e6f);
        fountain->SetAcceleration(Vector3(0.0f, 0.0f, -1.0f));
        fountain->SetViewer(Vector3(200.0f, -600.0f, -300.0f));
        fountain->EmitAll();
        fountains.push_back(std::move(fountain));
    }
    // The eye 600 units back, the five fountains across the middle of the view.
    r->SetViewLookAt(Vector3(200.0f, -600.0f, -300.0f), Vector3(200.0f, 0.0f, -300.0f),
                     Vector3(0.0f, 0.0f, 1.0f));
    int64_t live = 0;
    for (auto _ : state)
    {
        for (auto& fountain : fountains)
        {
            fountain->Update(0.016f);
            fountain->RenderSprites();
        }
    }
    for (auto& fountain : fountains)
        live += fountain->GetLiveCount();
    state.counters["live"] = static_cast<double>(live);
    state.SetItemsProcessed(state.iterations() * live);
}
BENCHMARK(BM_FiveThousandParticles)->Unit(benchmark::kMillisecond);
}  // namespace
