// make_fonts <folder>: writes the game's four font bitmaps (qrfont6.bmp ... qrfont55.bmp) into the folder:
// the six-pixel font drawn by hand, the others rendered from the platform's fixed-pitch face, with a shadow
// on the two large fonts.
#include <cstdio>
#include <string>
#include <vector>

#include "common/renderer/FontManager.h"
#include "platform/gfx/GlyphFace.h"
#include "tools/writers/FontBitmapWriter.h"

namespace
{
// A point is 1/72 inch, so OpenFitting can pass a cell height in pixels as the point size without
// converting it.
constexpr int kDotsPerInch = 72;  // one point is one pixel

// The six-pixel font drawn by hand: one string per character from ' ' to '~', six rows of '#' (ink) and
// '.' separated by '|'.
constexpr const char* kSixPixelGlyphs[95] = {
    "...|...|...|...|...|...",
    "#|#|#|.|#|.",
    "#.#|#.#|...|...|...|...",
    ".#.#.|#####|.#.#.|#####|.#.#.|.....",
    ".##|##.|.#.|.##|##.|...",
    "#.#|..#|.#.|#..|#.#|...",
    ".#.|#.#|.#.|#.#|.##|...",
    "#|#|.|.|.|.",
    ".#|#.|#.|#.|.#|..",
    "#.|.#|.#|.#|#.|..",
    "...|#.#|.#.|#.#|...|...",
    "...|.#.|###|.#.|...|...",
    "..|..|..|..|.#|#.",
    "...|...|###|...|...|...",
    ".|.|.|.|#|.",
    "..#|..#|.#.|#..|#..|...",
    "###|#.#|#.#|#.#|###|...",
    ".#.|##.|.#.|.#.|###|...",
    "##.|..#|.#.|#..|###|...",
    "##.|..#|.#.|..#|##.|...",
    "#.#|#.#|###|..#|..#|...",
    "###|#..|##.|..#|##.|...",
    ".##|#..|###|#.#|###|...",
    "###|..#|.#.|.#.|.#.|...",
    "###|#.#|###|#.#|###|...",
    "###|#.#|###|..#|##.|...",
    ".|#|.|#|.|.",
    "..|.#|..|.#|#.|..",
    "..#|.#.|#..|.#.|..#|...",
    "...|###|...|###|...|...",
    "#..|.#.|..#|.#.|#..|...",
    "##.|..#|.#.|...|.#.|...",
    ".##.|#..#|#.##|#...|.##.|....",
    ".#.|#.#|###|#.#|#.#|...",
    "##.|#.#|##.|#.#|##.|...",
    ".##|#..|#..|#..|.##|...",
    "##.|#.#|#.#|#.#|##.|...",
    "###|#..|##.|#..|###|...",
    "###|#..|##.|#..|#..|...",
    ".##|#..|#.#|#.#|.##|...",
    "#.#|#.#|###|#.#|#.#|...",
    "###|.#.|.#.|.#.|###|...",
    "..#|..#|..#|#.#|.#.|...",
    "#.#|#.#|##.|#.#|#.#|...",
    "#..|#..|#..|#..|###|...",
    "#...#|##.##|#.#.#|#...#|#...#|.....",
    "#..#|##.#|#.##|#..#|#..#|....",
    ".#.|#.#|#.#|#.#|.#.|...",
    "##.|#.#|##.|#..|#..|...",
    ".#.|#.#|#.#|#.#|.#.|..#",
    "##.|#.#|##.|#.#|#.#|...",
    ".##|#..|.#.|..#|##.|...",
    "###|.#.|.#.|.#.|.#.|...",
    "#.#|#.#|#.#|#.#|###|...",
    "#.#|#.#|#.#|#.#|.#.|...",
    "#...#|#...#|#.#.#|##.##|#...#|.....",
    "#.#|#.#|.#.|#.#|#.#|...",
    "#.#|#.#|.#.|.#.|.#.|...",
    "###|..#|.#.|#..|###|...",
    "##|#.|#.|#.|##|..",
    "#..|#..|.#.|..#|..#|...",
    "##|.#|.#|.#|##|..",
    ".#.|#.#|...|...|...|...",
    "...|...|...|...|...|###",
    "#.|.#|..|..|..|..",
    "...|.##|#.#|#.#|.##|...",
    "#..|##.|#.#|#.#|##.|...",
    "...|.##|#..|#..|.##|...",
    "..#|.##|#.#|#.#|.##|...",
    "...|.#.|###|#..|.##|...",
    ".##|#..|##.|#..|#..|...",
    "...|.##|#.#|.##|..#|##.",
    "#..|##.|#.#|#.#|#.#|...",
    "#|.|#|#|#|.",
    ".#|..|.#|.#|.#|#.",
    "#..|#.#|##.|##.|#.#|...",
    "#|#|#|#|#|.",
    ".....|####.|#.#.#|#.#.#|#.#.#|.....",
    "...|##.|#.#|#.#|#.#|...",
    "...|.#.|#.#|#.#|.#.|...",
    "...|##.|#.#|#.#|##.|#..",
    "...|.##|#.#|#.#|.##|..#",
    "...|#.#|##.|#..|#..|...",
    "...|.##|##.|..#|##.|...",
    "#..|##.|#..|#..|.##|...",
    "...|#.#|#.#|#.#|.##|...",
    "...|#.#|#.#|#.#|.#.|...",
    ".....|#...#|#.#.#|#.#.#|.#.#.|.....",
    "...|#.#|.#.|.#.|#.#|...",
    "...|#.#|#.#|.##|..#|##.",
    "...|###|.##|#..|###|...",
    ".##|.#.|#..|.#.|.##|...",
    "#|#|#|#|#|.",
    "##.|.#.|..#|.#.|##.|...",
    "....|.#.#|#.#.|....|....|....",
};

// A face of a few pixels is unreadable: the smallest font is drawn from the table instead.
bool DrawByHand(tools::FontSheet& sheet, const FontInfo& row)
{
    // The table covers exactly the codes 32 to 126, six rows each. With another range the index
    // below could pick the wrong glyph or run past the 95 entries, so such a font is refused. The
    // refusal comes before the sheet is touched, which lets MakeFont go on to Render with the same
    // sheet.
    if (row.cellHeight != 6 || row.first != 32 || row.last != 126)
    {
        return false;
    }
    for (int c = row.first; c <= row.last; ++c)
    {
        int x = 0;
        int y = 0;
        for (const char* p = kSixPixelGlyphs[c - row.first]; *p; ++p)
        {
            // A bar takes no pixel itself; it ends a row. For '!', "#|#|#|.|#|.", x stays 0 at
            // each '#', and ink lands in rows 0, 1, 2 and 4.
            if (*p == '|')
            {
                x = 0;
                ++y;
                continue;
            }
            if (*p == '#')
            {
                sheet.Set(c, x, y, tools::FontSheet::kBody);
            }
            // Ink and blank both move one pixel right; only '|' skips this step.
            ++x;
        }
    }
    return true;
}

// The largest face whose lines and widest character fit the cell (less the shadow's pixel).
bool OpenFitting(platform::gfx::GlyphFace& face, const FontInfo& row, int margin)
{
    // Sizes are tried from the cell height downwards, so the first one that fits is the largest.
    // On success the face stays open at that size for Render; below size 2 the search gives up.
    for (int size = row.cellHeight; size >= 2; --size)
    {
        // The face must open before it is measured, which the order of the && terms ensures. 'M'
        // can stand for every character because the face is fixed-pitch. With a margin of 1, a
        // cell 16 high accepts a line height of at most 15.
        if (face.Open(platform::gfx::GlyphFace::kFixedPitchFile, size, kDotsPerInch) &&
            face.LineHeight() + margin <= row.cellHeight && face.Measure('M').width + margin <= row.cellWidth)
        {
            return true;
        }
    }
    return false;
}

// Renders the characters of the row from the fixed-pitch face.
bool Render(tools::FontSheet& sheet, const FontInfo& row)
{
    platform::gfx::GlyphFace face;
    // The shadow needs one extra pixel, so a big font must fit a cell smaller by one in each
    // direction.
    const int margin = row.bigFont ? 1 : 0;
    if (!OpenFitting(face, row, margin))
    {
        std::fprintf(stderr, "make_fonts: no face fits %dx%d\n", row.cellWidth, row.cellHeight);
        return false;
    }
    std::vector<uint8_t> pixels;
    for (int c = row.first; c <= row.last; ++c)
    {
        int paddedWidth = 0;
        if (!face.Render(static_cast<unsigned char>(c), 0xFFFFFF, 0, pixels, paddedWidth))
        {
            // A character the face can't render is skipped without failing the font; nothing is
            // drawn for it.
            continue;
        }
        // The face gives no height, so it is derived from the buffer at three bytes a pixel: 360
        // bytes are 120 pixels, and a padded width of 8 makes that 15 rows.
        const int height = static_cast<int>(pixels.size() / 3) / paddedWidth;
        std::vector<uint8_t> mask(static_cast<std::size_t>(paddedWidth) * height);
        for (std::size_t i = 0; i < mask.size(); ++i)
        {
            // Only the first byte of each pixel is tested, and any value but 0 counts as ink, so a
            // faint edge becomes as solid as the middle of a stroke.
            mask[i] = pixels[3 * i] != 0 ? 1 : 0;
        }
        // The flag is the same bigFont that set the margin above; the two must agree, or the
        // shadow would have no pixel kept free for it.
        sheet.DrawMask(c, mask, paddedWidth, height, 0, 0, row.bigFont);
    }
    return true;
}

// Builds one font's sheet in memory and writes it only once drawing has succeeded, so a font that
// can't be drawn leaves no new file. Each failure that ends here has already printed its own
// message.
bool MakeFont(const FontInfo& row, const std::string& folder)
{
    tools::FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
    if (!DrawByHand(sheet, row) && !Render(sheet, row))
    {
        return false;
    }
    const std::string path = folder + "\\" + row.file;
    if (!sheet.Write(path))
    {
        std::fprintf(stderr, "make_fonts: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_fonts <folder>\n");
        return 2;
    }
    // The first font that fails ends the run with status 1; the files written for earlier rows
    // stay in the folder.
    for (const FontInfo& row : FontManager::kFonts)
    {
        if (!MakeFont(row, argv[1]))
        {
            return 1;
        }
    }
    return 0;
}
