// The application as the in-game interface sees it, in a fresh working folder: a headless renderer at
// 640 x 480, the game's fonts (every glyph a block two pixels wide) and the interface's bitmaps in
// known solid colours, the font manager, and the interface shown. Everything is taken down afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"
#include "platform/gfx/WindowHandle.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileSystem.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/TempDir.h"
#include "tools/writers/FontBitmapWriter.h"
#include "tools/writers/ImageWriter.h"

namespace interfacetest
{
// Colours 0x00RRGGBB of the test bitmaps.
constexpr uint32_t kChatBarColour = 0x0000FF;
constexpr uint32_t kChatBarEndColour = 0x00FF00;
constexpr uint32_t kPanelColour = 0xFF0000;
constexpr uint32_t kFringeColour = 0xFFFF00;
constexpr int kChatBarWidth = 200;
constexpr int kChatBarEndWidth = 4;
constexpr int kChatBarHeight = 12;
constexpr int kFringeWidths[3] = {10, 20, 30};
constexpr int kFringeHeights[3] = {13, 14, 24};

inline bool NoDeviceCallback(int, int)
{
    return true;
}

inline bool NoDestroyCallback()
{
    return true;
}

using tools::SolidImage;

class InterfaceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::UseFixedClock(20, 1000);
        WriteFonts();
        WriteBitmaps();
        Renderer& renderer = TheRenderer();
        ASSERT_TRUE(
            renderer.Initialize(0, platform::gfx::WindowHandle{}, &NoDeviceCallback, &NoDestroyCallback));
        ASSERT_TRUE(renderer.Window(640, 480));
        InterfaceContext& game = interfacetest::TestInterface();
        game.mFlags = kFlagInterfaceShown;
        game.mPaused = false;
        mFontManager = std::make_unique<FontManager>(640);
        TheStringTable().Clear();
    }

    void TearDown() override
    {
        InterfaceContext& game = interfacetest::TestInterface();
        mInterface.reset();
        game.mInterface = nullptr;
        mFontManager.reset();
        game.mFlags = 0;
        game.mPaused = false;
        TheRenderer().Shutdown();
        TheStringTable().Clear();
        platform::UseRealClock();
    }

    // A created interface with its grid and messages, as the game keeps it.
    GameInterface& MakeInterface(int terrainSize = 8 * 1024)
    {
        mInterface = std::make_unique<GameInterface>();
        EXPECT_TRUE(mInterface->Create());
        mInterface->CreateMapGrid("demo.bmp", terrainSize);
        interfacetest::TestInterface().mInterface = mInterface.get();
        return *mInterface;
    }

    static void WriteFonts()
    {
        for (const FontInfo& row : FontManager::kFonts)
        {
            tools::FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
            for (int c = row.first; c <= row.last; ++c)
                sheet.Fill(c, 0, 0, 2, row.cellHeight, tools::FontSheet::kBody);
            ASSERT_TRUE(platform::WriteFileAtomically(row.file, sheet.BmpBytes()));
        }
    }

    static void WriteBitmaps()
    {
        ASSERT_TRUE(
            tools::WriteBmp24("chatbar.bmp", SolidImage(kChatBarWidth, kChatBarHeight, kChatBarColour)));
        ASSERT_TRUE(tools::WriteBmp24("chatbarend.bmp",
                                      SolidImage(kChatBarEndWidth, kChatBarHeight, kChatBarEndColour)));
        ASSERT_TRUE(tools::WriteBmp24("StatusBar.bmp", SolidImage(640, 148, kPanelColour)));
        const char* fringes[3] = {"Fringe1.bmp", "Fringe2.bmp", "Fringe3.bmp"};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(tools::WriteBmp24(fringes[i],
                                          SolidImage(kFringeWidths[i], kFringeHeights[i], kFringeColour)));
        ASSERT_TRUE(tools::WriteBmp24("bigmapfringe1.bmp", SolidImage(8, 332, kFringeColour)));
    }

    static Surface& Back() { return *TheRenderer().GetBackBufferSurface(); }

    // The back buffer's pixel value of a colour 0x00RRGGBB.
    static uint32_t Value(uint32_t rgb)
    {
        return Back().ColorToValue((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0);
    }

    static uint32_t Pixel(int x, int y)
    {
        const platform::gfx::PixelView view = Back().mSurface->View();
        return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
    }

    // Pixels of the rectangle equal to `value`.
    static int Count(uint32_t value, int left, int top, int right, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += Pixel(x, y) == value ? 1 : 0;
        return count;
    }

    static void ClearBack() { Back().FillRect(nullptr, 0); }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    std::unique_ptr<GameInterface> mInterface;
    std::unique_ptr<FontManager> mFontManager;  // the game's fonts, as the application makes them
};
}  // namespace interfacetest
