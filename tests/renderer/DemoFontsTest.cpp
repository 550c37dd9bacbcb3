/*
 * Loads each font of the game's table from the shipped data through an indexed FileFinder, then
 * checks that its measured widths agree with the table and with the ink it draws.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "core/FileFinder.h"
#include "tests/renderer/TextFixture.h"

using namespace rendertest;

// The generated font bitmaps load the way the game finds them, and every printable character has ink.
TEST_F(TextFixture, DemoFontsLoadThroughTheGamesSearchFoldersWithAGlyphForEveryCharacter)
{
    std::filesystem::copy(std::filesystem::path(QUORRIN_DATA_DIR) / "bitmaps", mDir->Path() / "bitmaps",
                          std::filesystem::copy_options::recursive);
    FileFinder finder;
    finder.SetMode(FileFinder::kIndexMode);
    finder.AddSearchPath(".\\bitmaps\\");
    // Restores the global finder even when an ASSERT leaves the test early. It is declared after
    // finder and so destroyed before it, which keeps gFileFinder from pointing at a dead object.
    struct UseFinder
    {
        explicit UseFinder(FileFinder* finder) : previous(gFileFinder) { gFileFinder = finder; }
        ~UseFinder() { gFileFinder = previous; }
        FileFinder* previous;
    } useFinder(&finder);

    StartWindowed();
    testsupport::LogCapture log;
    auto manager = std::make_unique<FontManager>(640);
    for (int index = 0; index < FontManager::kFontCount; ++index)
    {
        const FontInfo& row = FontManager::kFonts[index];
        SCOPED_TRACE(row.file);
        std::unique_ptr<BitmapFont> font(manager->Get(index));
        ASSERT_TRUE(font->IsLoaded());
        EXPECT_EQ(font->GetHeight(), row.cellHeight);
        EXPECT_EQ(font->GetCharWidth(' '), row.spaceWidth + row.spacing);
        for (int c = '!'; c <= '~'; ++c)
        {
            // GetCharWidth includes the spacing, so it is taken off to compare the bare glyph with
            // its cell.
            const int width = font->GetCharWidth(static_cast<char>(c)) - row.spacing;
            EXPECT_GT(width, 0) << char(c);
            EXPECT_LT(width, row.cellWidth) << char(c);  // ink, not an empty cell
        }
        EXPECT_GT(font->GetStringWidth("MW"), font->GetStringWidth("il"));
        auto target = MakeTarget(320, 60, kBlue565);
        const int drawn = font->DrawString("Quorrin", 0, 0, 320, 60, target.get(), 0x0000FF);
        EXPECT_EQ(drawn, font->GetStringWidth("Quorrin"));
        EXPECT_GT(CountInk(*target, kBlue565, 0, 0, drawn, row.cellHeight), 7);
        // Nothing may be drawn to the right of the returned width, or text placed after it would
        // overlap.
        EXPECT_EQ(CountInk(*target, kBlue565, drawn, 0, 320, 60), 0);
    }
    // Destroyed before the log is read, so that complaints made while the fonts are torn down
    // count too.
    manager.reset();
    EXPECT_FALSE(log.Contains("cannot")) << log.Text();
}
