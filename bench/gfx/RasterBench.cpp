// Rasterizer speed at 640x480 16-bit on 1, 2, 4 and 8 threads (the first argument; 0 is one thread drawing
// through the band pool, as the threads do, which shows what the pool itself costs) with the best SIMD level
// the processor has, and on one thread with the one-pixel spans and with SSE2 (the second argument): fill
// rate of textured, z-tested, Gouraud-modulated, perspective-correct layers, and throughput of small lit
// triangles through transform, clipping and set-up.
#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

// Measures a software rasterizer in two ways. One benchmark hands it finished screen-space
// triangles, so its time is mostly filling. The others send view-space triangles through a
// GeometryPipeline, so transform and set-up count as well. Each benchmark builds its own Frame,
// sets threads and SIMD level from the two benchmark arguments, then per iteration clears the
// depth, draws and flushes. Scene data is made before the timed loop from fixed seeds or a fixed
// grid, so runs with different arguments draw the same picture.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The rasterizer and the texture are given raw pointers into the vectors, so the vectors must not
// be resized after construction and a Frame must not be copied. Members are destroyed in reverse
// order, so the rasterizer goes before the texture and the buffers it was given.
struct Frame
{
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> texels = std::vector<uint16_t>(256 * 256);
    SampledTexture texture;
    Rasterizer rasterizer;

    Frame()
    {
        // The second value is the row pitch in bytes: 640 pixels of 2 bytes make 1280.
        rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, PixelFormat::Rgb565});
        rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
        uint32_t seed = 12345;
        for (uint16_t& t : texels)
        {
            // Noise from a linear congruential generator. The upper 16 bits are taken because the
            // low bits of such a generator repeat after short periods.
            seed = seed * 214013 + 2531011;
            t = static_cast<uint16_t>(seed >> 16);
        }
        TextureView view;
        view.format = PixelFormat::Rgb565;
        view.levelCount = 1;
        // One level only, 256 x 256 texels with a pitch of 512 bytes.
        view.levels[0] = {texels.data(), 512, 256, 256};
        texture.Update(view);
        // With culling off the winding of a triangle does not matter; SmallTriangles turns it on
        // again for its grid.
        rasterizer.MutableState().cullMode = CullMode::None;
    }
};

constexpr int kPoolAlone = 0;

void ThreadsAndSimd(benchmark::internal::Benchmark* b)
{
    const int best = static_cast<int>(SupportedSimdLevel());
    // The first argument is the thread setting and the second the SIMD level, the order in which
    // the benchmarks read range(0) and range(1).
    for (int threads : {1, kPoolAlone, 2, 4, 8})
        b->Args({threads, best});
    // Stops below the best level, which the loop above has already registered with one thread.
    // When the best level is 0 this adds nothing.
    for (int simd = 0; simd < best; ++simd)
        b->Args({1, simd});
}

void UseThreads(Rasterizer& rasterizer, int threads)
{
    // The marker must be caught here, since it is not a thread count to pass on.
    if (threads == kPoolAlone)
        rasterizer.UsePoolAlone();
    else
        rasterizer.SetThreadCount(threads);
}

// Three full-screen layers, each nearer than the last so every pixel passes, tilted in depth so that w
// varies across the screen.
void BM_FillTexturedGouraudLayers(benchmark::State& state)
{
    Frame frame;
    UseThreads(frame.rasterizer, static_cast<int>(state.range(0)));
    frame.rasterizer.SetSimdLevel(static_cast<SimdLevel>(state.range(1)));
    frame.rasterizer.SetTexture(&frame.texture);
    const float w = kWidth, h = kHeight;
    for (auto _ : state)
    {
        // Depth goes back to 1.0 in every iteration. Without it the second iteration would meet
        // the 0.3 left by the last layer, and its first layer at 0.9 would fail the z test.
        frame.rasterizer.Clear(0, 0, kWidth, kHeight, false, 0, true, 1.0f);
        for (int layer = 0; layer < 3; ++layer)
        {
            // Gives 0.9, 0.6 and 0.3 for the three layers.
            const float z = 0.9f - 0.3f * layer;
            auto vertex = [&](float x, float y, float rhw, float u, float v, uint32_t color)
            {
                RasterVertex out;
                out.x = x, out.y = y, out.z = z, out.rhw = rhw, out.u = u, out.v = v, out.diffuse = color;
                return out;
            };
            const RasterVertex a = vertex(0, 0, 1.0f, 0, 0, 0xFFFFFFFF);
            // The right edge has rhw 0.5 against 1.0 on the left, so w runs from 1 to 2 across the
            // screen and u and v need the perspective divide.
            const RasterVertex b = vertex(w, 0, 0.5f, 3, 0, 0xFFFF8040);
            const RasterVertex c = vertex(0, h, 1.0f, 0, 2, 0xFF40FF80);
            const RasterVertex d = vertex(w, h, 0.5f, 3, 2, 0xFF8080FF);
            frame.rasterizer.DrawTriangle(a, b, c);
            // Shares the diagonal from b to c with the first triangle, so the two together cover
            // the whole screen.
            frame.rasterizer.DrawTriangle(b, d, c);
        }
        // Flushed inside the timed loop so that the iteration includes finishing the drawing.
        frame.rasterizer.Flush();
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    // One iteration fills 3 x 640 x 480 = 921,600 pixels; kIsRate divides the total by the elapsed
    // time.
    state.counters["pixels/s"] =
        benchmark::Counter(3.0 * kWidth * kHeight * state.iterations(), benchmark::Counter::kIsRate);
}
// Real time is used because the drawing may run on other threads, whose work the main thread's CPU
// time would not show.
BENCHMARK(BM_FillTexturedGouraudLayers)->Apply(ThreadsAndSimd)->UseRealTime()->Unit(benchmark::kMillisecond);

// The projection the renderer builds: w = tan(fov / 2) x z.
Matrix4 Projection(float fov, float aspect, float nearZ, float farZ)
{
    // For row vectors, depth after the divide is far / (far - near) x (1 - near / z): 0 at the
    // near plane and 1 at the far one. With planes 1 and 100, z = 10 gives about 0.909 and z = 20
    // about 0.960. The view's side edges lie at x = ±t x z, and the top and bottom at y = ±t x z /
    // aspect.
    const float t = std::tan(fov / 2);
    Matrix4 m;
    m.m[0][0] = 1;
    m.m[1][1] = -aspect;
    m.m[2][2] = t * farZ / (farZ - nearZ);
    m.m[2][3] = t;
    m.m[3][2] = -t * nearZ * farZ / (farZ - nearZ);
    m.m[3][3] = 0;
    return m;
}

constexpr float kFieldOfView = 1.2f;
constexpr float kAspect = static_cast<float>(kWidth) / kHeight;

// The frame drawn on the benchmark's threads and SIMD level, through a pipeline that views the whole screen.
void ViewTheScreen(const benchmark::State& state, Frame& frame, GeometryPipeline& pipeline)
{
    UseThreads(frame.rasterizer, static_cast<int>(state.range(0)));
    frame.rasterizer.SetSimdLevel(static_cast<SimdLevel>(state.range(1)));
    Viewport viewport;
    viewport.width = kWidth;
    viewport.height = kHeight;
    pipeline.SetViewport(viewport);
    pipeline.SetProjection(Projection(kFieldOfView, kAspect, 1.0f, 100.0f));
}

// 20,000 lit triangles of about 30 pixels: two layers of a 100 x 50 grid of quads over the screen.
void SmallTriangles(benchmark::State& state, bool textured)
{
    Frame frame;
    GeometryPipeline pipeline(frame.rasterizer);
    ViewTheScreen(state, frame, pipeline);
    // Both triangles of a quad are wound the same way below, so culling treats them alike.
    frame.rasterizer.MutableState().cullMode = CullMode::CounterClockwise;
    if (textured)
        frame.rasterizer.SetTexture(&frame.texture);
    constexpr int kColumns = 100;
    constexpr int kRows = 50;
    std::vector<LitVertex> layers[2];
    std::vector<uint16_t> indices;
    const float t = std::tan(kFieldOfView / 2);
    for (int layer = 0; layer < 2; ++layer)
    {
        const float z = layer == 0 ? 20.0f : 10.0f;
        // The factor 0.999 keeps the grid just inside the edges of the view, so rounding does not
        // push its border outside.
        const float halfWidth = t * z * 0.999f;
        const float halfHeight = t * z / kAspect * 0.999f;
        for (int j = 0; j <= kRows; ++j)
            for (int i = 0; i <= kColumns; ++i)
            {
                LitVertex v;
                v.x = -halfWidth + 2 * halfWidth * i / kColumns;
                v.y = -halfHeight + 2 * halfHeight * j / kRows;  // the projection turns y over
                v.z = z;
                // The largest values are 100 x 2 = 200 for red and 50 x 4 = 200 for green, so
                // neither spills into the next byte.
                v.diffuse = 0xFF000000u | static_cast<uint32_t>(i * 2) << 16 |
                            static_cast<uint32_t>(j * 4) << 8 | 0x80;
                v.u = i * 0.25f;
                v.v = j * 0.25f;
                layers[layer].push_back(v);
            }
    }
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i)
        {
            // Each row has 101 vertices, one more than its quads. A layer has 101 x 51 = 5151,
            // well within 16-bit indices, and both layers share this index list.
            const uint16_t a = static_cast<uint16_t>(j * (kColumns + 1) + i);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + kColumns + 1);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    for (auto _ : state)
    {
        frame.rasterizer.Clear(0, 0, kWidth, kHeight, false, 0, true, 1.0f);
        // Reset in each iteration so that the counts read after the loop are those of one frame,
        // which the rate then multiplies by the iterations.
        pipeline.ResetCounts();
        // The layer at z = 20 comes first and the one at z = 10 second, so the nearer one passes
        // over the farther.
        for (const auto& layer : layers)
            pipeline.DrawLit(PrimitiveType::TriangleList, layer.data(), static_cast<int>(layer.size()),
                             indices.data(), static_cast<int>(indices.size()));
        frame.rasterizer.Flush();
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    int covered = 0;
    // Counts the pixels whose depth the last frame changed, a check that the triangles were really
    // drawn.
    for (uint16_t p : frame.depth)
        covered += p != 0xFFFF ? 1 : 0;
    state.counters["covered"] = covered;
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(pipeline.GetCounts().triangles) * state.iterations(),
                           benchmark::Counter::kIsRate);
}

void BM_SmallLitTriangles(benchmark::State& state)
{
    SmallTriangles(state, false);
}
void BM_SmallLitTexturedTriangles(benchmark::State& state)
{
    SmallTriangles(state, true);
}
BENCHMARK(BM_SmallLitTriangles)->Apply(ThreadsAndSimd)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallLitTexturedTriangles)->Apply(ThreadsAndSimd)->UseRealTime()->Unit(benchmark::kMillisecond);

// 20,000 lit, textured triangles of about 30 pixels each, scattered over the screen at random depths and
// drawn in random depth order, so that they overlap and the z test passes or fails at random.
void BM_SmallLitTexturedTrianglesRandomDepth(benchmark::State& state)
{
    Frame frame;
    GeometryPipeline pipeline(frame.rasterizer);
    ViewTheScreen(state, frame, pipeline);
    frame.rasterizer.SetTexture(&frame.texture);
    constexpr int kTriangles = 20000;
    // Legs of a right triangle of 30 pixels.
    constexpr float kLegPixels = 7.75f;
    const float t = std::tan(kFieldOfView / 2);
    std::vector<LitVertex> vertices;
    vertices.reserve(3 * kTriangles);
    uint32_t seed = 2024;
    const auto next = [&seed]
    {
        // The top 24 bits of the seed fit a float exactly, so the result is at least 0 and below
        // 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kTriangles; ++i)
    {
        // Depths from 10 to 90 stay between the near plane at 1 and the far plane at 100.
        const float z = 10.0f + 80.0f * next();
        // One pixel in view units at that depth.
        const float pixel = 2.0f * t * z / kWidth;
        // In pixels from the centre the corner lies between -320 and 312.25, so adding the 7.75
        // leg reaches 320 at most and the triangle stays on the screen.
        const float x = (next() * (kWidth - kLegPixels) - kWidth / 2.0f) * pixel;
        const float y = (next() * (kHeight - kLegPixels) - kHeight / 2.0f) * pixel;
        const uint32_t colour = 0xFF000000u | (static_cast<uint32_t>(next() * 255.0f) << 16) |
                                (static_cast<uint32_t>(next() * 255.0f) << 8) | 0x80u;
        const float u = next() * 4.0f;
        const float v = next() * 4.0f;
        // Scaled by the pixel size at this depth, so a triangle covers about 7.75 x 7.75 / 2 = 30
        // pixels however far away it is.
        const float leg = kLegPixels * pixel;
        const float corners[3][2] = {{0.0f, 0.0f}, {leg, 0.0f}, {0.0f, leg}};
        for (const auto& corner : corners)
        {
            LitVertex vertex;
            vertex.x = x + corner[0];
            vertex.y = y + corner[1];
            vertex.z = z;
            vertex.diffuse = colour;
            // A step of 0.03 is 7.68 of the 256 texels over 7.75 pixels, close to one texel per
            // pixel.
            vertex.u = u + corner[0] / leg * 0.03f;
            vertex.v = v + corner[1] / leg * 0.03f;
            vertices.push_back(vertex);
        }
    }
    for (auto _ : state)
    {
        frame.rasterizer.Clear(0, 0, kWidth, kHeight, false, 0, true, 1.0f);
        pipeline.ResetCounts();
        // No index list is given: the vertices were stored three to a triangle, in drawing order.
        pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(), static_cast<int>(vertices.size()), nullptr,
                         0);
        frame.rasterizer.Flush();
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    int covered = 0;
    // The farthest triangles, near z = 90, have a depth of about 0.9989, still clearly below
    // 0xFFFF in 16 bits.
    for (uint16_t p : frame.depth)
        covered += p != 0xFFFF ? 1 : 0;
    state.counters["covered"] = covered;
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(pipeline.GetCounts().triangles) * state.iterations(),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallLitTexturedTrianglesRandomDepth)
    ->Apply(ThreadsAndSimd)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
}  // namespace
