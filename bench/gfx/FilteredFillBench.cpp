// Fill rate at 640x480 16-bit on one thread of textured layers filtered between the four nearest texels, as
// the game draws its models: Gouraud-modulated, fogged, perspective-correct, tested less-or-equal against
// the z-buffer, with the best SIMD level the processor has and with each level below it (the argument).
#include "platform/gfx/raster/Rasterizer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void SimdLevels(benchmark::internal::Benchmark* b)
{
    for (int simd = static_cast<int>(SupportedSimdLevel()); simd >= 0; --simd)
        b->Arg(simd);
}

// Three full-screen layers of a 32 x 32 texture, each nearer than the last so every pixel passes, tilted in
// depth so that w varies across the screen; fog thickens towards the right.
void BM_FillFilteredLayers(benchmark::State& state)
{
    std::vector<uint16_t> pixels(kWidth * kHeight);
    std::vector<uint16_t> depth(kWidth * kHeight);
    std::vector<uint16_t> texels(32 * 32);
    uint32_t seed = 12345;
    for (uint16_t& t : texels)
    {
        seed = seed * 214013 + 2531011;
        t = static_cast<uint16_t>(seed >> 16);
    }
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 64, 32, 32};
    SampledTexture texture;
    texture.Update(view);
    Rasterizer rasterizer;
    rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, PixelFormat::Rgb565});
    rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
    rasterizer.SetSimdLevel(static_cast<SimdLevel>(state.range(0)));
    rasterizer.SetTexture(&texture);
    RasterState& s = rasterizer.MutableState();
    s.cullMode = CullMode::None;
    s.textureFilter = TextureFilter::Linear;
    s.fogEnable = true;
    s.fogColor = 0xFF8090A0;
    const float w = kWidth, h = kHeight;
    for (auto _ : state)
    {
        rasterizer.Clear(0, 0, kWidth, kHeight, false, 0, true, 1.0f);
        for (int layer = 0; layer < 3; ++layer)
        {
            const float z = 0.9f - 0.3f * layer;
            auto vertex = [&](float x, float y, float rhw, float u, float v, uint32_t color, float fog)
            {
                RasterVertex out;
                out.x = x, out.y = y, out.z = z, out.rhw = rhw, out.u = u, out.v = v, out.diffuse = color;
                out.fog = fog;
                return out;
            };
            const RasterVertex a = vertex(0, 0, 1.0f, 0, 0, 0xFFFFFFFF, 1.0f);
            const RasterVertex b = vertex(w, 0, 0.5f, 12, 0, 0xFFFF8040, 0.2f);
            const RasterVertex c = vertex(0, h, 1.0f, 0, 9, 0xFF40FF80, 1.0f);
            const RasterVertex d = vertex(w, h, 0.5f, 12, 9, 0xFF8080FF, 0.2f);
            rasterizer.DrawTriangle(a, b, c);
            rasterizer.DrawTriangle(b, d, c);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] =
        benchmark::Counter(3.0 * kWidth * kHeight * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillFilteredLayers)->Apply(SimdLevels)->Unit(benchmark::kMillisecond);
}  // namespace
