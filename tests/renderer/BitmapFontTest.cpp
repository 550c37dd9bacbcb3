/*
 * Draws small hand-made font sheets into 16-bit targets and compares widths, return values and
 * pixels with numbers worked out in advance. Each test starts the windowed renderer first, then
 * writes a sheet as a bitmap file, has the renderer load it and builds a font on the resulting
 * surface. Measuring and drawing follow, both on glyphs trimmed to their inked columns. The good
 * sheets come from one builder, so a changed shape there shifts the expected numbers in several
 * tests.
 */
#include <gtest/gtest.h>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/BitmapManager.h"
#include "tests/renderer/TextFixture.h"

using namespace rendertest;
using tools::FontSheet;

namespace
{
// The low byte is red, which is why 0x0000FF is the red text colour.
constexpr uint32_t kKey = 0x8000FF;  // 0x00BBGGRR
constexpr uint32_t kRedText = 0x0000FF;
// Grey 0x40 in each channel, packed as 5, 6 and 5 bits: 8 << 11 | 16 << 5 | 8 = 0x4208.
constexpr uint16_t kShadow565 = (0x40 >> 3) << 11 | (0x40 >> 2) << 5 | (0x40 >> 3);

// Cells of 8 x 5 for ' ' .. '(':
//   ' ' and '#' empty; '!' a body in columns 3..4; '"' a body in columns 1..3 of row 1 and a shadow
//   pixel at (4, 2); '$' a body over the whole cell width in row 0; '(' a body in column 0.
FontSheet TestSheet(int cells = -1, int width = 0)
{
    FontSheet sheet(8, 5, ' ', '(', width, cells);
    // The end column and row are exclusive: 3..4 by 0..4 gives 10 body pixels, the ink counted for
    // each '!' below.
    sheet.Fill('!', 3, 0, 5, 5, FontSheet::kBody);
    sheet.Fill('"', 1, 1, 4, 2, FontSheet::kBody);
    sheet.Set('"', 4, 2, FontSheet::kShadow);
    sheet.Fill('$', 0, 0, 8, 1, FontSheet::kBody);
    sheet.Set('(', 0, 2, FontSheet::kBody);
    return sheet;
}

class BitmapFontTest : public TextFixture
{
protected:
    // A font over a sheet written to `file`, loaded with the test's cells, spacing 1, space width 3.
    std::unique_ptr<BitmapFont> LoadFont(const FontSheet& sheet, const char* file = "sheet.bmp",
                                         bool* loaded = nullptr)
    {
        WriteFile(file, sheet.BmpBytes());
        Surface* bitmap = TheRenderer().GetBitmap(file);
        auto font = std::make_unique<BitmapFont>(bitmap);
        // The result is handed out separately because the font is returned even when loading
        // fails.
        const bool ok = font->Load(8, 5, ' ', '(', kKey, 0, false);
        if (loaded)
        {
            *loaded = ok;
        }
        font->SetSpacing(1);
        font->SetSpaceWidth(3);
        return font;
    }
};

TEST_F(BitmapFontTest, GlyphWidthsAreMeasuredFromTheInk)
{
    StartWindowed();
    bool loaded = false;
    auto font = LoadFont(TestSheet(), "sheet.bmp", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(font->GetHeight(), 5);
    EXPECT_EQ(font->GetMaxWidth(), 8);
    const struct
    {
        // Each expected width is the glyph plus the spacing of 1. For '"' the body covers columns
        // 1..3 and the shadow column 4, so 4 + 1.
        char c;
        int width;
    } cases[] = {
        {' ', 3 + 1},                // the table's space width
        {'!', 2 + 1}, {'"', 4 + 1},  // the shadow is part of the glyph
        {'#', 8 + 1},                // no ink: the whole cell
        {'$', 8 + 1}, {'(', 1 + 1},  // the last character has a cell of its own here
        {')', 0},     {'\n', 0},    {static_cast<char>(0xA1), 0},  // negative as a signed character
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(font->GetCharWidth(c.c), c.width) << c.c;
    }
    EXPECT_EQ(font->GetStringWidth(""), 0);
    EXPECT_EQ(font->GetStringWidth(nullptr), 0);
    EXPECT_EQ(font->GetStringWidth("!"), 2);
    // Spacing goes between glyphs and not after the last, so this is 5 and not 6.
    EXPECT_EQ(font->GetStringWidth("!!"), 2 + 1 + 2);
    // Characters outside the font add neither width nor spacing.
    EXPECT_EQ(font->GetStringWidth("!\x80\n!"), 2 + 1 + 2);
    EXPECT_EQ(font->GetStringWidth("\n"), 0);
}

TEST_F(BitmapFontTest, ALastCharacterWithoutACellHasNoGlyph)
{
    StartWindowed();
    bool loaded = false;
    // Eight cells for the nine characters ' ' to '(' still load; only the last one goes without a
    // glyph. One cell fewer is an error, as the next test shows.
    auto font = LoadFont(TestSheet('(' - ' '), "short.bmp", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(font->GetCharWidth('('), 0);
    EXPECT_EQ(font->GetGlyph('('), nullptr);
    EXPECT_EQ(font->GetCharWidth('$'), 9);
    auto target = MakeTarget(20, 10, kBlue565);
    EXPECT_EQ(font->DrawString("(", 0, 0, 100, 100, target.get(), kRedText), 0);
    EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 20, 10), 0);
}

TEST_F(BitmapFontTest, BadBitmapsAndCellsFailWithALogLine)
{
    StartWindowed();
    struct Case
    {
        const char* name;
        FontSheet sheet;
        int cellWidth, cellHeight, first, last;
    };
    // Each case breaks one condition and keeps the other values good, so a failure points at a
    // single check.
    const Case cases[] = {
        {"too few cells", TestSheet('(' - ' ' - 1), 8, 5, ' ', '('},
        {"narrower than a cell", TestSheet(-1, 6), 8, 5, ' ', '('},
        {"no cell width", TestSheet(), 0, 5, ' ', '('},
        {"no cell height", TestSheet(), 8, 0, ' ', '('},
        {"wider than the work surface", TestSheet(), 641, 5, ' ', '('},
        {"last before first", TestSheet(), 8, 5, '(', ' '},
        {"past the character set", TestSheet(), 8, 5, ' ', 300},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = "bad" + std::to_string(index++) + ".bmp";
        WriteFile(file, c.sheet.BmpBytes());
        BitmapFont font(TheRenderer().GetBitmap(file.c_str()));
        // The capture has to exist before Load runs, or the logged line would be missed.
        testsupport::LogCapture log;
        EXPECT_FALSE(font.Load(c.cellWidth, c.cellHeight, c.first, c.last, kKey, 0, false));
        EXPECT_FALSE(font.IsLoaded());
        EXPECT_TRUE(log.Contains("BitmapFont::Load")) << log.Text();
        auto target = MakeTarget(20, 10, kBlue565);
        // A font that failed to load can still be asked to draw: it returns 0 and leaves the
        // target untouched.
        EXPECT_EQ(font.DrawString("!$", 0, 0, 100, 100, target.get(), kRedText), 0);
        EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 20, 10), 0);
    }

    // A file that is no bitmap gives a surface without pixels, and a font without a bitmap.
    WriteFile("broken.bmp", "BM\x10\x00");
    Surface* broken = TheRenderer().GetBitmap("broken.bmp");
    ASSERT_NE(broken, nullptr);
    // The cast gives both list elements the same type; a bare nullptr would keep the list's type
    // from being deduced.
    for (Surface* bitmap : {broken, static_cast<Surface*>(nullptr)})
    {
        BitmapFont font(bitmap);
        testsupport::LogCapture log;
        EXPECT_FALSE(font.Load(8, 5, ' ', '(', kKey, 0, false));
        EXPECT_TRUE(log.Contains("has no bitmap"));
        EXPECT_EQ(font.GetCharWidth('!'), 0);
        auto target = MakeTarget(20, 10, kBlue565);
        EXPECT_EQ(font.DrawString("!", 0, 0, 100, 100, target.get(), kRedText), 0);
    }
}

TEST_F(BitmapFontTest, BodiesTakeTheTextColourShadowsKeepTheirsAndTheBackgroundStaysOut)
{
    StartWindowed();
    auto font = LoadFont(TestSheet());
    auto target = MakeTarget(30, 12, kBlue565);
    // '!' is 2 wide and lands on x 10..11, x 12 is spacing, and '"' takes x 13..16, 7 in all.
    // Trimming moves cell column 3 of '!' to x 10.
    EXPECT_EQ(font->DrawString("!\"", 10, 3, 1000, 1000, target.get(), kRedText), 2 + 1 + 4);
    for (int y = 0; y < 12; ++y)
    {
        for (int x = 0; x < 30; ++x)
        {
            uint16_t expected = kBlue565;
            if ((x == 10 || x == 11) && y >= 3 && y < 8)
            {
                expected = kRed565;  // '!'
            }
            else if (x >= 13 && x <= 15 && y == 4)
            {
                expected = kRed565;  // '"' after one pixel of spacing
            }
            else if (x == 16 && y == 5)
            {
                // Shadow cell (4, 2) becomes glyph column 3 once the empty column 0 is cut, so x =
                // 13 + 3 and y = 3 + 2. It stays grey under red text.
                expected = kShadow565;
            }
            EXPECT_EQ(Pixel(*target, x, y), expected) << x << "," << y;
        }
    }
    // The same font draws in any colour.
    auto green = MakeTarget(30, 12, kBlue565);
    font->DrawString("!", 0, 0, 1000, 1000, green.get(), 0x00FF00);
    EXPECT_EQ(Pixel(*green, 0, 0), 0x07E0);
}

TEST_F(BitmapFontTest, CharactersThatDoNotFitAreSkippedOneByOne)
{
    StartWindowed();
    auto font = LoadFont(TestSheet());
    // A skipped character leaves no gap: "#!" gives 2, the width of '!' alone. In "!!!" the glyphs
    // end at 2, 5 and 8, so a limit of 6 keeps two of them. The ink of 13 is 10 for '!' plus 3 for
    // the body of '"', since its shadow isn't red.
    const struct
    {
        const char* text;
        int maxWidth, maxHeight;
        int result;
        int ink;  // red pixels drawn
    } cases[] = {
        {"#!", 5, 100, 2, 10},                                 // '#' is 8 wide: skipped, '!' still fits
        {"!!!", 6, 100, 5, 20},                                // the third '!' would end at 8
        {"!\"", 7, 100, 7, 13},                                // exactly the maximum
        {"!$", 100, 4, 0, 0},                                  // lower than the font
        {"", 100, 100, 0, 0},   {"\x7f\x01", 100, 100, 0, 0},  // nothing of the font
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto target = MakeTarget(30, 12, kBlue565);
        const int drawn = font->DrawString(c.text, 1, 1, c.maxWidth, c.maxHeight, target.get(), kRedText);
        EXPECT_EQ(drawn, c.result);
        EXPECT_LE(drawn, c.maxWidth);
        int red = 0;
        for (int y = 0; y < 12; ++y)
        {
            for (int x = 0; x < 30; ++x)
            {
                red += Pixel(*target, x, y) == kRed565 ? 1 : 0;
            }
        }
        EXPECT_EQ(red, c.ink);
        // Text starts at x 1, so nothing may be inked from 1 + drawn onwards.
        EXPECT_EQ(CountInk(*target, kBlue565, 1 + std::max(drawn, 0), 0, 30, 12), 0);
    }
    EXPECT_EQ(font->DrawString("!", 0, 0, 10, 10, nullptr, kRedText), 0);
}

TEST_F(BitmapFontTest, TextIsCutAtTheTargetsEdges)
{
    StartWindowed();
    auto font = LoadFont(TestSheet());
    // At x 17 the bar covers 17..24 and columns 17..19 land; at x -5 its last three columns land
    // on 0..2. At y -1 the bar's only row is above the target.
    const struct
    {
        int x, y;
        int redColumns, redRows;  // of the '$' bar (8 x 1) that land
    } cases[] = {
        {20 - 3, 2, 3, 1}, {-5, 2, 3, 1}, {4, -1, 0, 0}, {4, 11, 8, 1}, {25, 2, 0, 0}, {-8, 2, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        auto target = MakeTarget(20, 12, kBlue565);
        // The limits of 1000 are far larger than the target, so only its edges can cut the glyph.
        const int drawn = font->DrawString("$", c.x, c.y, 1000, 1000, target.get(), kRedText);
        // Visibility goes by the whole 8 x 5 glyph and not by its ink. At (4, -1) rows 1..4 are
        // still inside, so the result is 8 although no pixel is inked, while at x -8 the glyph
        // ends exactly at the edge and gives 0.
        const bool visible = c.x < 20 && c.x + 8 > 0 && c.y < 12 && c.y + 5 > 0;
        EXPECT_EQ(drawn, visible ? 8 : 0);
        EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 20, 12), c.redColumns * c.redRows);
        if (c.redColumns > 0)
        {
            // The first column that lands: x itself, or 0 when the glyph starts left of the
            // target.
            EXPECT_EQ(Pixel(*target, std::max(c.x, 0), c.y), kRed565);
        }
    }
}
}  // namespace
