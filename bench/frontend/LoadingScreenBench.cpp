// The loading screen's per-frame work: background, progress picture, stage text and a briefing of
// three wrapped paragraphs, one with a picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/Game.h"
#include "bench/support/HeadlessFrontEnd.h"
#include "frontend/LoadingScreen.h"
#include "tools/writers/ImageWriter.h"

namespace
{
// Sets up one loading screen over generated pictures and times its drawing. The setup runs on
// first use, outside the timed loop, and later calls get the same screen. Each picture is a single
// shade of grey, since all three bytes of a pixel hold the same value.
tools::ImagePixels Picture(int width, int height, uint8_t value)
{
    return tools::ImagePixels{width, height,
                              std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, value)};
}

// The headless renderer with the fonts and the screen's pictures in a temporary folder; null when the
// renderer cannot start.
LoadingScreen* BenchScreen()
{
    // A static initializer runs once, so a failed start is remembered as null and is not tried
    // again.
    static std::unique_ptr<LoadingScreen> screen = []() -> std::unique_ptr<LoadingScreen>
    {
        // This comes first because the pictures below are written under relative names.
        benchsupport::EnterFolderWithFonts("quorrin_loading_bench");
        tools::WriteBmp24("Loading.bmp", Picture(640, 480, 40));
        tools::WriteBmp24("BriefingButton.bmp", Picture(48, 64, 120));
        tools::WriteBmp24("Pic.bmp", Picture(96, 72, 160));
        for (int n = 1; n <= LoadingScreen::kProgressPictures; ++n)
        {
            char name[16];
            // Numbers start at 1 and are padded to three digits, so the first is load001.bmp: 11
            // characters and a terminator, within the 16 available. The shade n * 10 makes
            // neighbouring pictures differ.
            std::snprintf(name, sizeof(name), "load%03d.bmp", n);
            tools::WriteBmp24(name, Picture(400, 24, static_cast<uint8_t>(n * 10)));
        }
        if (!benchsupport::StartSharedRenderer())
            return nullptr;
        // Clears only this flag and leaves the others as they were.
        TheGame().mFlags &= ~kFlagOwnCursor;
        auto made = std::make_unique<LoadingScreen>(kLoadingSingle);
        // Each paragraph ends with a carriage return and line feed, and the first names Pic.bmp,
        // one of the files written above.
        made->SetBriefing(
            "$Pic.bmp Kestrune valley. Your scouts report a rival army camped beyond the "
            "northern ridge, and the river plants are full of anima.\r\n"
            "Gather anima from the plants along the river and raise a hive before the enemy "
            "finds you. Keep your creatures together and watch the fords.\r\n"
            "Destroy every enemy building to win. Guard your own: when the last of them falls, "
            "the valley is lost.\r\n");
        made->SetProgress(2, 0.5f);
        return made;
    }();
    return screen.get();
}

void BM_LoadingScreenDraw(benchmark::State& state)
{
    LoadingScreen* screen = BenchScreen();
    if (!screen)
    {
        // Without a renderer the benchmark is reported as skipped, and the return keeps the null
        // screen from being drawn.
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state)
        screen->Draw();
}
BENCHMARK(BM_LoadingScreenDraw);
}  // namespace
