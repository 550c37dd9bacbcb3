/*
 * Turns a texture view in a 16-bit or palettised format into one contiguous array of 32-bit
 * texels, with an optional byte mask marking colour-keyed texels. Update first clears the old
 * state, then checks the palette and every level while adding up sizes, and only then sizes the
 * storage and fills it level by level. Each level keeps pointers into the shared arrays, so they
 * stay good only until the next Update resizes them.
 */
#include "platform/gfx/raster/SampledTexture.h"

namespace platform::gfx::raster
{
namespace
{
// Copies the top bits into the gap below, so both ends of the range map exactly: 0 gives 0, 16
// gives 128 | 4 = 132 and 31 gives 248 | 7 = 255.
uint32_t Expand5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
uint32_t Expand6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}
uint32_t Expand4(uint32_t v)
{
    return v * 0x11;
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Exact only for powers of two; other values round up, so 5 gives 3. Update calls it after
// IsPowerOfTwo has passed.
int Log2(int v)
{
    int shift = 0;
    while ((1 << shift) < v) ++shift;
    return shift;
}

bool LevelIsValid(const TextureLevelView& level, PixelFormat format)
{
    if (level.pixels == nullptr || level.width < 1 || level.height < 1 || level.width > kMaxTextureSize ||
        level.height > kMaxTextureSize)
        return false;
    // Rounds a partly used last byte up: 5 texels of 4 bits are 20 bits, so (20 + 7) / 8 = 3
    // bytes.
    const long rowBytes = (static_cast<long>(level.width) * BitsPerPixel(format) + 7) / 8;
    return level.pitch >= rowBytes;
}

uint32_t RawTexel(const TextureLevelView& level, PixelFormat format, int x, int y)
{
    const auto* row = static_cast<const uint8_t*>(level.pixels) + static_cast<long>(y) * level.pitch;
    switch (format)
    {
        case PixelFormat::Palette8:
            return row[x];
        case PixelFormat::Palette4:
            // Two texels share a byte, the even column in the high nibble.
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default:
        {
            uint16_t texel;
            // Copied bytewise because neither the base pointer nor the pitch is checked for 2-byte
            // alignment.
            __builtin_memcpy(&texel, row + 2 * x, 2);
            return texel;
        }
    }
}
}  // namespace

uint32_t ExpandTexel16(PixelFormat format, uint16_t t)
{
    switch (format)
    {
        case PixelFormat::Rgb565:
            return 0xFF000000u | Expand5(t >> 11) << 16 | Expand6((t >> 5) & 0x3F) << 8 | Expand5(t & 0x1F);
        case PixelFormat::Xrgb1555:
            return 0xFF000000u | Expand5((t >> 10) & 0x1F) << 16 | Expand5((t >> 5) & 0x1F) << 8 |
                   Expand5(t & 0x1F);
        case PixelFormat::Argb1555:
            return ((t & 0x8000) ? 0xFF000000u : 0u) | Expand5((t >> 10) & 0x1F) << 16 |
                   Expand5((t >> 5) & 0x1F) << 8 | Expand5(t & 0x1F);
        case PixelFormat::Argb4444:
            return Expand4(t >> 12) << 24 | Expand4((t >> 8) & 0xF) << 16 | Expand4((t >> 4) & 0xF) << 8 |
                   Expand4(t & 0xF);
        default:
            return 0;
    }
}

void SampledTexture::Reset()
{
    ++mVersion;
    // The vectors keep their memory and the levels their old pointers; a count of zero is what
    // marks them as stale.
    mLevelCount = 0;
    mbHasAlpha = false;
    mbHasColorKey = false;
}

bool SampledTexture::Update(const TextureView& view)
{
    Reset();
    if (view.levelCount < 1 || view.levelCount > kMaxMipLevels) return false;
    const bool palettised = IsPalettised(view.format);
    const int paletteNeed = view.format == PixelFormat::Palette8 ? 256 : 16;
    if (palettised && (view.palette == nullptr || view.paletteSize < paletteNeed)) return false;

    std::size_t total = 0;
    for (int i = 0; i < view.levelCount; ++i)
    {
        if (!LevelIsValid(view.levels[i], view.format)) return false;
        total += static_cast<std::size_t>(view.levels[i].width) * view.levels[i].height;
    }
    // Must come before any level takes a pointer, since growing can move the storage.
    mTexels.resize(total);
    mbHasColorKey = view.hasColorKey;
    mKeyed.resize(mbHasColorKey ? total : 0);
    mbHasAlpha = MasksOf(view.format).alpha != 0;

    std::size_t offset = 0;
    for (int i = 0; i < view.levelCount; ++i)
    {
        const TextureLevelView& source = view.levels[i];
        Level& level = mLevels[i];
        level.width = source.width;
        level.height = source.height;
        level.powerOfTwo = IsPowerOfTwo(source.width) && IsPowerOfTwo(source.height);
        level.widthShift = level.powerOfTwo ? Log2(source.width) : 0;
        uint32_t* texels = mTexels.data() + offset;
        uint8_t* keyed = mbHasColorKey ? mKeyed.data() + offset : nullptr;
        level.texels = texels;
        level.keyed = keyed;
        for (int y = 0; y < source.height; ++y)
        {
            for (int x = 0; x < source.width; ++x)
            {
                const uint32_t raw = RawTexel(source, view.format, x, y);
                // Palette entries lose their own top byte and become opaque. The index stays in
                // range because the palette was checked for 256 or 16 entries.
                const uint32_t argb = palettised ? (0xFF000000u | (view.palette[raw] & 0x00FFFFFFu))
                                                 : ExpandTexel16(view.format, static_cast<uint16_t>(raw));
                const std::size_t at = static_cast<std::size_t>(y) * source.width + x;
                texels[at] = argb;
                // Compares the source value before expansion, which for palettised formats is the
                // index, not the colour.
                if (keyed) keyed[at] = raw == view.colorKey ? 1 : 0;
            }
        }
        offset += static_cast<std::size_t>(source.width) * source.height;
    }
    mLevelCount = view.levelCount;
    return true;
}
}  // namespace platform::gfx::raster
