/*
 * Checks the glyph renderer against a real fixed-pitch font file. Most tests share one face that
 * the fixture opens at size 8, then ask it for metrics or pixels. Picture turns rendered glyphs
 * into rows of text characters, so colours and shapes can be checked with string searches or
 * compared with a stored golden file. A test of failed opening uses a face of its own, because it
 * needs one that starts closed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/GlyphFace.h"
#include "platform/sys/FileSystem.h"

using platform::gfx::GlyphFace;

namespace
{
// Yellow is blue 0x00, green 0xFF, red 0xFF; magenta is blue 0xFF, green 0x00, red 0xFF. They
// differ fully in blue and green, so Picture can tell ink from background by exact comparison.
constexpr uint32_t kYellow = 0x0000FFFF;  // 0x00BBGGRR
constexpr uint32_t kMagenta = 0x00FF00FF;

class Glyphs : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may use mFace without
    // checking that it is open.
    void SetUp() override { ASSERT_TRUE(mFace.Open(GlyphFace::kFixedPitchFile, 8)); }

    GlyphFace mFace;
};

// Draws `text` glyph after glyph and writes it as rows of '#' (ink), '.' (background), '?' (anything else).
std::string Picture(const GlyphFace& face, const std::string& text)
{
    // One string for each pixel row of the line; every glyph appends its columns to all of them,
    // which places the glyphs side by side.
    std::vector<std::string> rows(static_cast<std::size_t>(face.LineHeight()));
    for (unsigned char c : text)
    {
        std::vector<uint8_t> pixels;
        int padded = 0;
        const int width = face.Measure(c).width;
        // A character that draws nothing adds no columns, so the rows stay equally long.
        if (!face.Render(c, kYellow, kMagenta, pixels, padded))
            continue;
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (int x = 0; x < width; ++x)
            {
                // Rows lie `padded` pixels apart, not `width`. With padded 8, the pixel at x 3, y
                // 2 starts at byte (2 * 8 + 3) * 3 = 57. The columns from width up to padded are
                // never read.
                const uint8_t* p = pixels.data() + (y * padded + x) * 3;  // blue, green, red
                const bool ink = p[0] == 0x00 && p[1] == 0xFF && p[2] == 0xFF;
                const bool back = p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFF;
                rows[y] += ink ? '#' : (back ? '.' : '?');
            }
    }
    std::string out;
    for (const std::string& row : rows)
        out += row + "\n";
    return out;
}
}  // namespace

TEST_F(Glyphs, EveryPrintableCharacterHasTheSameAdvanceAndHeight)
{
    // 8 points on a 96-dpi screen is an 11-pixel face: 7 pixels a character, 14 a line.
    EXPECT_EQ(mFace.LineHeight(), 14);
    for (int c = 32; c < 256; ++c)
    {
        // 127 is a control code, and 0x80 to 0x9F mixes assigned and unassigned codes, so neither
        // can be held to one width here; the next test samples them.
        if (c == 127 || (c >= 0x80 && c < 0xA0))
            continue;
        const GlyphFace::Metrics m = mFace.Measure(static_cast<unsigned char>(c));
        EXPECT_EQ(m.width, 7) << c;
        EXPECT_EQ(m.height, 14) << c;
    }
    GlyphFace large;
    ASSERT_TRUE(large.Open(GlyphFace::kFixedPitchFile, 12));
    EXPECT_GT(large.Measure('A').width, 7);
    EXPECT_GT(large.LineHeight(), 14);
}

TEST_F(Glyphs, ControlsAndCodesWithoutACharacterHaveNoWidthAndDrawNothing)
{
    // 0x80 is the euro sign in the Western code page; 0x81 is unassigned.
    EXPECT_EQ(mFace.Measure(0x80).width, 7);
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x1F, 0x7F, 0x81, 0x8D})
    {
        EXPECT_EQ(mFace.Measure(c).width, 0) << int(c);
        // The outputs start with junk so that the checks below prove a refused Render resets them,
        // rather than leaving them as they were.
        std::vector<uint8_t> pixels{1, 2, 3};
        int padded = 5;
        EXPECT_FALSE(mFace.Render(c, kYellow, kMagenta, pixels, padded));
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(padded, 0);
    }
}

TEST_F(Glyphs, RenderedRowsArePaddedToFourPixelsAndHoldOnlyTheTwoColours)
{
    std::vector<uint8_t> pixels;
    int padded = 0;
    ASSERT_TRUE(mFace.Render('W', kYellow, kMagenta, pixels, padded));
    // The 7-pixel advance is rounded up to the next multiple of 4, which gives 8 * 14 * 3 = 336
    // bytes for the glyph.
    EXPECT_EQ(padded, 8);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(padded * 14 * 3));
    const std::string picture = Picture(mFace, "W");
    // A blended edge pixel would match neither colour and appear as '?', so this also rules out
    // smoothing. Picture covers the 7 columns of the advance, not the eighth that pads the row.
    EXPECT_EQ(picture.find('?'), std::string::npos);
    EXPECT_NE(picture.find('#'), std::string::npos);
    EXPECT_EQ(Picture(mFace, " ").find('#'), std::string::npos);  // a space is all background
}

TEST(GlyphFaceOpen, MissingFilesAndBadSizesFail)
{
    // The same object goes through every attempt, so a failed Open must leave it closed and able
    // to take another call. Measuring with a closed face gives width 0.
    GlyphFace face;
    EXPECT_FALSE(face.Open("/nonexistent/font.ttf", 8));
    EXPECT_FALSE(face.IsOpen());
    EXPECT_EQ(face.Measure('A').width, 0);
    EXPECT_FALSE(face.Open(GlyphFace::kFixedPitchFile, 0));
    EXPECT_FALSE(face.Open("/etc/hostname", 8));  // not a font
}

// QUORRIN_UPDATE_GOLDEN=1 writes the golden picture again from the current rendering.
TEST_F(Glyphs, RenderedStringMatchesTheGoldenPicture)
{
    // 27 characters of 7 pixels make rows of 189 columns; with a newline after each of the 14
    // rows, the picture is 2660 bytes.
    const std::string picture = Picture(mFace, "FPS: 30 (1234,567) Quorrin!");
    const std::string path = std::string(QUORRIN_GFX_GOLDEN_DIR) + "/glyph_string.txt";
    const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the file. The test then carries on and reads the new file
    // back, so an update run also checks that the write succeeded.
    if (update && std::string(update) == "1")
    {
        ASSERT_TRUE(platform::WriteFileAtomically(path, picture));
    }
    // Binary mode keeps line ends untranslated, because the comparison below is byte for byte.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden picture at " << path << "; run with QUORRIN_UPDATE_GOLDEN=1";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(picture, golden.str());
}
