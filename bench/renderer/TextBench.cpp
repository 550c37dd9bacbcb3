// Text drawn every frame: the renderer's frame-rate line in the system font, and a bitmap-font line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/Font.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "tools/writers/FontBitmapWriter.h"

namespace
{
// A headless renderer in a 640 x 480 window with the "Default" font; null when it cannot start.
Renderer* TextRenderer()
{
    // The function runs on the first call only. Its result is kept even when it is null, so after
    // a failed start each later benchmark is skipped without another try.
    static Renderer* renderer = []() -> Renderer*
    {
        // The last 0 leaves a value already set in the environment alone, so a run can choose
        // another video driver.
        setenv("QUORRIN_VIDEO", "null", 0);
        TheDebugger().SetEcho(false);
        Renderer& r = TheRenderer();
        if (!r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !r.Window(640, 480))
        {
            return nullptr;
        }
        Font* font = new Font("Courier");
        font->Create(8, 0xFFFF, 0xFF00FF, true);
        // The benchmark below asks for the font by this name, so the two must agree.
        r.mFonts->Insert("Default", font);
        return &r;
    }();
    return renderer;
}

void BM_SystemFontFrameRateLine(benchmark::State& state)
{
    Renderer* r = TextRenderer();
    if (!r)
    {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state)
    {
        // The font is given by name, so any lookup of it is part of the measured time.
        r->DrawText("FPS: 40 (12345,23456)", 4, 4, "Default");
    }
}
BENCHMARK(BM_SystemFontFrameRateLine);

void BM_BitmapFontLine(benchmark::State& state)
{
    Renderer* r = TextRenderer();
    if (!r)
    {
        state.SkipWithError("no renderer");
        return;
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "quorrin_bench_font.bmp";
    // Cells of 9 x 13 for the 95 characters from 32 to 126; Load below must be given the same four
    // numbers.
    tools::FontSheet sheet(9, 13, 32, 126);
    // Starts at 33, so the space keeps an empty cell.
    for (int c = 33; c <= 126; ++c)
    {
        // The third number runs from 2 to 7 with the character code, so the shapes differ: '!' is
        // 33, and 33 % 6 = 3 gives 5.
        sheet.Fill(c, 1, 2, 2 + c % 6, 11, tools::FontSheet::kBody);
    }
    sheet.Write(file.string());
    r->mUseResolutionFolder = false;
    BitmapFont font(r->GetBitmap(file.string().c_str()));
    // Removed before Load is checked, so that a failure leaves no file behind; GetBitmap must have
    // read it by now.
    std::filesystem::remove(file);
    if (!font.Load(9, 13, 32, 126, 0x8000FF, 0, false))
    {
        state.SkipWithError("no font");
        return;
    }
    font.SetSpacing(2);
    Surface* back = r->GetBackBufferSurface();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            font.DrawString("Waiting for Player 2 to finish loading", 100, 440, 640, 480, back, 0xD2FF));
    }
}
BENCHMARK(BM_BitmapFontLine);
}  // namespace
