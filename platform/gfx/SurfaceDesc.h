// What a surface is asked to be (caps, size, format, attachments) and what it reports back.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/gfx/PixelFormat.h"

namespace platform::gfx
{
// Surface capabilities. Memory placement is recorded and echoed back; everything lives in memory.
enum SurfaceCaps : uint32_t
{
    kCapsBackBuffer = 0x4,
    kCapsComplex = 0x8,
    kCapsFlip = 0x10,
    kCapsFrontBuffer = 0x20,
    kCapsOffscreenPlain = 0x40,
    kCapsPrimarySurface = 0x200,
    kCaps3DDevice = 0x2000,
    kCapsSystemMemory = 0x800,
    kCapsTexture = 0x1000,
    kCapsVideoMemory = 0x4000,
    kCapsZBuffer = 0x20000,
    kCapsMipMap = 0x400000,
    kCapsAllocOnLoad = 0x4000000,
    kCapsLocalVideoMemory = 0x10000000,
    kCapsNonLocalVideoMemory = 0x20000000,
};

// Pixel format flags as read back.
enum PixelFormatFlags : uint32_t
{
    kPixelAlpha = 0x1,  // the alpha mask is meaningful
    kPixelPalette4 = 0x8,
    kPixelPalette8 = 0x20,
    kPixelRgb = 0x40,
    kPixelZBuffer = 0x400,
};

struct PixelFormatInfo
{
    uint32_t flags = 0;
    int bitCount = 0;
    PixelMasks masks{0, 0, 0, 0};
};

constexpr PixelFormatInfo DescribeFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::Palette8: return {kPixelPalette8, 8, {0, 0, 0, 0}};
    case PixelFormat::Palette4: return {kPixelPalette4, 4, {0, 0, 0, 0}};
    case PixelFormat::Argb1555:
    case PixelFormat::Argb4444: return {kPixelRgb | kPixelAlpha, 16, MasksOf(format)};
    default: return {kPixelRgb, 16, MasksOf(format)};
    }
}

// Left and top inclusive, right and bottom exclusive.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct SurfaceDesc
{
    uint32_t caps = 0;
    int width = 0;  // not used for a primary surface, which takes the display's size
    int height = 0;
    std::optional<PixelFormat> format;  // not given: the display's format
    int backBufferCount = 0;            // a flipping primary has one
    int mipMapCount = 0;                // with kCapsMipMap: levels in the chain, 0 = down to 1 x 1
    int zBufferBitDepth = 0;            // with kCapsZBuffer: 16, 24 or 32

    // Filled when read back.
    int pitch = 0;
    PixelFormatInfo pixelFormat;
};
}  // namespace platform::gfx
