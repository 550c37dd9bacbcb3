// A started renderer (windowed, hardware or software device) working in a fresh folder, with helpers
// that write pictures and material scripts there and read back texture pixels.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/TempDir.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/MaterialScriptWriter.h"

namespace rendertest
{
// Blue, green, red bytes of one colour.
struct Bgr
{
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
};

constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kGreen{0, 255, 0};
constexpr Bgr kBlue{255, 0, 0};
constexpr Bgr kWhite{255, 255, 255};
constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kMagenta{255, 0, 255};

// A picture of one colour, with `spot` at (0, 0) when given.
inline tools::ImagePixels Plain(int width, int height, Bgr color, std::optional<Bgr> spot = std::nullopt)
{
    tools::ImagePixels image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
    {
        const Bgr c = (i == 0 && spot) ? *spot : color;
        image.bytes.insert(image.bytes.end(), {c.b, c.g, c.r});
    }
    return image;
}

// Squares of `cell` pixels alternating between two colours.
inline tools::ImagePixels Checker(int width, int height, int cell, Bgr a, Bgr b)
{
    tools::ImagePixels image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const Bgr c = ((x / cell + y / cell) % 2 == 0) ? a : b;
            image.bytes.insert(image.bytes.end(), {c.b, c.g, c.r});
        }
    }
    return image;
}

class TextureFixture : public RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        mCwd.emplace(mDir.Path());
    }

    void TearDown() override
    {
        RendererFixture::TearDown();
        mCwd.reset();
    }

    // Flags 0: the hardware device; 7: software.
    Renderer& StartWindowed(uint32_t flags = 0, int width = 320, int height = 240)
    {
        Renderer& r = Start(flags);
        EXPECT_TRUE(r.Window(width, height));
        return r;
    }

    void WriteBmp(const std::string& name, const tools::ImagePixels& image)
    {
        ASSERT_TRUE(tools::WriteBmp24(name, image)) << name;
    }

    void WriteScript(const std::string& name, const std::vector<tools::MaterialBlock>& blocks)
    {
        ASSERT_TRUE(tools::WriteMaterialScript(name, blocks)) << name;
    }

    static TextureManager& Textures() { return *TheRenderer().mTextureManager; }
    static MaterialManager& Materials() { return *TheRenderer().mMaterialManager; }

    // The raw pixel (x, y) of the top level of a texture's surface.
    static uint32_t TexturePixel(const Texture& texture, int x, int y)
    {
        const platform::gfx::PixelView view = texture.mSurface->View();
        const uint8_t* row = view.Row(y);
        switch (platform::gfx::BitsPerPixel(view.format))
        {
        case 8: return row[x];
        case 4: return (row[x / 2] >> ((x % 2) * 4)) & 0xF;
        default: return reinterpret_cast<const uint16_t*>(row)[x];
        }
    }

    // The colour of a texel as 0xRRGGBB with each channel widened to 8 bits (palette entries as they are).
    static uint32_t TexelRgb(const Texture& texture, int x, int y)
    {
        const platform::gfx::PixelView view = texture.mSurface->View();
        const uint32_t value = TexturePixel(texture, x, y);
        if (platform::gfx::IsPalettised(view.format))
        {
            if (value >= view.palette.size())
            {
                return 0xDEADBEEF;
            }
            const platform::gfx::PaletteEntry& e = view.palette[value];
            return static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
        }
        const platform::gfx::PixelMasks masks = platform::gfx::MasksOf(view.format);
        const auto widen = [value](uint32_t mask)
        {
            const uint32_t bits = value & mask;
            const uint32_t max = mask >> std::countr_zero(mask);
            return (bits >> std::countr_zero(mask)) * 255 / max;
        };
        return widen(masks.red) << 16 | widen(masks.green) << 8 | widen(masks.blue);
    }

    // True when every channel of the texel is near the colour's (within a quarter of the range).
    static bool Near(const Texture& texture, int x, int y, Bgr color)
    {
        const uint32_t rgb = TexelRgb(texture, x, y);
        const int got[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                            static_cast<int>(rgb & 0xFF)};
        const int want[3] = {color.r, color.g, color.b};
        for (int i = 0; i < 3; ++i)
        {
            if (std::abs(got[i] - want[i]) > 64)
            {
                return false;
            }
        }
        return true;
    }

    testsupport::TempDir mDir;
    std::optional<testsupport::ScopedCurrentDir> mCwd;
};
}  // namespace rendertest
