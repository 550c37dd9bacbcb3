// The menu's per-frame work: drawing a full options page, and the hit test of a mouse click.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/HeadlessFrontEnd.h"
#include "frontend/Menu.h"
#include "tools/writers/ImageWriter.h"

namespace
{
constexpr const char* kPage =
    "$B $N $C $F 2 Graphics $E $B $N $F 1 $Y 30 Detail level $E $B $2 $F 1 $V Custom $V 1 $V 2 $E "
    "$B $N $F 1 Screen size $E $B $2 $F 1 $V 10 $E $B $N $F 1 Gamma $E $B $2 $F 1 $V 1.0 $E "
    "$B $N $F 1 Resolution $E $B $2 $F 1 $V 640*x*480 $E $B $N $F 1 Renderer $E $B $2 $F 1 $V Hardware $E "
    "$B $N $F 1 Alpha effects $E $B $2 $F 1 $V On $E $B $F 1 $Y 30 Defaults $E $B $F 1 Accept $E";

// The headless renderer with the fonts and the menu's bitmaps written into a temporary folder; null
// when it cannot start.
Menu* BenchMenu()
{
    static std::unique_ptr<Menu> menu = []() -> std::unique_ptr<Menu>
    {
        benchsupport::EnterFolderWithFonts("quorrin_menu_bench");
        tools::ImagePixels bar{640, 24, std::vector<uint8_t>(640 * 24 * 3, 90)};
        tools::ImagePixels marker{24, 24, std::vector<uint8_t>(24 * 24 * 3, 200)};
        tools::WriteBmp24("MenuBar.bmp", bar);
        tools::WriteBmp24("MenuBarFringe.bmp", bar);
        tools::WriteBmp24("MenuSelect.bmp", marker);
        if (!benchsupport::StartSharedRenderer())
            return nullptr;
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
