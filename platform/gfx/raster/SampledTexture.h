// A texture converted once to 32-bit texels for sampling, with a key mask; rebuilt when its source changes.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gfx::raster
{
class SampledTexture
{
public:
    struct Level
    {
        const uint32_t* texels = nullptr;  // 0xAARRGGBB, rows of `width`
        const uint8_t* keyed = nullptr;  // 1 where the source texel equals the colour key; null without a key
        int width = 0;
        int height = 0;
        int widthShift = 0;  // log2(width) when both sides are powers of two
        bool powerOfTwo = false;
    };

    // Converts every level of the view. False (and the texture left empty) for a bad view.
    bool Update(const TextureView& view);
    void Reset();

    bool IsEmpty() const { return mLevelCount == 0; }
    int LevelCount() const { return mLevelCount; }
    const Level& GetLevel(int index) const { return mLevels[index]; }
    bool HasAlpha() const { return mbHasAlpha; }
    bool HasColorKey() const { return mbHasColorKey; }
    // Changes with every Update or Reset.
    uint32_t Version() const { return mVersion; }

private:
    std::vector<uint32_t> mTexels;
    std::vector<uint8_t> mKeyed;
    Level mLevels[kMaxMipLevels];
    int mLevelCount = 0;
    bool mbHasAlpha = false;
    bool mbHasColorKey = false;
    uint32_t mVersion = 0;
};

// 0xAARRGGBB of one raw texel of a 16-bit format.
uint32_t ExpandTexel16(PixelFormat format, uint16_t texel);
}  // namespace platform::gfx::raster
