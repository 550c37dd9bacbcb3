// The pixel formats of surfaces and textures, with their channel masks.
#pragma once

#include <cstdint>

namespace platform::gfx
{
enum class PixelFormat : uint8_t
{
    Rgb565,    // 16-bit 5-6-5
    Xrgb1555,  // 16-bit X-5-5-5
    Argb1555,  // 16-bit 1-5-5-5
    Argb4444,  // 16-bit 4-4-4-4
    Palette8,  // 8-bit palettised
    Palette4,  // 4-bit palettised (two pixels a byte, the left one in the low nibble)
};

struct PixelMasks
{
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    uint32_t alpha;
};

constexpr int BitsPerPixel(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::Palette8: return 8;
    case PixelFormat::Palette4: return 4;
    default: return 16;
    }
}

constexpr PixelMasks MasksOf(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::Rgb565: return {0xF800, 0x07E0, 0x001F, 0};
    case PixelFormat::Xrgb1555: return {0x7C00, 0x03E0, 0x001F, 0};
    case PixelFormat::Argb1555: return {0x7C00, 0x03E0, 0x001F, 0x8000};
    case PixelFormat::Argb4444: return {0x0F00, 0x00F0, 0x000F, 0xF000};
    default: return {0, 0, 0, 0};
    }
}

constexpr bool IsPalettised(PixelFormat format)
{
    return format == PixelFormat::Palette8 || format == PixelFormat::Palette4;
}
}  // namespace platform::gfx
