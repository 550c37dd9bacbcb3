/*
 * Checks fonts whose glyphs are rendered into one surface per character, from creation to text
 * drawn through the renderer. Create needs a back buffer, so all tests but the first call
 * StartWindowed before it. Drawing is judged by pixels on a blue target: text must land where
 * asked, be cut at the edges and leave everything else blue. The drawing calls return the pen's
 * advance, which does not depend on how much was visible.
 */
#include <gtest/gtest.h>

#include "common/renderer/Font.h"
#include "tests/renderer/TextFixture.h"

using namespace rendertest;

namespace
{
using FontTest = TextFixture;

TEST_F(FontTest, CreateNeedsABackBuffer)
{
    Start();
    testsupport::LogCapture log;
    Font font("Courier");
    EXPECT_FALSE(font.Create(8, 0xFFFF, 0xFF00FF, true));
    EXPECT_FALSE(font.IsCreated());
    EXPECT_TRUE(log.Contains("no back buffer"));
}

TEST_F(FontTest, GlyphsExistForPrintableCharactersOnlyAndDrawTheirAdvance)
{
    StartWindowed();
    Font font("Courier");
    // The arguments after the size are text colour, background colour and whether the background
    // is keyed out. Red is in the low byte, so 0xFFFF is yellow; 0xFF00FF is magenta.
    ASSERT_TRUE(font.Create(8, 0xFFFF, 0xFF00FF, true));
    ASSERT_TRUE(font.IsCreated());
    for (unsigned char c : {0, 9, 10, 13, 27, 0x7F})
    {
        EXPECT_EQ(font.GetGlyph(c), nullptr) << int(c);
    }
    const Surface* a = font.GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->mWidth, 3);
    EXPECT_GT(a->mHeight, 8);
    // Pixel rows are padded to four pixels; the glyph draws only its advance.
    EXPECT_EQ(a->mSurface->Width() % 4, 0);
    EXPECT_GE(a->mSurface->Width(), a->mWidth);
    EXPECT_TRUE(a->mbHasColorKey);
    // One face for every character: fixed pitch.
    ASSERT_NE(font.GetGlyph('i'), nullptr);
    EXPECT_EQ(font.GetGlyph('i')->mWidth, a->mWidth);
    // The upper half of the code page has glyphs of its own; 255 is past the table.
    EXPECT_NE(font.GetGlyph(0xE9), nullptr);
    EXPECT_EQ(font.GetGlyph(0xFF), nullptr);
    // Where char is signed these codes are negative, so they must be turned into unsigned ones
    // before the table is indexed. No glyph means an advance of 0; a missing target still gives
    // the full advance.
    EXPECT_EQ(font.DrawChar(static_cast<char>(0xFF), nullptr, 0, 0), 0);
    EXPECT_EQ(font.DrawChar(static_cast<char>(0xE9), nullptr, 0, 0), a->mWidth);
}

TEST_F(FontTest, TextLandsAtItsPlaceInTheTextColourAndTheBackgroundStaysOut)
{
    StartWindowed();
    Font font("Courier");
    ASSERT_TRUE(font.Create(8, 0xFFFF, 0xFF00FF, true));
    const int advance = font.GetGlyph('H')->mWidth;
    const int height = font.GetGlyph('H')->mHeight;
    auto target = MakeTarget(64, 32, kBlue565);

    EXPECT_EQ(font.DrawString("HH", 10, 5, 0, 0, target.get()), 2 * advance);
    int yellow = 0;
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            const uint16_t pixel = Pixel(*target, x, y);
            // Yellow is allowed only inside the box of the two glyphs. Magenta is allowed nowhere,
            // since the background is keyed out.
            const bool inside = x >= 10 && x < 10 + 2 * advance && y >= 5 && y < 5 + height;
            EXPECT_TRUE(pixel == kBlue565 || (inside && pixel == kYellow565)) << x << "," << y;
            yellow += pixel == kYellow565 ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 10);
    // No spacing: the second H is the first moved by the advance.
    EXPECT_TRUE(SameBlock(*target, 10, 5, *target, 10 + advance, 5, advance, height));
}

TEST_F(FontTest, TextIsCutAtEveryEdgeOfTheTarget)
{
    StartWindowed();
    Font font("Courier");
    ASSERT_TRUE(font.Create(8, 0xFFFF, 0xFF00FF, true));
    const int w = font.GetGlyph('W')->mWidth;
    const int h = font.GetGlyph('W')->mHeight;
    auto whole = MakeTarget(40, 40, kBlue565);
    font.DrawChar('W', whole.get(), 10, 10);

    struct Case
    {
        int x, y;     // where the glyph is drawn on a 20 x 20 target
        int cutLeft;  // columns and rows of the glyph that fall off
        int cutTop;
    };
    // Only cuts on the left and top shift the part that is compared. In the second case the glyph
    // ends at column 23, so 3 columns fall off the right and the comparison still starts at the
    // glyph's first column.
    const Case cases[] = {{-3, 2, 3, 0}, {20 - w + 3, 2, 0, 0}, {2, -4, 0, 4}, {2, 20 - h + 5, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        auto target = MakeTarget(20, 20, kBlue565);
        EXPECT_EQ(font.DrawChar('W', target.get(), c.x, c.y), w);
        const int left = std::max(c.x, 0);
        const int top = std::max(c.y, 0);
        const int right = std::min(c.x + w, 20);
        const int bottom = std::min(c.y + h, 20);
        EXPECT_TRUE(
            SameBlock(*target, left, top, *whole, 10 + c.cutLeft, 10 + c.cutTop, right - left, bottom - top));
        // All ink must lie in the visible part of the glyph, so a cut column or row cannot turn up
        // at the opposite edge.
        EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 20, 20),
                  CountInk(*target, kBlue565, left, top, right, bottom));
    }
    // Wholly outside: nothing drawn, the pen still moves.
    auto target = MakeTarget(20, 20, kBlue565);
    EXPECT_EQ(font.DrawString("WW", 25, 0, 0, 0, target.get()), 2 * w);
    EXPECT_EQ(font.DrawString("W", -w, 0, 0, 0, target.get()), w);
    EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 20, 20), 0);
}

TEST_F(FontTest, EmptyOrMissingStringsDrawNothing)
{
    StartWindowed();
    Font font("Courier");
    ASSERT_TRUE(font.Create(8, 0xFFFF, 0xFF00FF, true));
    auto target = MakeTarget(20, 20, kBlue565);
    EXPECT_EQ(font.DrawString("", 0, 0, 0, 0, target.get()), 0);
    EXPECT_EQ(font.DrawString(nullptr, 0, 0, 0, 0, target.get()), 0);
    // Control characters have no glyph: a newline neither draws nor moves the pen.
    EXPECT_EQ(font.DrawString("\n\t", 0, 0, 0, 0, target.get()), 0);
    EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 20, 20), 0);
}

TEST_F(FontTest, UnkeyedGlyphsDrawTheirBackgroundToo)
{
    StartWindowed();
    Font font("Courier");
    ASSERT_TRUE(font.Create(8, 0xFFFF, 0xFF00FF, false));
    const Surface* glyph = font.GetGlyph('.');
    ASSERT_NE(glyph, nullptr);
    EXPECT_FALSE(glyph->mbHasColorKey);
    auto target = MakeTarget(20, 20, kBlue565);
    font.DrawChar('.', target.get(), 0, 0);
    // Without a colour key the whole cell is copied, so the corner shows the background colour,
    // and the first column past the advance stays untouched.
    EXPECT_EQ(Pixel(*target, 0, 0), kMagenta565);
    EXPECT_EQ(Pixel(*target, glyph->mWidth, 0), kBlue565);
}

// An unknown or null font name draws nothing and is no error. Names are matched with their case,
// so "default" does not find the font added as "Default". The reference is drawn by the font
// directly, so DrawText must give the same pixels.
TEST_F(FontTest, TheRendererDrawsOnlyWithAFontItKnows)
{
    Renderer& r = StartWindowed();
    auto target = MakeTarget(60, 20, kBlue565);
    r.DrawText("Hi", 0, 0, "Default", target.get());
    r.DrawText("Hi", 0, 0, nullptr, target.get());
    EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 60, 20), 0);

    Font* font = AddDefaultFont(r);
    auto reference = MakeTarget(60, 20, kBlue565);
    font->DrawString("Hi", 3, 2, 0, 0, reference.get());
    r.DrawText("Hi", 3, 2, "default", target.get());
    EXPECT_EQ(CountInk(*target, kBlue565, 0, 0, 60, 20), 0);
    r.DrawText("Hi", 3, 2, "Default", target.get());
    EXPECT_TRUE(SameBlock(*target, 0, 0, *reference, 0, 0, 60, 20));
    EXPECT_GT(CountInk(*target, kBlue565, 0, 0, 60, 20), 0);

    // Without a surface the text goes to the back buffer.
    Surface* back = r.GetBackBufferSurface();
    ASSERT_NE(back, nullptr);
    // Filled with the target's colour first, so that the back buffer can be compared with the
    // reference pixel by pixel.
    back->FillRect(nullptr, kBlue565);
    r.DrawText("Hi", 3, 2, "Default");
    EXPECT_TRUE(SameBlock(*back, 0, 0, *reference, 0, 0, 60, 20));
}
}  // namespace
