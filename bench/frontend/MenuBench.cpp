// The menu's per-frame work: drawing a full options page, and the hit test of a mouse click.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "frontend/Menu.h"
#include "tools/writers/FontBitmapWriter.h"
#include "tools/writers/ImageWriter.h"

namespace
{
constexpr const char* kPage =
    "$B $N $C $F 2 Graphics $E $B $N $F 1 $Y 30 Detail level $E $B $2 $F 1 $V Custom $V 1 $V 2 $E "
    "$B $N $F 1 Screen size $E $B $2 $F 1 $V 10 $E $B $N $F 1 Gamma $E $B $2 $F 1 $V 1.0 $E "
    "$B $N $F 1 Resolution $E $B $2 $F 1 $V 640*x*480 $E $B $N $F 1 Renderer $E $B $2 $F 1 $V Hardware $E "
    "$B $N $F 1 Alpha effects $E $B $2 $F 1 $V On $E $B $F 1 $Y 30 Defaults $E $B $F 1 Accept $E";

// A headless renderer at 640 x 480 with the fonts and the menu's bitmaps written into a temporary
// folder; null when it cannot start.
Menu* BenchMenu()
{
    static std::unique_ptr<Menu> menu = []() -> std::unique_ptr<Menu>
    {
        setenv("QUORRIN_VIDEO", "null", 0);
        TheDebugger().SetEcho(false);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorrin_menu_bench";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        for (const FontInfo& row : FontManager::kFonts)
        {
            tools::FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
            for (int c = row.first + 1; c <= row.last; ++c)
                sheet.Fill(c, 1, 1, 2 + c % 5, row.cellHeight - 1, tools::FontSheet::kBody);
            sheet.Write(row.file);
        }
        tools::ImagePixels bar{640, 24, std::vector<uint8_t>(640 * 24 * 3, 90)};
        tools::ImagePixels marker{24, 24, std::vector<uint8_t>(24 * 24 * 3, 200)};
        tools::WriteBmp24("MenuBar.bmp", bar);
        tools::WriteBmp24("MenuBarFringe.bmp", bar);
        tools::WriteBmp24("MenuSelect.bmp", marker);
        Renderer& r = TheRenderer();
        // The renderer and the fonts are shared with the other front-end benchmarks.
        if (!r.GetBackBufferSurface() &&
            (!r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !r.Window(640, 480)))
            return nullptr;
        r.mUseResolutionFolder = false;
        if (!SmallFont)
            static FontManager fonts(640);
        auto made = std::make_unique<Menu>();
        made->Build(kPage);
        return made;
    }();
    return menu.get();
}

void BM_MenuDrawOptionsPage(benchmark::State& state)
{
    Menu* menu = BenchMenu();
    if (!menu)
    {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state)
        menu->Draw();
}
BENCHMARK(BM_MenuDrawOptionsPage);

void BM_MenuHitTest(benchmark::State& state)
{
    Menu* menu = BenchMenu();
    if (!menu)
    {
        state.SkipWithError("no renderer");
        return;
    }
    const MenuItem& last = *menu->GetItem(menu->GetCount() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(menu->HitTest(last.mX + 1, last.mY + 1));
}
BENCHMARK(BM_MenuHitTest);
}  // namespace
