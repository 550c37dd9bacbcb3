/*
 * Reads, writes, fills and copies pixels in raw rows, with rows found from the pitch and pixels
 * from the depth. FillRect and CopyRect take fast paths for whole-byte depths and fall back on
 * ReadPixel and WritePixel for 4-bit rows, where two pixels share a byte. Stretching maps each
 * destination pixel back to one source pixel. No bounds are checked here, so rectangles must
 * already lie inside their buffers.
 */
#include "platform/gfx/PixelOps.h"

#include <cstring>

namespace platform::gfx::detail
{
uint32_t ReadPixel(const uint8_t* row, int x, int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 4:
    {
        const uint8_t pair = row[x >> 1];
        // Odd pixels sit in the high nibble: x = 5 reads the top half of byte 2.
        return (x & 1) ? (pair >> 4) : (pair & 0x0F);
    }
    case 8: return row[x];
    case 16:
    {
        uint16_t value;
        // memcpy reads the value without needing an aligned address.
        std::memcpy(&value, row + 2 * x, 2);
        return value;
    }
    default:
    {
        uint32_t value;
        std::memcpy(&value, row + 4 * x, 4);
        return value;
    }
    }
}

void WritePixel(uint8_t* row, int x, int bitsPerPixel, uint32_t value)
{
    switch (bitsPerPixel)
    {
    case 4:
    {
        uint8_t& pair = row[x >> 1];
        // Keeps the neighbour's nibble: writing 0xA at an odd x turns 0x37 into 0xA7.
        if (x & 1)
            pair = static_cast<uint8_t>((pair & 0x0F) | ((value & 0x0F) << 4));
        else
            pair = static_cast<uint8_t>((pair & 0xF0) | (value & 0x0F));
        break;
    }
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 16:
    {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(row + 2 * x, &v, 2);
        break;
    }
    default: std::memcpy(row + 4 * x, &value, 4); break;
    }
}

namespace
{
uint8_t* RowOf(const RawPixels& pixels, int y)
{
    return pixels.bits + static_cast<std::ptrdiff_t>(y) * pixels.pitch;
}

template <typename T>
void FillRow(uint8_t* row, int left, int count, T value)
{
    T* out = reinterpret_cast<T*>(row) + left;
    for (int i = 0; i < count; ++i)
        out[i] = value;
}
}  // namespace

void FillRect(const RawPixels& dest, const Rect& rect, uint32_t value)
{
    // A negative width would turn into a huge byte count in the calls below. An empty height just
    // runs no rows.
    if (rect.Width() <= 0)
        return;
    const int bpp = dest.bitsPerPixel;
    const bool wholeBytes = bpp == 8 || bpp == 16 || bpp == 32;
    for (int y = rect.top; y < rect.bottom; ++y)
    {
        uint8_t* row = RowOf(dest, y);
        if (wholeBytes && y > rect.top)
        {
            // A copy of the first row.
            std::memcpy(row + rect.left * bpp / 8, RowOf(dest, rect.top) + rect.left * bpp / 8,
                        static_cast<std::size_t>(rect.Width()) * bpp / 8);
            continue;
        }
        // Reached for the first row of whole-byte depths, which the later rows copy, and for every
        // row of 4-bit pixels, whose edge bytes may hold pixels outside the rectangle.
        switch (bpp)
        {
        case 8: std::memset(row + rect.left, static_cast<uint8_t>(value), rect.Width()); break;
        case 16: FillRow<uint16_t>(row, rect.left, rect.Width(), static_cast<uint16_t>(value)); break;
        case 32: FillRow<uint32_t>(row, rect.left, rect.Width(), value); break;
        default:
            for (int x = rect.left; x < rect.right; ++x)
                WritePixel(row, x, bpp, value);
            break;
        }
    }
}

namespace
{
// Nearest-sampled, optionally keyed copy for whole-byte pixels.
template <typename T>
void CopyTyped(const RawPixels& dest, const Rect& destRect, const Rect& visible, const RawPixels& source,
               const Rect& sourceRect, const uint32_t* keyLow, const uint32_t* keyHigh)
{
    // Scaling uses the full rectangles and only the loops are limited to `visible`, so clipping
    // doesn't shift the picture.
    const int destW = destRect.Width();
    const int destH = destRect.Height();
    const int sourceW = sourceRect.Width();
    const int sourceH = sourceRect.Height();
    // With low 1 and high 0 every value passes the test below, so unkeyed copies need no separate
    // loop. When keyLow is given, keyHigh must be too.
    const uint32_t low = keyLow ? *keyLow : 1;
    const uint32_t high = keyLow ? *keyHigh : 0;  // an empty range when there is no key
    for (int y = visible.top - destRect.top; y < visible.bottom - destRect.top; ++y)
    {
        // Rounds down to the source row: stretching 2 rows to 4 reads rows 0, 0, 1, 1. The 64-bit
        // product cannot overflow, and the loop runs only if `visible` has rows, which means destH
        // is above 0.
        const int sy = sourceRect.top + static_cast<int>(static_cast<int64_t>(y) * sourceH / destH);
        const T* from = reinterpret_cast<const T*>(RowOf(source, sy)) + sourceRect.left;
        T* to = reinterpret_cast<T*>(RowOf(dest, destRect.top + y));
        for (int x = visible.left - destRect.left; x < visible.right - destRect.left; ++x)
        {
            const int sx = sourceW == destW ? x : static_cast<int>(static_cast<int64_t>(x) * sourceW / destW);
            const T value = from[sx];
            if (value < low || value > high)
                to[destRect.left + x] = value;
        }
    }
}
}  // namespace

void CopyRect(const RawPixels& dest, const Rect& destRect, const Rect& visible, const RawPixels& source,
              const Rect& sourceRect, const uint32_t* keyLow, const uint32_t* keyHigh)
{
    // The destination's depth is used for both sides, so source and destination must have the same
    // one.
    const int bpp = dest.bitsPerPixel;
    const int destW = destRect.Width();
    const int destH = destRect.Height();
    const int sourceW = sourceRect.Width();
    const int sourceH = sourceRect.Height();
    const bool sameSize = destW == sourceW && destH == sourceH;

    // Unscaled, unkeyed rows are plain byte runs. 4-bit rows are left out because a run may start
    // or end in the middle of a byte.
    if (sameSize && !keyLow && bpp >= 8)
    {
        // Moves the source start by as much as was clipped on the left: a destRect from 10 with
        // `visible` from 14 skips 4 source pixels.
        const int dx = visible.left - destRect.left;
        const int bytesPerPixel = bpp / 8;
        const std::size_t bytes = static_cast<std::size_t>(visible.Width()) * bytesPerPixel;
        // memmove allows the two runs of a row to overlap.
        for (int y = visible.top - destRect.top; y < visible.bottom - destRect.top; ++y)
            std::memmove(RowOf(dest, destRect.top + y) + visible.left * bytesPerPixel,
                         RowOf(source, sourceRect.top + y) + (sourceRect.left + dx) * bytesPerPixel, bytes);
        return;
    }
    switch (bpp)
    {
    case 8: CopyTyped<uint8_t>(dest, destRect, visible, source, sourceRect, keyLow, keyHigh); return;
    case 16: CopyTyped<uint16_t>(dest, destRect, visible, source, sourceRect, keyLow, keyHigh); return;
    case 32: CopyTyped<uint32_t>(dest, destRect, visible, source, sourceRect, keyLow, keyHigh); return;
    default: break;
    }

    // The 4-bit path, with the same mapping as CopyTyped but one nibble at a time.
    for (int y = visible.top - destRect.top; y < visible.bottom - destRect.top; ++y)
    {
        const int sy = sourceRect.top + static_cast<int>(static_cast<int64_t>(y) * sourceH / destH);
        const uint8_t* sourceRow = RowOf(source, sy);
        uint8_t* destRow = RowOf(dest, destRect.top + y);
        for (int x = visible.left - destRect.left; x < visible.right - destRect.left; ++x)
        {
            const int sx = sourceRect.left + static_cast<int>(static_cast<int64_t>(x) * sourceW / destW);
            const uint32_t value = ReadPixel(sourceRow, sx, bpp);
            // Both ends of the key range count as transparent.
            if (keyLow && value >= *keyLow && value <= *keyHigh)
                continue;
            WritePixel(destRow, destRect.left + x, bpp, value);
        }
    }
}
}  // namespace platform::gfx::detail
