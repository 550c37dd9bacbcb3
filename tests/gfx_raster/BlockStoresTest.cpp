// The AVX2 block walker that writes only the pixels it draws (masked stores) against the one that reads and
// writes back whole rows: every walker, on random blocks over random targets and depths, must leave every
// pixel and depth the same, in and around the box, on rows a split frame hands out and rows it does not.
#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/TexturedSpan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;
using namespace platform::gfx::raster::detail;

constexpr int kWidth = 21;  // the box's eight columns end anywhere in a row
constexpr int kDepthWidth = 27;
constexpr int kHeight = 20;
constexpr int kLevelShift = 4;  // a 16 x 8 level
constexpr int kLevelRows = 8;

struct Walker
{
    PixelFormat format;
    int tex;
    int zmode;
    bool fog;
    bool blend;

    std::string Name() const
    {
        return std::string(format == PixelFormat::Rgb565 ? "565" : "1555") + " tex " + std::to_string(tex) +
               " z " + std::to_string(zmode) + (fog ? " fog" : "") + (blend ? " blend" : "");
    }
};

// A block's planes with its box somewhere in the buffers; coverage, depths and colours set so that some
// lanes pass and some fail within the box.
struct Case
{
    TexturedBlock block{};
    std::vector<uint8_t> owned;
    int left = 0, top = 0;
};

Case RandomCase(std::mt19937& rng, const std::vector<uint32_t>& texels, bool split, bool flat)
{
    const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    Case c;
    TexturedBlock& b = c.block;
    b.columns = between(1, 8);
    b.rows = between(1, 16);
    c.left = between(0, kWidth - 8);
    c.top = between(0, kHeight - b.rows);
    b.firstRow = c.top;
    if (split)
    {
        c.owned.resize(kHeight >> kBandRowShift);
        for (uint8_t& o : c.owned)
            o = static_cast<uint8_t>(between(0, 2) != 0);
    }
    for (int e = 0; e < 3; ++e)
    {
        // Now and then an edge everything is inside, so that the others decide.
        const bool inside = between(0, 2) == 0;
        b.edge[e] = static_cast<int16_t>(inside ? 30000 : between(-40, 60));
        b.edgeDx[e] = static_cast<int16_t>(inside ? 0 : between(-20, 20));
        b.edgeDy[e] = static_cast<int16_t>(inside ? 0 : between(-20, 20));
    }
    b.z = static_cast<uint32_t>(between(0x100000, 0xFFF00000u >> 4)) << 4;
    b.zDx = static_cast<uint32_t>(between(-0x18000, 0x18000));
    b.zDy = static_cast<uint32_t>(between(-0x18000, 0x18000));
    for (int k = 0; k < 5; ++k)
    {
        b.colour[k] = static_cast<uint16_t>(between(0, 0xFFFF));
        b.colourDx[k] = static_cast<uint16_t>(between(-0x600, 0x600));
        b.colourDy[k] = static_cast<uint16_t>(between(-0x600, 0x600));
    }
    b.fogR = between(0, 255), b.fogG = between(0, 255), b.fogB = between(0, 255);
    b.q = real(0.5f, 4.0f);
    b.uq = real(-3.0f, 3.0f);
    b.vq = real(-3.0f, 3.0f);
    b.qDy = flat ? 0.0 : real(-0.05f, 0.05f);
    b.uqDy = real(-0.2f, 0.2f);
    b.vqDy = real(-0.2f, 0.2f);
    b.dq = flat ? 0.0f : real(-0.05f, 0.05f);
    b.duq = real(-3.0f, 3.0f);
    b.dvq = real(-3.0f, 3.0f);
    b.width = 1 << kLevelShift;
    b.height = kLevelRows;
    b.texels = texels.data();
    b.shift = kLevelShift;
    b.maskU = (1 << kLevelShift) - 1;
    b.maskV = kLevelRows - 1;
    return c;
}

struct Buffers
{
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kDepthWidth * kHeight);
};

// Random pixels, and depths near the block's own so that the test both passes and fails, equal ones too.
Buffers RandomBuffers(std::mt19937& rng, const TexturedBlock& b)
{
    Buffers out;
    for (uint16_t& p : out.pixels)
        p = static_cast<uint16_t>(rng());
    for (uint16_t& d : out.depth)
        d = static_cast<uint16_t>((b.z >> 16) + std::uniform_int_distribution<int>(-4, 4)(rng));
    return out;
}

Buffers Draw(TexturedBlockFunction walker, const Case& c, const Buffers& start, bool depthTest)
{
    Buffers out = start;
    TexturedBlock b = c.block;
    b.target = reinterpret_cast<uint8_t*>(out.pixels.data() + c.top * kWidth + c.left);
    b.targetPitch = kWidth * 2;
    b.depth =
        depthTest ? reinterpret_cast<uint8_t*>(out.depth.data() + c.top * kDepthWidth + c.left) : nullptr;
    b.depthPitch = kDepthWidth * 2;
    b.owned = c.owned.empty() ? nullptr : c.owned.data();
    walker(b);
    return out;
}

std::vector<Walker> EveryWalker()
{
    std::vector<Walker> all;
    for (const PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb1555})
        for (int tex = 1; tex <= 2; ++tex)
            for (int zmode = 0; zmode <= 2; ++zmode)
                for (const bool fog : {false, true})
                    for (const bool blend : {false, true})
                        if (!blend || tex == 1)
                            all.push_back({format, tex, zmode, fog, blend});
    return all;
}

TEST(MaskedBlockStoresTest, EveryWalkerLeavesThePixelsAndDepthsOfTheWholeRowWalker)
{
    if (!MaskedBlockStores())
        GTEST_SKIP() << "the processor lacks AVX-512 F, BW and VL";
    std::mt19937 rng(4317);
    std::vector<uint32_t> texels((1 << kLevelShift) * kLevelRows);
    for (uint32_t& t : texels)
        t = rng() | 0xFF000000u;
    for (const Walker& w : EveryWalker())
    {
        SCOPED_TRACE(w.Name());
        const TexturedBlockFunction masked =
            SimdTexturedBlock(SimdLevel::Avx2, w.tex, w.zmode, w.fog, w.blend, w.format);
        const TexturedBlockFunction whole =
            SimdTexturedBlock(SimdLevel::Avx2, w.tex, w.zmode, w.fog, w.blend, w.format, true);
        ASSERT_NE(masked, nullptr);
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(masked, whole);
        // Both that some pixels are drawn and that some are left, so that the comparison shows something.
        bool drew = false, left = false;
        for (int i = 0; i < 400; ++i)
        {
            const Case c = RandomCase(rng, texels, i % 2 == 1, i % 3 == 0);
            const Buffers start = RandomBuffers(rng, c.block);
            const Buffers a = Draw(masked, c, start, w.zmode != 0);
            const Buffers b = Draw(whole, c, start, w.zmode != 0);
            ASSERT_EQ(a.pixels, b.pixels) << "case " << i << ", " << c.block.columns << " x " << c.block.rows
                                          << (c.owned.empty() ? "" : ", split");
            ASSERT_EQ(a.depth, b.depth) << "case " << i;
            drew = drew || a.pixels != start.pixels;
            for (int row = 0; row < c.block.rows && !left; ++row)
                for (int x = 0; x < c.block.columns; ++x)
                {
                    const int at = (c.top + row) * kWidth + c.left + x;
                    left = left || a.pixels[at] == start.pixels[at];
                }
        }
        EXPECT_TRUE(drew);
        EXPECT_TRUE(left);
    }
}
}  // namespace
