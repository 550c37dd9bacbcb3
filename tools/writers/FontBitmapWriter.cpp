#include "tools/writers/FontBitmapWriter.h"

#include <algorithm>

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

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

void FontSheet::DrawMask(int character, const std::vector<uint8_t>& mask, int maskWidth, int maskHeight, int x,
                         int y, bool shadow)
{
    auto ink = [&](int mx, int my)
    {
        return mx >= 0 && my >= 0 && mx < maskWidth && my < maskHeight &&
               static_cast<std::size_t>(my) * maskWidth + mx < mask.size() &&
               mask[static_cast<std::size_t>(my) * maskWidth + mx] != 0;
    };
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
    const uint32_t rowBytes = (static_cast<uint32_t>(mWidth) * 3u + 3u) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(mHeight);
    std::string file;
    file.reserve(54 + imageBytes);
    file += "BM";
    AppendU32(file, 54 + imageBytes);
    AppendU16(file, 0);
    AppendU16(file, 0);
    AppendU32(file, 54);
    AppendU32(file, 40);
    AppendU32(file, static_cast<uint32_t>(mWidth));
    AppendU32(file, static_cast<uint32_t>(mHeight));
    AppendU16(file, 1);
    AppendU16(file, 24);
    AppendU32(file, 0);
    AppendU32(file, imageBytes);
    AppendU32(file, 2835);
    AppendU32(file, 2835);
    AppendU32(file, 0);
    AppendU32(file, 0);
    for (int y = mHeight - 1; y >= 0; --y)
    {
        uint32_t written = 0;
        for (int x = 0; x < mWidth; ++x)
        {
            const uint32_t rgb = At(x, y);
            file.push_back(static_cast<char>(rgb & 0xFF));
            file.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            file.push_back(static_cast<char>((rgb >> 16) & 0xFF));
            written += 3;
        }
        for (; written < rowBytes; ++written)
        {
            file.push_back('\0');
        }
    }
    return file;
}

bool FontSheet::Write(std::string_view dosPath) const
{
    return platform::WriteFileAtomically(dosPath, BmpBytes());
}
}  // namespace tools
