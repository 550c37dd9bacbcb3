/*
 * Holds a single column of glyph cells as 0xRRGGBB pixels in memory and turns it into a 24-bit
 * bitmap. The constructor fixes the sheet's size and clears it. Fill and DrawMask both draw
 * through Set, which does the bounds checks for them, so drawing past a cell's edge is clipped
 * instead of spilling into the next glyph. BmpBytes then reorders the pixels to blue first for
 * Bmp24Bytes, and Write saves the result.
 */
#include "tools/writers/FontBitmapWriter.h"

#include <algorithm>

#include "platform/sys/FileSystem.h"
#include "tools/writers/ImageWriter.h"

namespace tools
{
FontSheet::FontSheet(int cellWidth, int cellHeight, int first, int last, int width, int cells)
    : mCellWidth(std::max(cellWidth, 1)),
      mCellHeight(std::max(cellHeight, 1)),
      mFirst(first),
      mLast(last),
      mWidth(width > 0 ? width : mCellWidth)
{
    const int count = cells >= 0 ? cells : std::max(last - first + 1, 0);
    // At least one row, even for an empty character range. Characters 32 to 126 with 16-row cells
    // give 95 * 16 = 1520 rows.
    mHeight = std::max(count * mCellHeight, 1);
    mPixels.assign(static_cast<std::size_t>(mWidth) * mHeight, kEmpty);
}

void FontSheet::Set(int character, int x, int y, uint32_t rgb)
{
    if (character < mFirst || character > mLast || x < 0 || y < 0 || x >= mCellWidth || y >= mCellHeight ||
        x >= mWidth)
    {
        return;
    }
    const int row = (character - mFirst) * mCellHeight + y;
    // A sheet made with fewer cells than characters has no rows for the later ones, so their
    // pixels are dropped.
    if (row >= mHeight)
    {
        return;
    }
    mPixels[static_cast<std::size_t>(row) * mWidth + x] = rgb;
}

void FontSheet::Fill(int character, int left, int top, int right, int bottom, uint32_t rgb)
{
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            Set(character, x, y, rgb);
        }
    }
}

void FontSheet::DrawMask(int character, const std::vector<uint8_t>& mask, int maskWidth, int maskHeight,
                         int x, int y, bool shadow)
{
    auto ink = [&](int mx, int my)
    {
        return mx >= 0 && my >= 0 && mx < maskWidth && my < maskHeight &&
               static_cast<std::size_t>(my) * maskWidth + mx < mask.size() &&
               mask[static_cast<std::size_t>(my) * maskWidth + mx] != 0;
    };
    // Both loops run one past the mask so that the shadow of its last row and column is drawn too.
    for (int my = 0; my < maskHeight + 1; ++my)
    {
        for (int mx = 0; mx < maskWidth + 1; ++mx)
        {
            if (ink(mx, my))
            {
                Set(character, x + mx, y + my, kBody);
            }
            else if (shadow && ink(mx - 1, my - 1))
            {
                Set(character, x + mx, y + my, kShadow);
            }
        }
    }
}

uint32_t FontSheet::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
    {
        return kEmpty;
    }
    return mPixels[static_cast<std::size_t>(y) * mWidth + x];
}

std::string FontSheet::BmpBytes() const
{
    ImagePixels bgr;
    bgr.width = mWidth;
    bgr.height = mHeight;
    bgr.bytes.reserve(mPixels.size() * 3);
    for (const uint32_t rgb : mPixels)
    {
        bgr.bytes.push_back(static_cast<uint8_t>(rgb & 0xFF));
        bgr.bytes.push_back(static_cast<uint8_t>((rgb >> 8) & 0xFF));
        bgr.bytes.push_back(static_cast<uint8_t>((rgb >> 16) & 0xFF));
    }
    return Bmp24Bytes(bgr);
}

bool FontSheet::Write(std::string_view dosPath) const
{
    return platform::WriteFileAtomically(dosPath, BmpBytes());
}
}  // namespace tools
