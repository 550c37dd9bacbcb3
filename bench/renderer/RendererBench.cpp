// Per-vertex and per-draw paths of the renderer: software lighting and the render-state cache.
#include <benchmark/benchmark.h>

#include "common/renderer/Light.h"
#include "common/renderer/RenderStateCache.h"

namespace
{
// Stands in for the device and only counts the states the cache lets through, so the benchmark
// measures the cache and not a driver.
class CountingTarget : public RenderStateTarget
{
public:
    void SetRenderState(DeviceRenderState, uint32_t) override { ++mSent; }
    void SetLightState(DeviceLightState, uint32_t) override { ++mSent; }
    uint64_t mSent = 0;
};

// One vertex per iteration, lit by the ambient light and then the sun, both into the same colour.
void LightVertices(benchmark::State& state)
{
    DirectionalLight sun(Vector3(0.3f, -0.4f, -1.0f), 255, 240, 200);
    AmbientLight ambient(Color(40, 40, 60, 255));
    const Color material(180, 160, 140, 255);
    Vector3 normal(0.0f, 0.2f, 0.98f);
    for (auto _ : state)
    {
        // Made anew each time, so that no light carries over from the iteration before.
        Color vertex(0, 0, 0, 255);
        ambient.Illuminate(Vector3(), normal, vertex, material, 1);
        sun.Illuminate(Vector3(), normal, vertex, material, 1);
        benchmark::DoNotOptimize(vertex);
        normal.x = -normal.x;
    }
}
BENCHMARK(LightVertices);

// A model draw's typical state traffic: mostly unchanged values, one push and pop.
void StateCacheDrawCall(benchmark::State& state)
{
    CountingTarget target;
    RenderStateCache cache;
    cache.SetTarget(&target, true);
    for (auto _ : state)
    {
        cache.SetZBuffer(RenderStateZBufferOn);
        cache.SetCull(RenderStateCullCW);
        cache.SetTextureFilter(RenderStateFilterLinear);
        // The blend changes sit between Push and Pop, as in a draw that needs blending for itself
        // alone. From the second iteration on, every call repeats values the cache has already
        // been given.
        cache.Push(0x640000);
        cache.SetAlphaBlend(RenderStateAlphaBlendOn);
        cache.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha);
        cache.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha);
        cache.Pop();
    }
    // Using the count after the loop keeps the compiler from treating the target's work as
    // unneeded.
    benchmark::DoNotOptimize(target.mSent);
}
BENCHMARK(StateCacheDrawCall);
}  // namespace
