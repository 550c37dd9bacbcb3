// Raw access to a surface's pixels for drawing code (the rasterizer, presenters): no lock, no checks.
// A view stays valid until the surface is flipped, restored or destroyed.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gfx/Palette.h"
#include "platform/gfx/PixelFormat.h"

namespace platform::gfx
{
struct PixelView
{
    uint8_t* pixels = nullptr;  // first byte of the top row
    int pitch = 0;              // bytes from one row to the next
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Rgb565;
    std::span<const PaletteEntry> palette;  // empty unless palettised with a palette attached

    uint8_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// A z-buffer's depth values: `bitDepth` 16 is one u16 a pixel; 24 and 32 are one u32 a pixel.
struct DepthView
{
    uint8_t* depth = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
};
}  // namespace platform::gfx
