/*
 * Turns single characters into 24-bit pixel blocks with FreeType. Open must succeed first, since
 * it stores the library, the face and the line metrics that the other methods read. A character
 * code becomes a code point, then a glyph index, and index 0 means there is nothing to draw.
 * Render measures first, then loads the glyph again as a bitmap into the face's one glyph slot and
 * copies its ink over a filled background.
 */
#include "platform/gfx/GlyphFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

namespace platform::gfx
{
namespace
{
// Code points of 0x80..0x9F in the Western Windows code page; 0 where the page has no character.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Returns 0 for controls and for holes in the table. Codes from 0xA0 up, like printable ASCII,
// equal their Unicode code points: 0x80 gives 0x20AC through the table, while 0xE9 stays 0xE9.
uint32_t CodePoint(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return 0;
    if (c >= 0x80 && c < 0xA0)
        return kHighControls[c - 0x80];
    return c;
}

FT_Face AsFace(void* face)
{
    return static_cast<FT_Face>(face);
}
}  // namespace

GlyphFace::GlyphFace() = default;

GlyphFace::~GlyphFace()
{
    Close();
}

// The face goes before the library, because FT_Done_FreeType also destroys the faces it still
// holds. Clearing both pointers lets Open, its failure paths and the destructor call this
// repeatedly.
void GlyphFace::Close()
{
    if (mFace)
        FT_Done_Face(AsFace(mFace));
    if (mLibrary)
        FT_Done_FreeType(static_cast<FT_Library>(mLibrary));
    mFace = nullptr;
    mLibrary = nullptr;
}

bool GlyphFace::Open(const std::string& fontFile, int pointSize, int dotsPerInch)
{
    Close();
    if (pointSize <= 0 || dotsPerInch <= 0 || pointSize > 1000)
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    // Stored before the face is opened, so that Close can release the library if a later step
    // fails.
    mLibrary = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0)
    {
        Close();
        return false;
    }
    mFace = face;
    // Pixel height as the classic "points times dpi over 72, rounded".
    const int pixels = (pointSize * dotsPerInch + 36) / 72;
    // A width of 0 tells FreeType to use the height for both. At 96 dpi, 10 points give (960 + 36)
    // / 72 = 13 pixels.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0)
    {
        Close();
        return false;
    }
    // FreeType metrics are in 1/64 pixel and are rounded up here so that no row is cut: 833
    // becomes 896 >> 6 = 14. The descender is negative below the baseline, hence the sign change.
    mAscent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    mDescent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    return true;
}

unsigned GlyphFace::GlyphIndex(unsigned char c) const
{
    const uint32_t code = CodePoint(c);
    if (!mFace || code == 0)
        return 0;
    return FT_Get_Char_Index(AsFace(mFace), code);
}

GlyphFace::Metrics GlyphFace::Measure(unsigned char c) const
{
    const unsigned index = GlyphIndex(c);
    // Index 0 also covers a closed face, so the test must come before mFace is used.
    if (index == 0 || FT_Load_Glyph(AsFace(mFace), index, FT_LOAD_TARGET_MONO) != 0)
        return Metrics{};
    // Rounded to the nearest pixel: 616/64 is 9.625 and gives 648 >> 6 = 10.
    const int advance = static_cast<int>((AsFace(mFace)->glyph->advance.x + 32) >> 6);
    if (advance <= 0)
        return Metrics{};
    return Metrics{advance, LineHeight()};
}

bool GlyphFace::Render(unsigned char c, uint32_t textColor, uint32_t backColor, std::vector<uint8_t>& out,
                       int& paddedWidth) const
{
    out.clear();
    paddedWidth = 0;
    const Metrics metrics = Measure(c);
    if (metrics.width == 0)
        return false;
    FT_Face face = AsFace(mFace);
    if (FT_Load_Glyph(face, GlyphIndex(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return false;

    // Rounds up to a multiple of 4, so a width of 10 gives 12.
    paddedWidth = (metrics.width + 3) & ~3;
    const int height = metrics.height;
    out.resize(static_cast<std::size_t>(paddedWidth) * height * 3);
    const uint8_t back[3] = {static_cast<uint8_t>(backColor >> 16), static_cast<uint8_t>(backColor >> 8),
                             static_cast<uint8_t>(backColor)};
    const uint8_t ink[3] = {static_cast<uint8_t>(textColor >> 16), static_cast<uint8_t>(textColor >> 8),
                            static_cast<uint8_t>(textColor)};
    for (std::size_t i = 0; i < out.size(); i += 3)
    {
        out[i] = back[0];
        out[i + 1] = back[1];
        out[i + 2] = back[2];
    }

    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left;
    // The baseline lies mAscent rows down and bitmap_top counts up from it: ascent 14 and
    // bitmap_top 11 put the first bitmap row at y = 3.
    const int top = mAscent - face->glyph->bitmap_top;
    const int pitch = std::abs(bitmap.pitch);
    for (unsigned row = 0; row < bitmap.rows; ++row)
    {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= height)
            continue;
        const unsigned char* bits = bitmap.buffer + static_cast<std::size_t>(row) * pitch;
        for (unsigned column = 0; column < bitmap.width; ++column)
        {
            const int x = left + static_cast<int>(column);
            // Clipped to the padded width, not the advance, so ink may run into the padding.
            if (x < 0 || x >= paddedWidth)
                continue;
            // Mono bitmaps hold the leftmost pixel in the top bit: column 10 is bit 5 of byte 1.
            // Grey ones are cut at half intensity to keep ink fully on or off.
            bool on = false;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                on = (bits[column >> 3] >> (7 - (column & 7))) & 1;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                on = bits[column] >= 128;
            if (!on)
                continue;
            uint8_t* pixel = out.data() + (static_cast<std::size_t>(y) * paddedWidth + x) * 3;
            pixel[0] = ink[0];
            pixel[1] = ink[1];
            pixel[2] = ink[2];
        }
    }
    return true;
}
}  // namespace platform::gfx
