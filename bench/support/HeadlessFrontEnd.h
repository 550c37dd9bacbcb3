// The front-end benchmarks' common set-up: a temporary working folder with the game's four fonts in it,
// and the headless renderer at 640 x 480 with its font manager, made by whichever benchmark comes first.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "tools/writers/FontBitmapWriter.h"

namespace benchsupport
{
// Makes the folder under the temporary folder the working folder and writes the fonts into it: every
// glyph a block of the body colour, 2 to 6 pixels wide.
inline void EnterFolderWithFonts(const char* name)
{
    setenv("QUORRIN_VIDEO", "null", 0);
    TheDebugger().SetEcho(false);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    for (const FontInfo& row : FontManager::kFonts)
    {
        tools::FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
        for (int c = row.first + 1; c <= row.last; ++c)
            sheet.Fill(c, 1, 1, 2 + c % 5, row.cellHeight - 1, tools::FontSheet::kBody);
        sheet.Write(row.file);
    }
}

// The shared renderer and fonts; false when the renderer cannot start.
inline bool StartSharedRenderer()
{
    Renderer& r = TheRenderer();
    if (!r.GetBackBufferSurface() &&
        (!r.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !r.Window(640, 480)))
        return false;
    r.mUseResolutionFolder = false;
    if (!SmallFont)
        static FontManager fonts(640);
    return true;
}
}  // namespace benchsupport
