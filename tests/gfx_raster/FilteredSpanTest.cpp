// Textures filtered between the four nearest texels, drawn one pixel at a time, in SSE2 and AVX2 lanes and
// on several threads, must give exactly the general pixel pipeline's pixels and depths.
#include "platform/gfx/raster/FilteredSpan.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

constexpr int kWidth = 83;  // rows end off the eight-pixel groups
constexpr int kHeight = 61;

struct Target
{
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight);
    Rasterizer rasterizer;

    Target(PixelFormat format, SimdLevel simd, int threads, bool general)
    {
        // Stored depths in a ramp, so that tests pass in some places and fail in others.
        for (size_t i = 0; i < depth.size(); ++i)
            depth[i] = static_cast<uint16_t>(i * 1231);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint16_t>(i * 37);
        rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, format});
        rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
        rasterizer.SetSimdLevel(simd);
        rasterizer.SetThreadCount(threads);
        rasterizer.SetReferenceOnly(general);
    }
};

// Texels at the channels' ends beside each other, where a weighed sum would overflow a 16-bit lane or a
// weight be off by one, and random ones.
struct Textures
{
    std::vector<uint16_t> texels;
    SampledTexture plain;   // 16 x 8, 5-6-5
    SampledTexture alpha;   // 8 x 8, 4-4-4-4: the texture's alpha goes with a modulated colour
    SampledTexture mipped;  // 32 x 16 and 16 x 8
    SampledTexture uneven;  // 12 x 6: not a power of two, drawn by the general pipeline on every path

    Textures()
    {
        std::mt19937 rng(17);
        texels.resize(128 + 64 + 512 + 128 + 72);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = i % 3 == 0 ? 0xFFFF : i % 3 == 1 ? 0x0000 : static_cast<uint16_t>(rng());
        for (size_t i = 0; i < texels.size(); i += 7)
            texels[i] = static_cast<uint16_t>(rng());
        TextureView view;
        view.format = PixelFormat::Rgb565;
        view.levelCount = 1;
        view.levels[0] = {texels.data(), 32, 16, 8};
        EXPECT_TRUE(plain.Update(view));
        view.format = PixelFormat::Argb4444;
        view.levels[0] = {texels.data() + 128, 16, 8, 8};
        EXPECT_TRUE(alpha.Update(view));
        view.format = PixelFormat::Rgb565;
        view.levelCount = 2;
        view.levels[0] = {texels.data() + 192, 64, 32, 16};
        view.levels[1] = {texels.data() + 704, 32, 16, 8};
        EXPECT_TRUE(mipped.Update(view));
        view.levelCount = 1;
        view.levels[0] = {texels.data() + 832, 24, 12, 6};
        EXPECT_TRUE(uneven.Update(view));
    }
};

// A random triangle: small ones mostly, some across the whole target. Every third has its texture
// coordinates on whole and half texels and no perspective, so that pixels sample exactly at texel centres
// and on the lines between them (weights of 0 and of 128); others reach far beyond the texture, where
// coordinates wrap, or near the rhw floor, where perspective runs to its extremes.
void RandomTriangle(std::mt19937& rng, int i, RasterVertex v[3])
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const bool large = rng() % 4 == 0;
    const float cx = unit(rng) * (kWidth + 20) - 10;
    const float cy = unit(rng) * (kHeight + 20) - 10;
    const float spread = large ? 100.0f : 16.0f;
    const bool onTexels = i % 3 == 0;
    for (int k = 0; k < 3; ++k)
    {
        v[k].x = cx + (unit(rng) - 0.5f) * spread;
        v[k].y = cy + (unit(rng) - 0.5f) * spread;
        v[k].z = unit(rng) * 1.3f - 0.15f;
        v[k].rhw = i % 7 == 1 ? 1e-6f + unit(rng) * 1e-5f : 0.05f + unit(rng) * 2.0f;
        const float reach = i % 11 == 2 ? 3000.0f : 5.0f;
        v[k].u = (unit(rng) - 0.3f) * reach;
        v[k].v = (unit(rng) - 0.3f) * reach;
        if (onTexels)
        {
            // Pixel centres half a texel from the vertices, texel for pixel: u of a centre is a whole or
            // half number of texels.
            v[k].x = static_cast<float>(static_cast<int>(v[k].x));
            v[k].y = static_cast<float>(static_cast<int>(v[k].y));
            const float scale = rng() % 2 ? 1.0f : 0.5f;
            v[k].u = v[k].x * scale / 16.0f;
            v[k].v = v[k].y * scale / 8.0f;
            v[k].rhw = 1.0f;
        }
        v[k].diffuse = static_cast<uint32_t>(rng());
        if (i % 5 == 0)  // colours, fog and alpha at their ends
            v[k].diffuse = rng() % 2 ? 0xFFFFFFFF : 0x00000000, v[k].fog = static_cast<float>(rng() % 2);
        else
            v[k].fog = unit(rng);
    }
}

int Differences(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

struct FilterCase
{
    PixelFormat format;
    TextureFilter filter;
    TextureBlend blend;
    bool zEnable;
    CompareFunction zFunc;
    bool fog;
    bool alphaBlend;
    ShadeMode shade;
};

TEST(FilteredSpanTest, FilteredTrianglesMatchTheGeneralPipeline)
{
    const FilterCase cases[] = {
        // The game's models: modulated, fogged, less-equal.
        {PixelFormat::Rgb565, TextureFilter::Linear, TextureBlend::Modulate, true, CompareFunction::LessEqual,
         true, false, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureFilter::Linear, TextureBlend::Decal, true, CompareFunction::Less, false,
         false, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureFilter::MipLinear, TextureBlend::ModulateMask, false,
         CompareFunction::LessEqual, false, false, ShadeMode::Flat},
        {PixelFormat::Rgb565, TextureFilter::LinearMipNearest, TextureBlend::Copy, true,
         CompareFunction::Less, true, false, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureFilter::Linear, TextureBlend::Modulate, true, CompareFunction::LessEqual,
         true, true, ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureFilter::Linear, TextureBlend::Modulate, true, CompareFunction::Less,
         false, true, ShadeMode::Flat},
        {PixelFormat::Xrgb1555, TextureFilter::LinearMipLinear, TextureBlend::DecalMask, true,
         CompareFunction::LessEqual, true, false, ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureFilter::Linear, TextureBlend::Modulate, false, CompareFunction::Less,
         true, false, ShadeMode::Gouraud},
    };
    Textures textures;
    const SampledTexture* const all[] = {&textures.plain, &textures.alpha, &textures.mipped,
                                         &textures.uneven};
    for (const FilterCase& c : cases)
    {
        const std::string label = "format " + std::to_string(static_cast<int>(c.format)) + ", filter " +
                                  std::to_string(static_cast<int>(c.filter)) + ", blend " +
                                  std::to_string(static_cast<int>(c.blend)) + ", z " +
                                  std::to_string(c.zEnable ? static_cast<int>(c.zFunc) : 0) + ", fog " +
                                  std::to_string(c.fog) + ", alpha blend " + std::to_string(c.alphaBlend);
        std::vector<std::unique_ptr<Target>> targets;
        targets.push_back(std::make_unique<Target>(c.format, SimdLevel::None, 1, true));
        targets.push_back(std::make_unique<Target>(c.format, SimdLevel::None, 1, false));
        targets.push_back(std::make_unique<Target>(c.format, SimdLevel::Sse2, 1, false));
        targets.push_back(std::make_unique<Target>(c.format, SimdLevel::Avx2, 1, false));
        targets.push_back(std::make_unique<Target>(c.format, SimdLevel::Avx2, 3, false));
        for (auto& t : targets)
        {
            RasterState& s = t->rasterizer.MutableState();
            s.cullMode = CullMode::None;
            s.zEnable = c.zEnable;
            s.zFunc = c.zFunc;
            s.textureFilter = c.filter;
            s.textureBlend = c.blend;
            s.fogEnable = c.fog;
            s.fogColor = 0xFF3C91D7;
            s.alphaBlendEnable = c.alphaBlend;
            s.srcBlend = BlendFactor::SrcAlpha;
            s.destBlend = BlendFactor::InvSrcAlpha;
            s.shadeMode = c.shade;
        }
        std::mt19937 rng(static_cast<uint32_t>(c.filter) * 31 + static_cast<uint32_t>(c.blend) * 7 +
                         static_cast<uint32_t>(c.format));
        for (int i = 0; i < 1200; ++i)
        {
            RasterVertex v[3];
            RandomTriangle(rng, i, v);
            const SampledTexture* texture = all[i % 4];
            const bool scissored = i % 40 == 0;
            for (auto& t : targets)
            {
                t->rasterizer.SetTexture(texture);
                if (scissored)
                    t->rasterizer.SetScissor(i % 7, i % 5, kWidth - i % 11, kHeight - i % 3);
                t->rasterizer.DrawTriangle(v[0], v[1], v[2]);
                if (scissored)
                    t->rasterizer.SetScissor(0, 0, kWidth, kHeight);
            }
        }
        const Target& general = *targets[0];
        const Target untouched(c.format, SimdLevel::None, 1, true);
        EXPECT_GT(Differences(untouched.pixels, general.pixels), kWidth * kHeight / 2) << label;
        for (size_t k = 1; k < targets.size(); ++k)
        {
            Target& t = *targets[k];
            t.rasterizer.Flush();
            const std::string which = label + ", SIMD " +
                                      std::to_string(static_cast<int>(t.rasterizer.GetSimdLevel())) +
                                      ", threads " + std::to_string(t.rasterizer.ThreadCount());
            EXPECT_EQ(Differences(general.pixels, t.pixels), 0) << which;
            EXPECT_EQ(Differences(general.depth, t.depth), 0) << which;
        }
    }
}

// The filter's weights at the ends of their range, a texel's weight 0, 255 or between by the fraction of
// u - 0.5 and v - 0.5, at coordinates that wrap or lie far outside the texture: one pixel against the
// general pipeline's sampling, and eight in SIMD lanes (each a texel further on) against one at a time.
TEST(FilteredSpanTest, FilterWeighsAsTheGeneralSamplingAtTheEndsOfItsWeights)
{
    Textures textures;
    const SampledTexture::Level& level = textures.plain.GetLevel(0);
    ASSERT_TRUE(level.powerOfTwo);
    const float fractions[] = {0.0f, 1.0f / 256, 0.5f, 255.0f / 256, 0.99999994f};
    const float bases[] = {0.0f, 1.0f, 7.5f, 15.0f, 16.0f, -1.0f, -0.25f, 40000.5f, -8388608.0f};
    for (const float bu : bases)
        for (const float fu : fractions)
            for (const float fv : fractions)
            {
                const float u = bu + 0.5f + fu;
                const float v = bu * 0.5f + 0.5f + fv;
                bool keyed = false;
                EXPECT_EQ(detail::FilteredTexel(level.texels, level.widthShift, level.width - 1,
                                                level.height - 1, u, v),
                          detail::SampleTexel(level, u, v, true, keyed))
                    << "u " << u << ", v " << v;

                // White modulates to the texel itself; the words keep its top bits.
                detail::TexturedSpan span{};
                span.count = 8;
                span.room = 8;
                span.r = span.g = span.b = 255 << 16;
                span.q = 1.0f;
                span.uq = u;
                span.vq = v;
                span.duq = 1.0f;
                span.dvq = 3.0f;
                span.texels = level.texels;
                span.shift = level.widthShift;
                span.maskU = level.width - 1;
                span.maskV = level.height - 1;
                uint16_t expected[8] = {};
                span.dst = expected;
                for (int i = 0; i < 8; ++i)
                    detail::FilteredPixel<1, 0, PixelFormat::Rgb565, false, false>(span, i);
                for (const SimdLevel simd : {SimdLevel::Sse2, SimdLevel::Avx2})
                {
                    const auto lanes =
                        detail::SimdFilteredSpan(simd, 1, 0, false, false, PixelFormat::Rgb565);
                    if (!lanes)
                        continue;  // the processor lacks it
                    uint16_t drawn[8] = {};
                    span.dst = drawn;
                    lanes(span);
                    for (int i = 0; i < 8; ++i)
                        EXPECT_EQ(drawn[i], expected[i]) << "u " << u << ", v " << v << ", pixel " << i
                                                         << ", SIMD " << static_cast<int>(simd);
                }
            }
}
}  // namespace
