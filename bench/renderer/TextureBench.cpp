// Per-frame texture and material work: stepping an animated texture to its next picture, and drawing a
// world sprite (state, transform, material and texture binding, one quad).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/WorldSprite.h"

namespace
{
// The renderer headless in a window, textures in the given format kind.
bool StartRenderer(int formatKind)
{
    setenv("QUORRIN_VIDEO", "null", 0);
    Renderer& r = TheRenderer();
    return r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) && r.Window(320, 240) &&
           r.ChooseTextureFormat(formatKind);
}

void AnimatedTextureFrameChange(benchmark::State& state)
{
    if (!StartRenderer(static_cast<int>(state.range(0))))
    {
        state.SkipWithError("no renderer");
        return;
    }
    TextureManager& textures = *TheRenderer().mTextureManager;
    auto texture = std::make_unique<AnimatedTexture>();
    for (int i = 0; i < 3; ++i)
    {
        auto frame = std::make_unique<Surface>();
        textures.LoadSurface(*frame, i == 0 ? "Color_255_0_0" : (i == 1 ? "Color_0_255_0" : "Color_0_0_255"),
                             1);
        if (i == 0)
        {
            textures.CreateTextureFromSurface(*texture, *frame);
            texture->DetermineHandle();
        }
        texture->AddFrame(std::move(frame));
    }
    texture->mInterval = 0.01f;
    for (auto _ : state)
    {
        texture->Update(0.011f);  // one frame on each time
    }
    benchmark::DoNotOptimize(texture->mCurrentFrame);
    texture.reset();
    TheRenderer().Shutdown();
}
BENCHMARK(AnimatedTextureFrameChange)->Arg(TextureFormatPalette8)->Arg(TextureFormatRgb565);

void WorldSpriteDraw(benchmark::State& state)
{
    if (!StartRenderer(TextureFormatRgb565))
    {
        state.SkipWithError("no renderer");
        return;
    }
    Renderer& r = TheRenderer();
    // A one-colour texture under a plain material, as a loaded sprite has.
    WorldSprite sprite;
    sprite.mMaterial = r.GetMaterial("sprite", false);
    sprite.mMaterial->mTexture = r.mTextureManager->GetTexture("Color_0_200_0", false);
    sprite.SetSize(Vector2(1.0f, 1.0f));
    sprite.mbTilt = true;
    r.SetViewLookAt(Vector3(0, -10, 1), Vector3(0, 0, 1), Vector3(0, 0, 1));
    r.BeginScene();
    float angle = 0.0f;
    for (auto _ : state)
    {
        sprite.Draw(Vector3(std::cos(angle), std::sin(angle), 0.2f), Vector3(0, 0, 0));
        angle += 0.01f;
    }
    r.EndScene();
    r.Shutdown();
}
BENCHMARK(WorldSpriteDraw);
}  // namespace
