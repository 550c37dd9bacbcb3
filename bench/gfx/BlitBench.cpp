/*
 * Times the basic surface operations at 640 x 480: a plain copy, sprites with a colour key, a
 * stretch, a fill and a copy to the primary surface. Each benchmark creates its own display on a
 * null presenter and makes its surfaces before the timed loop, so only the operation itself is
 * measured.
 */
#include <benchmark/benchmark.h>

#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"

using namespace platform::gfx;

namespace
{
// Makes a 16-bit system-memory surface and fills all of it with one raw 565 value, so sources
// start with known contents.
std::shared_ptr<Surface> Make(Display& display, int width, int height, uint32_t fill)
{
    SurfaceDesc desc;
    desc.caps = kCapsOffscreenPlain | kCapsSystemMemory;
    desc.width = width;
    desc.height = height;
    desc.format = PixelFormat::Rgb565;
    std::shared_ptr<Surface> surface;
    display.CreateSurface(desc, surface);
    surface->ColorFill(nullptr, fill);
    return surface;
}

void FullScreenCopy(benchmark::State& state)
{
    Display display(std::make_unique<NullPresenter>());
    auto back = Make(display, 640, 480, 0x1234);
    auto front = Make(display, 640, 480, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(front->BlitFast(0, 0, *back, nullptr, kBlitWait));
}
BENCHMARK(FullScreenCopy);

void KeyedSprites(benchmark::State& state)
{
    Display display(std::make_unique<NullPresenter>());
    auto target = Make(display, 640, 480, 0);
    auto sprite = Make(display, 64, 64, 0xF81F);
    const Rect inner{8, 8, 56, 56};
    // Paints the inside green and leaves a margin in the key colour, so a blit meets both copied
    // and skipped pixels.
    sprite->ColorFill(&inner, 0x07E0);
    // Both ends of the key range are equal, so exactly one colour is transparent.
    const ColorKey key{0xF81F, 0xF81F};
    sprite->SetColorKey(&key);
    for (auto _ : state)
        for (int i = 0; i < 50; ++i)
            benchmark::DoNotOptimize(
                target->BlitFast((i * 37) % 576, (i * 53) % 416, *sprite, nullptr, kBlitSourceKey));
}
BENCHMARK(KeyedSprites);

void StretchToScreen(benchmark::State& state)
{
    Display display(std::make_unique<NullPresenter>());
    auto movie = Make(display, 320, 240, 0x1234);
    auto back = Make(display, 640, 480, 0);
    // Null rectangles stand for whole surfaces, so 320 x 240 is doubled in both directions.
    for (auto _ : state)
        benchmark::DoNotOptimize(back->Blit(nullptr, *movie, nullptr, kBlitWait));
}
BENCHMARK(StretchToScreen);

void ClearScreen(benchmark::State& state)
{
    Display display(std::make_unique<NullPresenter>());
    auto back = Make(display, 640, 480, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(back->ColorFill(nullptr, 0));
}
BENCHMARK(ClearScreen);

void WindowedFlip(benchmark::State& state)
{
    Display display(std::make_unique<NullPresenter>());
    SurfaceDesc desc;
    // Unlike the surfaces from Make, the primary is described by its caps alone, with no size or
    // format set here.
    desc.caps = kCapsPrimarySurface;
    std::shared_ptr<Surface> primary;
    display.CreateSurface(desc, primary);
    auto back = Make(display, 640, 480, 0x1234);
    const Rect client{0, 0, 640, 480};
    // One rectangle serves as source and destination, so this copy does no scaling.
    for (auto _ : state)
        benchmark::DoNotOptimize(primary->Blit(&client, *back, &client, kBlitWait));
}
BENCHMARK(WindowedFlip);
}  // namespace
