// Writes font bitmaps: 24-bit bitmap files holding the glyphs of the characters first..last one below
// the other in the left cell-width columns, each cell-height rows high. Black is empty; glyph bodies are
// in the key colour (they take the text colour when drawn); any other colour (a shadow) is drawn as is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
class FontSheet
{
public:
    // Colours as 0xRRGGBB.
    static constexpr uint32_t kBody = 0xFF0080;  // red 255, green 0, blue 128
    static constexpr uint32_t kShadow = 0x404040;
    static constexpr uint32_t kEmpty = 0x000000;

    // Cells for first..last; `width` 0 makes the sheet exactly one cell wide. `cells` below 0 gives one
    // cell per character, otherwise that many (a short sheet for tests).
    FontSheet(int cellWidth, int cellHeight, int first, int last, int width = 0, int cells = -1);

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int CellWidth() const { return mCellWidth; }
    int CellHeight() const { return mCellHeight; }

    // A pixel of a character's cell, in cell coordinates; pixels outside the cell or the sheet are ignored.
    void Set(int character, int x, int y, uint32_t rgb);
    // Fills columns left..right-1 and rows top..bottom-1 of a character's cell.
    void Fill(int character, int left, int top, int right, int bottom, uint32_t rgb);
    // Ink of a mask (non-zero bytes, `maskWidth` a row) as body pixels at (x, y) of the cell; with
    // `shadow`, a shadow one pixel right and below wherever there is no body.
    void DrawMask(int character, const std::vector<uint8_t>& mask, int maskWidth, int maskHeight, int x,
                  int y, bool shadow);
    uint32_t At(int x, int y) const;

    // The sheet as a bottom-up 24-bit bitmap file.
    std::string BmpBytes() const;
    // Writes the file whole or not at all.
    bool Write(std::string_view dosPath) const;

private:
    int mCellWidth;
    int mCellHeight;
    int mFirst;
    int mLast;
    int mWidth;
    int mHeight;
    std::vector<uint32_t> mPixels;  // rows top first
};
}  // namespace tools
