// Small pictures for graphics tests written as rows of hex digits, one digit a pixel. A digit d is the raw
// value d in a 4-bit surface, d x 0x11 in an 8-bit one and d x 0x1111 in a 16-bit one.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"

namespace gfxtest
{
using namespace platform::gfx;

using Grid = std::vector<std::string>;

// Repeats the digit through the pixel: 'a' becomes 0xA, 0xAA or 0xAAAA. A character that is not a
// hex digit makes std::stoi throw.
inline uint32_t RawOf(char digit, int bitsPerPixel)
{
    const uint32_t d = static_cast<uint32_t>(std::stoi(std::string(1, digit), nullptr, 16));
    switch (bitsPerPixel)
    {
    case 4: return d;
    case 8: return d * 0x11;
    default: return d * 0x1111;
    }
}

// The inverse of RawOf. A value that no digit stands for gives '?': 0xAB in 8 bits is 171, which
// leaves 1 when divided by 17. The test against 15 keeps the index inside the digit string.
inline char DigitOf(uint32_t raw, int bitsPerPixel)
{
    const uint32_t unit = bitsPerPixel == 4 ? 1 : (bitsPerPixel == 8 ? 0x11 : 0x1111);
    if (raw % unit != 0 || raw / unit > 15)
        return '?';
    return "0123456789abcdef"[raw / unit];
}

inline uint32_t ReadRaw(const uint8_t* row, int x, int bits)
{
    // Two pixels share a byte, the even one in the low half and the odd one in the high half: x 3
    // is the high half of byte 1.
    if (bits == 4)
        return (x & 1) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
    if (bits == 8)
        return row[x];
    // Copying the bytes avoids a misaligned 16-bit read and takes the value in the machine's own
    // byte order, as WriteRaw stores it.
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

inline void WriteRaw(uint8_t* row, int x, int bits, uint32_t value)
{
    if (bits == 4)
    {
        // Only one half of the byte is replaced, so the neighbouring pixel survives. The value
        // must be at most 15, since for an even x anything larger would spill into that neighbour;
        // RawOf keeps to this at 4 bits.
        uint8_t& pair = row[x / 2];
        pair = (x & 1) ? static_cast<uint8_t>((pair & 0x0F) | (value << 4))
                       : static_cast<uint8_t>((pair & 0xF0) | value);
    }
    else if (bits == 8)
        row[x] = static_cast<uint8_t>(value);
    else
    {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(row + 2 * x, &v, 2);
    }
}

// Writes the grid through a lock (the surface must be at least that large).
inline void Paint(Surface& surface, const Grid& grid)
{
    // A failed assertion returns from Paint alone and the calling test goes on, so the surface may
    // then be left unpainted.
    LockedPixels locked;
    ASSERT_EQ(surface.Lock(locked), Result::Ok);
    const int bits = BitsPerPixel(surface.Format());
    for (std::size_t y = 0; y < grid.size(); ++y)
        for (std::size_t x = 0; x < grid[y].size(); ++x)
            WriteRaw(locked.bits + y * locked.pitch, static_cast<int>(x), bits, RawOf(grid[y][x], bits));
    ASSERT_EQ(surface.Unlock(), Result::Ok);
}

// Goes through DigitOf, so pixels outside the digit scheme show as '?' in a failed comparison
// instead of passing for a nearby digit.
inline Grid Picture(const PixelView& view)
{
    const int bits = BitsPerPixel(view.format);
    Grid grid;
    for (int y = 0; y < view.height; ++y)
    {
        std::string row;
        for (int x = 0; x < view.width; ++x)
            row += DigitOf(ReadRaw(view.Row(y), x, bits), bits);
        grid.push_back(row);
    }
    return grid;
}

inline Grid Picture(Surface& surface)
{
    return Picture(surface.View());
}

inline Grid Filled(int width, int height, char digit)
{
    return Grid(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), digit));
}

// System memory is chosen explicitly, because a plain offscreen surface without a placement goes
// to video memory and could be lost.
inline SurfaceDesc OffscreenDesc(PixelFormat format, int width, int height)
{
    SurfaceDesc desc;
    desc.caps = kCapsOffscreenPlain | kCapsSystemMemory;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    return desc;
}

// The first row sets the width, so no later row may be longer, and an empty grid throws from
// at(0). A failed creation is recorded and returns null, which the caller has to expect.
inline std::shared_ptr<Surface> MakeSurface(Display& display, PixelFormat format, const Grid& grid)
{
    std::shared_ptr<Surface> surface;
    const SurfaceDesc desc =
        OffscreenDesc(format, static_cast<int>(grid.at(0).size()), static_cast<int>(grid.size()));
    EXPECT_EQ(display.CreateSurface(desc, surface), Result::Ok);
    if (surface)
        Paint(*surface, grid);
    return surface;
}

inline const char* FormatName(PixelFormat format)
{
    // With no default case, compilers can warn when a new format lacks a name; the return at the
    // end serves values outside the enumeration.
    switch (format)
    {
    case PixelFormat::Rgb565: return "Rgb565";
    case PixelFormat::Xrgb1555: return "Xrgb1555";
    case PixelFormat::Argb1555: return "Argb1555";
    case PixelFormat::Argb4444: return "Argb4444";
    case PixelFormat::Palette8: return "Palette8";
    case PixelFormat::Palette4: return "Palette4";
    }
    return "?";
}

// Kept by hand: a new format must be added here too, or loops over this table will pass it by.
constexpr PixelFormat kAllFormats[] = {PixelFormat::Rgb565,   PixelFormat::Xrgb1555, PixelFormat::Argb1555,
                                       PixelFormat::Argb4444, PixelFormat::Palette8, PixelFormat::Palette4};
}  // namespace gfxtest
