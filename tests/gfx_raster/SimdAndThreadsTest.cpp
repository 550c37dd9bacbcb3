// The SIMD spans against the one-pixel reference, and frames split across threads against one thread:
// random triangles (perspective, depth tests that pass and fail, spans reaching the row's end, scissors)
// must give exactly the same pixels and depths.
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

constexpr int kWidth = 101;  // rows end off the eight-pixel groups
constexpr int kHeight = 75;

struct Target
{
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight);
    Rasterizer rasterizer;

    Target(PixelFormat format, SimdLevel simd, int threads)
    {
        // A ramp of stored depths, so that tests pass in some places and fail in others.
        for (size_t i = 0; i < depth.size(); ++i)
            depth[i] = static_cast<uint16_t>(i * 977);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint16_t>(i * 31);
        rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, format});
        rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
        rasterizer.SetSimdLevel(simd);
        rasterizer.SetThreadCount(threads);
    }
};

// Textures: power-of-two sides (the SIMD spans' case) and not, with mip levels.
struct Textures
{
    std::vector<uint16_t> texels;
    SampledTexture wide;    // 64 x 16, two levels
    SampledTexture square;  // 8 x 8
    SampledTexture uneven;  // 12 x 10
    SampledTexture keyed;   // 16 x 16 with a colour key

    Textures()
    {
        std::mt19937 rng(99);
        texels.resize(64 * 16 + 32 * 8 + 64 + 120 + 256);
        for (uint16_t& t : texels)
            t = static_cast<uint16_t>(rng());
        TextureView view;
        view.format = PixelFormat::Rgb565;
        view.levelCount = 2;
        view.levels[0] = {texels.data(), 128, 64, 16};
        view.levels[1] = {texels.data() + 1024, 64, 32, 8};
        EXPECT_TRUE(wide.Update(view));
        view.levelCount = 1;
        view.levels[0] = {texels.data() + 1280, 16, 8, 8};
        EXPECT_TRUE(square.Update(view));
        view.levels[0] = {texels.data() + 1344, 24, 12, 10};
        EXPECT_TRUE(uneven.Update(view));
        view.levels[0] = {texels.data() + 1464, 32, 16, 16};
        view.hasColorKey = true;
        view.colorKey = texels[1464];
        EXPECT_TRUE(keyed.Update(view));
    }
};

// A random triangle: small ones mostly, some across the whole target, perspective from random w.
void RandomTriangle(std::mt19937& rng, RasterVertex v[3])
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const bool large = rng() % 4 == 0;
    const float cx = unit(rng) * (kWidth + 20) - 10;
    const float cy = unit(rng) * (kHeight + 20) - 10;
    const float spread = large ? 120.0f : 14.0f;
    for (int k = 0; k < 3; ++k)
    {
        v[k].x = cx + (unit(rng) - 0.5f) * spread;
        v[k].y = cy + (unit(rng) - 0.5f) * spread;
        if (rng() % 3 == 0)  // on the half-pixel grid, where the fill rule decides
            v[k].x = static_cast<float>(static_cast<int>(v[k].x * 2)) / 2;
        v[k].z = unit(rng) * 1.3f - 0.15f;
        v[k].rhw = 0.05f + unit(rng) * 2.0f;
        v[k].u = (unit(rng) - 0.3f) * 6.0f;
        v[k].v = (unit(rng) - 0.3f) * 6.0f;
        v[k].diffuse = static_cast<uint32_t>(rng());
        v[k].specular = static_cast<uint32_t>(rng());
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

void ExpectSameFrame(const Target& expected, const Target& drawn, const std::string& label)
{
    EXPECT_EQ(Differences(expected.pixels, drawn.pixels), 0) << label;
    EXPECT_EQ(Differences(expected.depth, drawn.depth), 0) << label;
}

// A reference target, on one thread without SIMD, and others given the same state and calls on other
// instruction sets and thread counts, which must draw exactly what it draws.
struct Targets
{
    PixelFormat format;
    Target reference;
    std::vector<std::unique_ptr<Target>> others;

    // With `generalPipeline` the reference draws every triangle through the general pixel pipeline.
    Targets(PixelFormat format, bool generalPipeline, std::initializer_list<SimdLevel> levels,
            std::initializer_list<int> threadCounts)
        : format(format), reference(format, SimdLevel::None, 1)
    {
        if (generalPipeline)
            reference.rasterizer.SetReferenceOnly(true);
        for (const SimdLevel simd : levels)
            for (const int threads : threadCounts)
                others.push_back(std::make_unique<Target>(format, simd, threads));
    }

    // The reference first, then the others.
    template <typename Call>
    void ForEach(Call call)
    {
        call(reference);
        for (auto& t : others)
            call(*t);
    }

    void SetScissor(int left, int top, int right, int bottom)
    {
        ForEach([&](Target& t) { t.rasterizer.SetScissor(left, top, right, bottom); });
    }

    // Every other target, its drawing finished, holds the reference's pixels and depths.
    void ExpectMatch(const std::string& label)
    {
        for (auto& t : others)
        {
            t->rasterizer.Flush();
            ExpectSameFrame(reference, *t,
                            label + ", SIMD " +
                                std::to_string(static_cast<int>(t->rasterizer.GetSimdLevel())) +
                                ", threads " + std::to_string(t->rasterizer.ThreadCount()));
        }
    }

    // The reference was drawn over, not left as it started: more than one pixel in `share` changed.
    void ExpectDrawn(int share) const
    {
        const Target untouched(format, SimdLevel::None, 1);
        EXPECT_GT(Differences(untouched.pixels, reference.pixels), kWidth * kHeight / share);
    }
};

struct SpanCase
{
    PixelFormat format;
    bool zEnable;
    CompareFunction zFunc;
    TextureBlend blend;
    TextureFilter filter;
    ShadeMode shade;
};

TEST(SimdSpanTest, TexturedSpansMatchTheOnePixelReference)
{
    const SpanCase cases[] = {
        {PixelFormat::Rgb565, true, CompareFunction::LessEqual, TextureBlend::Modulate,
         TextureFilter::Nearest, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, true, CompareFunction::Less, TextureBlend::ModulateMask,
         TextureFilter::MipNearest, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, false, CompareFunction::LessEqual, TextureBlend::Decal, TextureFilter::Nearest,
         ShadeMode::Flat},
        {PixelFormat::Xrgb1555, true, CompareFunction::LessEqual, TextureBlend::Copy,
         TextureFilter::MipNearest, ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, false, CompareFunction::Less, TextureBlend::Modulate, TextureFilter::Nearest,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, true, CompareFunction::Less, TextureBlend::DecalMask, TextureFilter::Nearest,
         ShadeMode::Flat},
    };
    Textures textures;
    const SampledTexture* const all[] = {&textures.wide, &textures.square, &textures.uneven};
    for (const SpanCase& c : cases)
    {
        Targets targets(c.format, false, {SimdLevel::Sse2, SimdLevel::Avx2}, {1});
        targets.ForEach(
            [&c](Target& t)
            {
                RasterState& s = t.rasterizer.MutableState();
                s.cullMode = CullMode::None;
                s.zEnable = c.zEnable;
                s.zFunc = c.zFunc;
                s.textureBlend = c.blend;
                s.textureFilter = c.filter;
                s.shadeMode = c.shade;
            });
        std::mt19937 rng(static_cast<uint32_t>(c.blend) * 7 + static_cast<uint32_t>(c.format));
        for (int i = 0; i < 1500; ++i)
        {
            const SampledTexture* texture = all[i % 3];
            RasterVertex v[3];
            RandomTriangle(rng, v);
            const bool scissored = i % 50 == 0;
            targets.ForEach(
                [&](Target& t)
                {
                    t.rasterizer.SetTexture(texture);
                    if (scissored)
                        t.rasterizer.SetScissor(i % 7, i % 5, kWidth - i % 11, kHeight - i % 3);
                    t.rasterizer.DrawTriangle(v[0], v[1], v[2]);
                    if (scissored)
                        t.rasterizer.SetScissor(0, 0, kWidth, kHeight);
                });
        }
        targets.ExpectMatch("blend " + std::to_string(static_cast<int>(c.blend)) + ", format " +
                            std::to_string(static_cast<int>(c.format)) + ", z " +
                            std::to_string(static_cast<int>(c.zFunc)));
        targets.ExpectDrawn(2);
    }
}

struct EffectCase
{
    PixelFormat format;
    int texture;  // 0 none, 1 modulated, 2 decal
    bool zEnable;
    CompareFunction zFunc;
    bool fog;
    bool blend;
};

// Fogged and blended triangles (the ground, the water and the sky take these) on every path, one pixel at a
// time and in SIMD lanes, against the general pixel pipeline.
TEST(SimdSpanTest, FoggedAndBlendedTrianglesMatchTheGeneralPipeline)
{
    const EffectCase cases[] = {
        {PixelFormat::Rgb565, 1, true, CompareFunction::LessEqual, true, false},
        {PixelFormat::Rgb565, 2, true, CompareFunction::Less, true, false},
        {PixelFormat::Rgb565, 0, true, CompareFunction::LessEqual, true, false},
        {PixelFormat::Xrgb1555, 1, false, CompareFunction::LessEqual, true, false},
        {PixelFormat::Rgb565, 1, false, CompareFunction::LessEqual, true, true},
        {PixelFormat::Rgb565, 1, true, CompareFunction::Less, false, true},
        {PixelFormat::Rgb565, 0, true, CompareFunction::LessEqual, true, true},
        {PixelFormat::Xrgb1555, 1, true, CompareFunction::LessEqual, true, true},
        {PixelFormat::Xrgb1555, 0, false, CompareFunction::Less, false, true},
    };
    Textures textures;
    const SampledTexture* const all[] = {&textures.wide, &textures.square, &textures.uneven};
    for (const EffectCase& c : cases)
    {
        Targets targets(c.format, true, {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}, {1});
        targets.ForEach(
            [&c](Target& t)
            {
                RasterState& s = t.rasterizer.MutableState();
                s.cullMode = CullMode::None;
                s.zEnable = c.zEnable;
                s.zFunc = c.zFunc;
                s.textureBlend = c.texture == 2 ? TextureBlend::Decal : TextureBlend::Modulate;
                s.fogEnable = c.fog;
                s.fogColor = 0xFF5A7FC3;
                s.alphaBlendEnable = c.blend;
                s.srcBlend = BlendFactor::SrcAlpha;
                s.destBlend = BlendFactor::InvSrcAlpha;
            });
        std::mt19937 rng(static_cast<uint32_t>(c.texture) * 13 + (c.fog ? 5 : 0) + (c.blend ? 7 : 0));
        for (int i = 0; i < 1000; ++i)
        {
            RasterVertex v[3];
            RandomTriangle(rng, v);
            if (i % 5 == 0)  // fog and alpha at their ends, where a lane could wrap
                for (RasterVertex& p : v)
                    p.fog = static_cast<float>(rng() % 2), p.diffuse |= rng() % 2 ? 0xFF000000u : 0;
            targets.ForEach(
                [&](Target& t)
                {
                    t.rasterizer.SetTexture(c.texture ? all[i % 3] : nullptr);
                    t.rasterizer.DrawTriangle(v[0], v[1], v[2]);
                });
        }
        targets.ExpectMatch("texture " + std::to_string(c.texture) + ", fog " + std::to_string(c.fog) +
                            ", blend " + std::to_string(c.blend) + ", format " +
                            std::to_string(static_cast<int>(c.format)) + ", z " +
                            std::to_string(static_cast<int>(c.zFunc)));
        targets.ExpectDrawn(2);
    }
}

TEST(SimdSpanTest, TexturedMeshOverTheTargetsEdgesMatchesTheReference)
{
    // Cells of small triangles sharing edges, vertices on the half-pixel grid where the fill rule decides,
    // the mesh running past every side of the target, a few cells collapsed to slivers and points: the
    // small textured blocks must give the reference's pixels and depths, and cover every pixel once.
    Textures textures;
    for (const CompareFunction zFunc : {CompareFunction::LessEqual, CompareFunction::Less})
    {
        Targets targets(PixelFormat::Rgb565, true, {SimdLevel::Sse2, SimdLevel::Avx2}, {1});
        targets.ForEach(
            [&](Target& t)
            {
                std::fill(t.depth.begin(), t.depth.end(), uint16_t{0xFFFF});
                RasterState& s = t.rasterizer.MutableState();
                s.cullMode = CullMode::None;
                s.zFunc = zFunc;
                t.rasterizer.SetTexture(&textures.square);
            });
        auto at = [](int i, int j)
        {
            RasterVertex p;
            const int k = i * 7 + j * 5;
            p.x = -4.0f + i * 6.5f + (k % 3) * 0.5f;
            p.y = -5.0f + j * 7.0f + (k % 4) * 0.5f;
            if (k % 11 == 0 && i > 0)  // thin cells beside wide ones, inside the mesh's outline
                p.x += 4.5f;
            p.z = 0.05f * (k % 17);
            p.rhw = 0.5f + 0.1f * (k % 7);
            p.u = -1.0f + 0.3f * i;  // negative texture coordinates too
            p.v = -0.5f - 0.25f * j;
            p.diffuse = 0xFF000000u | static_cast<uint32_t>(k * 2654435761u >> 8);
            return p;
        };
        for (int j = 0; j < 13; ++j)
            for (int i = 0; i < 17; ++i)
            {
                const RasterVertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
                targets.ForEach(
                    [&](Target& t)
                    {
                        t.rasterizer.DrawTriangle(a, b, d);
                        t.rasterizer.DrawTriangle(a, d, c);
                        t.rasterizer.DrawTriangle(a, a, b);  // degenerate: nothing
                    });
            }
        targets.ExpectMatch("z " + std::to_string(static_cast<int>(zFunc)));
        if (zFunc == CompareFunction::LessEqual)
            for (const auto& t : targets.others)
            {
                int untouched = 0;
                for (uint16_t z : t->depth)
                    untouched += z == 0xFFFF ? 1 : 0;
                EXPECT_EQ(untouched, 0) << "gaps in the mesh";
            }
    }
}

struct SmallCase
{
    PixelFormat format;
    bool zEnable;
    CompareFunction zFunc;
    ShadeMode shade;
};

// Small untextured opaque triangles, drawn as blocks two rows at a time with AVX2 and one row at a time with
// SSE2, on one thread and split into bands (boxes straddling a band's first row drawn half by each thread),
// against the general pixel pipeline: boxes of odd and even row counts, against the scissor and the target's
// right edge (rows of 101 pixels), either winding, extreme colours and depths.
TEST(SmallUntexturedTest, BlocksMatchTheReferenceOnEveryLevelAndThreadCount)
{
    const SmallCase cases[] = {
        {PixelFormat::Rgb565, true, CompareFunction::LessEqual, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, true, CompareFunction::Less, ShadeMode::Flat},
        {PixelFormat::Rgb565, false, CompareFunction::Less, ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, true, CompareFunction::Less, ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, true, CompareFunction::LessEqual, ShadeMode::Flat},
        {PixelFormat::Xrgb1555, false, CompareFunction::LessEqual, ShadeMode::Gouraud},
    };
    const int bandRows = 1 << Rasterizer::kBandShift;
    for (const SmallCase& c : cases)
    {
        auto prepare = [&c](Target& t)
        {
            RasterState& s = t.rasterizer.MutableState();
            s.cullMode = CullMode::None;
            s.zEnable = c.zEnable;
            s.zFunc = c.zFunc;
            s.shadeMode = c.shade;
        };
        Targets targets(c.format, true, {SimdLevel::Sse2, SimdLevel::Avx2}, {1, 3});
        targets.ForEach(prepare);
        std::mt19937 rng(static_cast<uint32_t>(c.format) * 13 + static_cast<uint32_t>(c.zFunc) * 3 +
                         static_cast<uint32_t>(c.shade));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 4000; ++i)
        {
            RasterVertex v[3];
            // Mostly within a box of 8 x 16, some a little larger (the row walk's), centred anywhere, near a
            // band's first row or near the right edge.
            const float reach = i % 9 == 0 ? 12.0f : 7.0f;
            float cx = unit(rng) * (kWidth + 12) - 6;
            float cy = unit(rng) * (kHeight + 12) - 6;
            if (i % 4 == 1)
                cy =
                    static_cast<float>(bandRows * (1 + static_cast<int>(rng() % 2))) + (unit(rng) - 0.5f) * 6;
            if (i % 4 == 2)
                cx = kWidth - unit(rng) * 12;
            for (RasterVertex& p : v)
            {
                p.x = cx + (unit(rng) - 0.5f) * reach;
                p.y = cy + (unit(rng) - 0.5f) * reach * 2;
                if (rng() % 3 == 0)  // on the half-pixel grid, where the fill rule decides
                    p.x = static_cast<float>(static_cast<int>(p.x * 2)) / 2;
                p.z = unit(rng) * 1.3f - 0.15f;
                // Now and then a NaN fog, which the general pipeline refuses even with fog off.
                p.fog = rng() % 60 == 0 ? std::numeric_limits<float>::quiet_NaN() : unit(rng);
                const uint32_t pick = rng() % 8;
                p.diffuse = pick == 0 ? 0xFFFFFFFF : pick == 1 ? 0xFF000000 : static_cast<uint32_t>(rng());
            }
            targets.ForEach([&v](Target& t) { t.rasterizer.DrawTriangle(v[0], v[1], v[2]); });
            if (i % 40 == 0)  // the next few against a scissor, then the whole target again
            {
                const int left = static_cast<int>(rng() % 30), top = static_cast<int>(rng() % 30);
                const int right = kWidth - static_cast<int>(rng() % 30);
                const int bottom = kHeight - static_cast<int>(rng() % 20);
                targets.SetScissor(left, top, right, bottom);
            }
            else if (i % 40 == 10)
            {
                targets.SetScissor(0, 0, kWidth, kHeight);
            }
        }
        targets.ExpectDrawn(2);
        targets.ExpectMatch("format " + std::to_string(static_cast<int>(c.format)) + ", z " +
                            std::to_string(c.zEnable) + " " + std::to_string(static_cast<int>(c.zFunc)));
    }
}

struct LimitCase
{
    PixelFormat format;
    TextureBlend blend;
    bool zEnable;
    CompareFunction zFunc;
    bool fog;
    bool alphaBlend;
    ShadeMode shade;
};

// The state a case draws with.
void ApplyLimitCase(Target& t, const LimitCase& c)
{
    RasterState& s = t.rasterizer.MutableState();
    s.cullMode = CullMode::None;
    s.zEnable = c.zEnable;
    s.zFunc = c.zFunc;
    s.textureBlend = c.blend;
    s.shadeMode = c.shade;
    s.fogEnable = c.fog;
    s.fogColor = 0xFF3C8AD1;
    s.alphaBlendEnable = c.alphaBlend;
    s.srcBlend = BlendFactor::SrcAlpha;
    s.destBlend = BlendFactor::InvSrcAlpha;
}

std::string Describe(const LimitCase& c)
{
    return "blend " + std::to_string(static_cast<int>(c.blend)) + ", fog " + std::to_string(c.fog) +
           ", alpha " + std::to_string(c.alphaBlend) + ", format " +
           std::to_string(static_cast<int>(c.format)) + ", z " + std::to_string(c.zEnable) + " " +
           std::to_string(static_cast<int>(c.zFunc)) + ", shade " + std::to_string(static_cast<int>(c.shade));
}

// A vertex value at its limits or past them, now and then: the small textured blocks make their own
// values and planes, so they must refuse, clamp and fall back to the rows exactly where the rows do.
float Extreme(std::mt19937& rng, float usual, std::initializer_list<float> limits)
{
    if (rng() % 6 != 0)
        return usual;
    const size_t pick = rng() % limits.size();
    return *(limits.begin() + pick);
}

TEST(SimdSpanTest, SmallTexturedTrianglesAtTheirLimitsMatchTheReference)
{
    const LimitCase cases[] = {
        {PixelFormat::Rgb565, TextureBlend::Modulate, true, CompareFunction::LessEqual, false, false,
         ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureBlend::Modulate, true, CompareFunction::Less, true, false,
         ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureBlend::Modulate, false, CompareFunction::LessEqual, false, true,
         ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureBlend::Modulate, true, CompareFunction::LessEqual, true, true,
         ShadeMode::Flat},
        {PixelFormat::Rgb565, TextureBlend::Decal, true, CompareFunction::Less, true, false,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::Copy, true, CompareFunction::LessEqual, false, false,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::ModulateMask, false, CompareFunction::Less, true, true,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::DecalMask, true, CompareFunction::Less, false, false,
         ShadeMode::Flat},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Textures textures;
    const SampledTexture* const all[] = {&textures.square, &textures.wide};
    for (const LimitCase& c : cases)
    {
        Targets targets(c.format, true, {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}, {1});
        targets.ForEach([&c](Target& t) { ApplyLimitCase(t, c); });
        std::mt19937 rng(static_cast<uint32_t>(c.blend) * 31 + (c.fog ? 3 : 0) + (c.alphaBlend ? 5 : 0));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 2500; ++i)
        {
            // Boxes of up to about eleven columns, most of them within a block, some at the target's
            // sides and some across a scissor's edges.
            const float cx = unit(rng) * (kWidth + 8) - 4;
            const float cy = unit(rng) * (kHeight + 8) - 4;
            const float spread = rng() % 3 == 0 ? 11.0f : 6.0f;
            RasterVertex v[3];
            for (RasterVertex& p : v)
            {
                p.x = cx + (unit(rng) - 0.5f) * spread;
                p.y = cy + (unit(rng) - 0.5f) * spread * 1.5f;
                p.z = Extreme(rng, unit(rng), {0.0f, 1.0f, 0.99999f, -0.5f, 1.5f, nan, inf});
                p.rhw = Extreme(rng, 0.2f + unit(rng), {1e-25f, 1e-6f, 1e20f, 0.0f, -1.0f, nan, inf});
                p.u = Extreme(rng, unit(rng) * 3 - 1, {-1e6f, 1e6f, 40000.0f, -0.0f, nan, inf, -inf});
                p.v = Extreme(rng, unit(rng) * 3 - 1, {-1e6f, 1e6f, 40000.0f, -0.0f, nan, inf, -inf});
                p.fog = Extreme(rng, unit(rng), {0.0f, 1.0f, -3.0f, 7.0f, nan});
                // Colour bytes at 0 and 255 now and then, where the planes' range checks decide.
                p.diffuse = static_cast<uint32_t>(rng());
                if (rng() % 3 == 0)
                    p.diffuse &= rng() % 2 ? 0xFF00FF00u : 0x00FF00FFu;
                if (rng() % 3 == 0)
                    p.diffuse |= rng() % 2 ? 0xFF00FF00u : 0x00FF00FFu;
            }
            const bool scissored = i % 4 == 0;
            targets.ForEach(
                [&](Target& t)
                {
                    t.rasterizer.SetTexture(all[i % 2]);
                    if (scissored)
                        t.rasterizer.SetScissor(static_cast<int>(cx) - 2, static_cast<int>(cy) - 3,
                                                static_cast<int>(cx) + 3, static_cast<int>(cy) + 2);
                    t.rasterizer.DrawTriangle(v[0], v[1], v[2]);
                    if (scissored)
                        t.rasterizer.SetScissor(0, 0, kWidth, kHeight);
                });
        }
        targets.ExpectMatch(Describe(c));
        targets.ExpectDrawn(4);
    }
}

// Small textured triangles on one thread and split into bands (most boxes of up to sixteen rows straddle a
// band's edge, drawn part by each thread), on every instruction set, against the general pixel pipeline:
// both 16-bit formats, modulated and replaced texels, both depth tests (some triangles drawn twice, where
// the tests differ) and none, fog and blending, boxes at the target's right edge (rows of 101 pixels) and
// across scissors, vertex values now and then at their limits.
TEST(SimdSpanTest, SmallTexturedTrianglesInBandsMatchTheReference)
{
    const LimitCase cases[] = {
        {PixelFormat::Rgb565, TextureBlend::Modulate, true, CompareFunction::LessEqual, false, false,
         ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureBlend::Copy, true, CompareFunction::Less, false, false, ShadeMode::Flat},
        {PixelFormat::Rgb565, TextureBlend::Modulate, false, CompareFunction::Less, true, true,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::Modulate, true, CompareFunction::Less, true, false,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::Decal, true, CompareFunction::LessEqual, false, false,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::Modulate, true, CompareFunction::LessEqual, false, true,
         ShadeMode::Flat},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Textures textures;
    const SampledTexture* const all[] = {&textures.square, &textures.wide};
    for (const LimitCase& c : cases)
    {
        Targets targets(c.format, true, {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}, {1, 3, 8});
        targets.ForEach([&c](Target& t) { ApplyLimitCase(t, c); });
        std::mt19937 rng(static_cast<uint32_t>(c.blend) * 7 + static_cast<uint32_t>(c.format) * 3 +
                         (c.alphaBlend ? 1 : 0));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 3000; ++i)
        {
            // Mostly within a block's eight columns and sixteen rows, some a little larger (the row walk's),
            // now and then against the right edge.
            const float reach = i % 9 == 0 ? 12.0f : 7.0f;
            const float cx = i % 5 == 2 ? kWidth - unit(rng) * 10 : unit(rng) * (kWidth + 12) - 6;
            const float cy = unit(rng) * (kHeight + 12) - 6;
            RasterVertex v[3];
            for (RasterVertex& p : v)
            {
                p.x = cx + (unit(rng) - 0.5f) * reach;
                p.y = cy + (unit(rng) - 0.5f) * reach * 2;
                if (rng() % 3 == 0)  // on the half-pixel grid, where the fill rule decides
                    p.y = static_cast<float>(static_cast<int>(p.y * 2)) / 2;
                p.z = Extreme(rng, unit(rng) * 1.3f - 0.15f, {0.0f, 1.0f, nan, inf});
                p.rhw = Extreme(rng, 0.2f + unit(rng), {1e-25f, 1e20f, 0.0f, nan});
                p.u = Extreme(rng, unit(rng) * 4 - 1, {-1e6f, 40000.0f, -0.0f, inf});
                p.v = Extreme(rng, unit(rng) * 4 - 1, {1e6f, -40000.0f, nan});
                p.fog = unit(rng);
                p.diffuse = static_cast<uint32_t>(rng());
                if (rng() % 4 == 0)
                    p.diffuse |= 0xFFFFFF00u;
            }
            const SampledTexture* texture = all[i % 2];
            // Now and then the same triangle again in other colours, at the depths it left: only the
            // less-equal test draws it.
            const int passes = i % 7 == 3 ? 2 : 1;
            for (int pass = 0; pass < passes; ++pass)
            {
                if (pass == 1)
                    for (RasterVertex& p : v)
                        p.diffuse = ~p.diffuse;
                targets.ForEach(
                    [&](Target& t)
                    {
                        t.rasterizer.SetTexture(texture);
                        t.rasterizer.DrawTriangle(v[0], v[1], v[2]);
                    });
            }
            if (i % 50 == 0 || i % 50 == 20)  // a stretch against a scissor, then the whole target again
            {
                const bool whole = i % 50 == 20;
                const int left = whole ? 0 : static_cast<int>(rng() % 30);
                const int top = whole ? 0 : static_cast<int>(rng() % 30);
                const int right = whole ? kWidth : kWidth - static_cast<int>(rng() % 30);
                const int bottom = whole ? kHeight : kHeight - static_cast<int>(rng() % 20);
                targets.SetScissor(left, top, right, bottom);
            }
        }
        targets.ExpectDrawn(4);
        targets.ExpectMatch(Describe(c));
    }
}

// Small textured triangles facing the view (one w for all three vertices, so one division serves the whole
// box), and some a hair away from it (w one step apart, so every row divides), against the general pixel
// pipeline on every instruction set, on one thread and in bands: boxes starting on block columns and
// filling all eight columns or sixteen rows, odd and even row counts, slivers one pixel wide, boxes across
// scissors and at the target's right edge, texture coordinates far out (wrapping) and below zero, edges
// along pixel centres with whole texture coordinates along them, and now and then a vertex value that is
// refused (NaN or infinite u, v or w, w at or below zero).
TEST(SimdSpanTest, SmallTexturedTrianglesFacingTheViewMatchTheReference)
{
    const LimitCase cases[] = {
        {PixelFormat::Rgb565, TextureBlend::Modulate, true, CompareFunction::LessEqual, false, false,
         ShadeMode::Gouraud},
        {PixelFormat::Rgb565, TextureBlend::Copy, true, CompareFunction::Less, true, false, ShadeMode::Flat},
        {PixelFormat::Rgb565, TextureBlend::Modulate, false, CompareFunction::Less, false, true,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::Modulate, true, CompareFunction::Less, true, true,
         ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, TextureBlend::Decal, true, CompareFunction::LessEqual, false, false,
         ShadeMode::Gouraud},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Textures textures;
    const SampledTexture* const all[] = {&textures.square, &textures.wide};
    for (const LimitCase& c : cases)
    {
        Targets targets(c.format, true, {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}, {1, 3});
        targets.ForEach([&c](Target& t) { ApplyLimitCase(t, c); });
        std::mt19937 rng(static_cast<uint32_t>(c.blend) * 5 + static_cast<uint32_t>(c.format) * 11 +
                         (c.fog ? 1 : 0));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 3000; ++i)
        {
            // A box of up to 8 x 16 pixels whose first column is often a block's first.
            // Now and then a left edge runs down a diagonal of pixel centres with whole texture coordinates
            // along it, where a pixel's u or v may come out a hair below the whole number.
            const bool wholeEdge = i % 13 == 6;
            const int columns = 1 + static_cast<int>(rng() % 8);
            const int rows = wholeEdge ? columns : 1 + static_cast<int>(rng() % 16);
            float left = static_cast<float>(8 * static_cast<int>(rng() % (kWidth / 8 + 1)));
            if (rng() % 3 == 0)
                left += unit(rng) * 7;
            float top = unit(rng) * (kHeight + 8) - 4;
            if (wholeEdge)
                left = std::floor(left), top = std::floor(top);
            const float wholeU = std::floor(unit(rng) * 6 - 3);
            const float wholeV = std::floor(unit(rng) * 6 - 3);
            RasterVertex v[3];
            const float corners[3][2] = {{0, 0}, {1, 0}, {wholeEdge ? 1.0f : 0.0f, 1}};
            const bool sliver = i % 9 == 4;
            for (int k = 0; k < 3; ++k)
            {
                RasterVertex& p = v[k];
                // Corners just inside the box's pixel centres, or on them where the fill rule decides.
                const float inset = wholeEdge ? 0.0f : rng() % 3 == 0 ? 0.5f : 0.45f;
                const float dx = sliver ? 0.4f * corners[k][0] : (columns - 1 + 2 * inset) * corners[k][0];
                const float dy =
                    (rows - 1 + 2 * inset) * (k == 1 && !wholeEdge && rng() % 2 ? 1.0f : corners[k][1]);
                p.x = left + 0.5f - inset + dx;
                p.y = top + 0.5f - inset + dy;
                p.z = unit(rng);
                p.rhw = 0.4f;
                p.u = unit(rng) * 3 - 1;
                p.v = unit(rng) * 3 - 1;
                if (i % 11 == 5)  // far out: the texel addresses wrap
                    p.u += 20000.0f, p.v -= 7000.0f;
                if (wholeEdge && k != 1)
                    p.u = wholeU, p.v = wholeV;
                p.fog = unit(rng);
                p.diffuse = static_cast<uint32_t>(rng());
            }
            if (i % 2 == 1)  // w a hair apart: the rows divide
                v[2].rhw = std::nextafter(v[2].rhw, 1.0f);
            else if (i % 4 == 0)  // another shared w
                for (RasterVertex& p : v)
                    p.rhw = 1.7f;
            if (i % 23 == 7)
            {
                RasterVertex& p = v[rng() % 3];
                const float refused[] = {nan, inf, -inf};
                switch (rng() % 4)
                {
                    case 0: p.u = refused[rng() % 3]; break;
                    case 1: p.v = refused[rng() % 3]; break;
                    case 2: p.rhw = rng() % 2 ? 0.0f : -0.4f; break;
                    default: p.rhw = rng() % 2 ? nan : inf; break;
                }
            }
            const bool scissored = i % 7 == 0;
            targets.ForEach(
                [&](Target& t)
                {
                    t.rasterizer.SetTexture(all[i % 2]);
                    if (scissored)
                        t.rasterizer.SetScissor(static_cast<int>(left) + 2, static_cast<int>(top) + 1,
                                                static_cast<int>(left) + 6, kHeight);
                    t.rasterizer.DrawTriangle(v[0], v[1], v[2]);
                    if (scissored)
                        t.rasterizer.SetScissor(0, 0, kWidth, kHeight);
                });
        }
        targets.ExpectDrawn(2);
        targets.ExpectMatch(Describe(c));
    }
}

// One of a frame's random steps: a state, a scissor, a clear, a triangle, a line or a point.
void RandomStep(std::mt19937& rng, Rasterizer& r, const Textures& textures)
{
    RasterVertex v[3];
    RandomTriangle(rng, v);
    const uint32_t pick = rng() % 40;
    if (pick < 6)
    {
        RasterState s;
        s.cullMode = CullMode::None;
        s.zFunc = rng() % 2 ? CompareFunction::LessEqual : CompareFunction::Greater;
        s.zWriteEnable = rng() % 4 != 0;
        s.shadeMode = rng() % 3 == 0 ? ShadeMode::Flat : ShadeMode::Gouraud;
        s.textureFilter = static_cast<TextureFilter>(1 + rng() % 6);
        s.textureBlend = static_cast<TextureBlend>(1 + rng() % 8);
        s.fogEnable = rng() % 4 == 0;
        s.fogColor = 0xFF405060;
        s.specularEnable = rng() % 5 == 0;
        s.alphaBlendEnable = rng() % 4 == 0;
        s.srcBlend = BlendFactor::SrcAlpha;
        s.destBlend = BlendFactor::InvSrcAlpha;
        s.colorKeyEnable = rng() % 2 == 0;
        r.SetState(s);
        const SampledTexture* const choice[] = {nullptr, &textures.wide, &textures.square, &textures.uneven,
                                                &textures.keyed};
        r.SetTexture(choice[rng() % 5]);
    }
    else if (pick < 8)
    {
        const int left = static_cast<int>(rng() % 40), top = static_cast<int>(rng() % 40);
        r.SetScissor(left, top, left + 10 + static_cast<int>(rng() % 90),
                     top + 5 + static_cast<int>(rng() % 70));
    }
    else if (pick < 9)
    {
        r.SetScissor(0, 0, kWidth, kHeight);
    }
    else if (pick < 10)
    {
        const int left = static_cast<int>(rng() % kWidth), top = static_cast<int>(rng() % kHeight);
        r.Clear(left, top, left + 30, top + 20, rng() % 2 == 0, static_cast<uint32_t>(rng()), rng() % 2 == 0,
                static_cast<float>(rng() % 100) / 100);
    }
    else if (pick < 13)
    {
        r.DrawLine(v[0], v[1]);
    }
    else if (pick < 15)
    {
        r.DrawPoint(v[2]);
    }
    else
    {
        r.DrawTriangle(v[0], v[1], v[2]);
    }
}

TEST(FrameSplitTest, ThreadedFramesMatchOneThreadExactly)
{
    Textures textures;
    for (const PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Argb4444})
    {
        Target single(format, SupportedSimdLevel(), 1);
        std::mt19937 rng(5);
        for (int i = 0; i < 3000; ++i)
            RandomStep(rng, single.rasterizer, textures);
        for (const int threads : {2, 3, 4, 8, Rasterizer::kMaxThreads})
        {
            Target split(format, SupportedSimdLevel(), threads);
            EXPECT_EQ(split.rasterizer.ThreadCount(), threads);
            std::mt19937 again(5);
            for (int i = 0; i < 3000; ++i)
            {
                RandomStep(again, split.rasterizer, textures);
                if (i % 1000 == 999)  // several flushes a frame, as a scene's end and a texture's update do
                    split.rasterizer.Flush();
            }
            split.rasterizer.Flush();
            ExpectSameFrame(single, split, std::to_string(threads) + " threads");
        }
    }
}

// Targets whose heights the bands do not divide, fewer rows than bands, fewer rows than threads: the same
// rasterizer draws a frame into each in turn (the bands follow the target), against one thread.
TEST(FrameSplitTest, ThreadedFramesMatchOneThreadOnEveryHeight)
{
    Textures textures;
    constexpr int kHeights[] = {1, 2, 7, 33, 75};
    std::vector<uint16_t> singlePixels[5], singleDepth[5], splitPixels[5], splitDepth[5];
    auto draw = [&](Rasterizer& r, std::vector<uint16_t>* pixels, std::vector<uint16_t>* depth)
    {
        std::mt19937 rng(11);
        for (int frame = 0; frame < 2; ++frame)
            for (int t = 0; t < 5; ++t)
            {
                pixels[t].resize(kWidth * kHeights[t]);
                depth[t].resize(kWidth * kHeights[t]);
                if (frame == 0)
                    for (size_t i = 0; i < depth[t].size(); ++i)
                        depth[t][i] = static_cast<uint16_t>(i * 977), pixels[t][i] = static_cast<uint16_t>(i);
                r.SetRenderTarget({pixels[t].data(), kWidth * 2, kWidth, kHeights[t], PixelFormat::Rgb565});
                r.SetDepthBuffer({depth[t].data(), kWidth * 2, kWidth, kHeights[t]});
                r.SetScissor(0, 0, kWidth, kHeight);
                for (int i = 0; i < 400; ++i)
                    RandomStep(rng, r, textures);
            }
        r.Flush();
    };
    Rasterizer single;
    draw(single, singlePixels, singleDepth);
    for (const int threads : {3, Rasterizer::kMaxThreads})
    {
        Rasterizer split;
        split.SetThreadCount(threads);
        draw(split, splitPixels, splitDepth);
        for (int t = 0; t < 5; ++t)
        {
            EXPECT_EQ(Differences(singlePixels[t], splitPixels[t]), 0) << threads << " threads, " << kHeights[t];
            EXPECT_EQ(Differences(singleDepth[t], splitDepth[t]), 0) << threads << " threads, " << kHeights[t];
        }
    }
}

// A frame of more commands than the threads hold at once is drawn in parts, in order.
TEST(FrameSplitTest, AFrameOfVeryManyCommandsKeepsItsOrder)
{
    Target single(PixelFormat::Rgb565, SupportedSimdLevel(), 1);
    Target split(PixelFormat::Rgb565, SupportedSimdLevel(), 2);
    for (Target* t : {&single, &split})
        for (int i = 0; i < 300000; ++i)
        {
            const int x = i * 7 % kWidth, y = i * 13 % kHeight;
            t->rasterizer.Clear(x, y, x + 3, y + 2, true, static_cast<uint32_t>(i * 2654435761u), i % 3 == 0,
                                static_cast<float>(i % 100) / 100);
        }
    split.rasterizer.Flush();
    ExpectSameFrame(single, split, "");
}

TEST(FrameSplitTest, RecordedDrawsLandBeforeTheTargetChangesOrTheThreadsDo)
{
    std::vector<uint16_t> first(kWidth * kHeight), second(kWidth * kHeight);
    Rasterizer r;
    r.SetThreadCount(4);
    r.SetRenderTarget({first.data(), kWidth * 2, kWidth, kHeight, PixelFormat::Rgb565});
    r.Clear(0, 0, kWidth, kHeight, true, 0xFFFFFFFF, false, 1.0f);
    r.SetRenderTarget({second.data(), kWidth * 2, kWidth, kHeight, PixelFormat::Rgb565});
    EXPECT_EQ(first[0], 0xFFFF);
    EXPECT_EQ(first.back(), 0xFFFF);
    r.Clear(0, 0, kWidth, kHeight, true, 0xFFFFFFFF, false, 1.0f);
    r.SetThreadCount(1);
    EXPECT_EQ(second.back(), 0xFFFF);
    // One thread draws at once again; counts beyond the range are held to it.
    r.Clear(0, 0, 1, 1, true, 0, false, 1.0f);
    EXPECT_EQ(second[0], 0);
    r.SetThreadCount(0);
    EXPECT_EQ(r.ThreadCount(), 1);
    r.SetThreadCount(1000);
    EXPECT_EQ(r.ThreadCount(), Rasterizer::kMaxThreads);
}
}  // namespace
