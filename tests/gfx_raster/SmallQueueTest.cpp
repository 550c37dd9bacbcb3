// Small triangles drawn in a batch are set up ahead of their drawing; they must still land in order around
// every other command (large triangles, lines, points, clears, state, scissor and target changes, Flush),
// giving the general pipeline's pixels and depths on every SIMD level and thread count.
#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

constexpr int kWidth = 67;  // rows end off the eight-column blocks
constexpr int kHeight = 45;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Two targets with their depth buffers, drawn into in turn.
struct Subject
{
    std::vector<uint16_t> pixels[2];
    std::vector<uint16_t> depth[2];
    PixelFormat format;
    Rasterizer rasterizer;

    Subject(PixelFormat f, SimdLevel simd, int threads, bool reference) : format(f)
    {
        for (int k = 0; k < 2; ++k)
        {
            pixels[k].resize(kWidth * kHeight);
            depth[k].resize(kWidth * kHeight);
            // A ramp of stored depths: tests pass in some places and fail in others.
            for (size_t i = 0; i < depth[k].size(); ++i)
                depth[k][i] = static_cast<uint16_t>(i * 977 + k * 5000),
                pixels[k][i] = static_cast<uint16_t>(i * 31);
        }
        rasterizer.SetReferenceOnly(reference);
        rasterizer.SetSimdLevel(simd);
        rasterizer.SetThreadCount(threads);
        Use(0);
    }

    void Use(int k)
    {
        rasterizer.SetRenderTarget({pixels[k].data(), kWidth * 2, kWidth, kHeight, format});
        rasterizer.SetDepthBuffer({depth[k].data(), kWidth * 2, kWidth, kHeight});
    }
};

// Now and then a value at its limits or past them (where `extremes` is set).
float Extreme(std::mt19937& rng, bool extremes, float usual, std::initializer_list<float> limits)
{
    if (!extremes || rng() % 12 != 0)
        return usual;
    return *(limits.begin() + rng() % limits.size());
}

// A triangle around (cx, cy) within `reach` pixels: small ones take the block path.
void Triangle(std::mt19937& rng, float cx, float cy, float reach, RasterVertex v[3], bool extremes = true)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int k = 0; k < 3; ++k)
    {
        RasterVertex& p = v[k];
        p.x = Extreme(rng, extremes, cx + (unit(rng) - 0.5f) * reach, {kNaN, kInfinity, -1e7f, 0.0f});
        p.y = Extreme(rng, extremes, cy + (unit(rng) - 0.5f) * reach * 1.5f, {kNaN, -kInfinity, 1e7f, 0.0f});
        if (rng() % 3 == 0)  // on the half-pixel grid, where the fill rule decides
            p.x = std::isfinite(p.x) ? std::trunc(p.x * 2) / 2 : p.x;
        p.z = Extreme(rng, extremes, unit(rng) * 1.2f - 0.1f,
                      {kNaN, kInfinity, -kInfinity, 1e30f, -1e30f, 0.0f, -0.0f, 1.0f});
        p.rhw = Extreme(rng, extremes, 0.1f + unit(rng), {kNaN, kInfinity, 0.0f, 1e30f});
        p.fog = extremes && rng() % 50 == 0 ? kNaN : unit(rng);
        const uint32_t pick = rng() % 6;
        p.diffuse = pick == 0 ? 0xFFFFFFFF : pick == 1 ? 0xFF000000 : static_cast<uint32_t>(rng());
        p.specular = static_cast<uint32_t>(rng());
    }
}

// One step of a script, the same on every subject for the same random sequence. Steps gather around a
// spot that moves now and then, so that each lands on what the last few drew. `textured` draws textured
// most of the time, switching the texture off and on now and then between triangles, half the triangles
// facing the view (one w for all three vertices).
void Step(std::mt19937& rng, Subject& s, const SampledTexture& texture, float spot[2], bool textured = false)
{
    Rasterizer& r = s.rasterizer;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (rng() % 8 == 0)
    {
        spot[0] = unit(rng) * (kWidth + 12) - 6;
        spot[1] = unit(rng) * (kHeight + 12) - 6;
    }
    const float cx = spot[0] + (unit(rng) - 0.5f) * 6;
    const float cy = spot[1] + (unit(rng) - 0.5f) * 6;
    RasterVertex v[3];
    const uint32_t pick = rng() % 100;
    if (pick < 50)
    {
        Triangle(rng, cx, cy, 3.0f + unit(rng) * 7.0f, v);
        if (textured)
        {
            if (rng() % 2 == 0)
                v[1].rhw = v[2].rhw = v[0].rhw;
            // Now and then one untextured among the textured ones, and back.
            if (rng() % 6 == 0)
                r.SetTexture(r.Texture() ? nullptr : &texture);
        }
        r.DrawTriangle(v[0], v[1], v[2]);
    }
    else if (pick < 56)
    {
        // More than a queue's worth, piled on one place: their order decides the pixels.
        for (int i = 0; i < 40; ++i)
        {
            Triangle(rng, cx, cy, 8.0f, v);
            r.DrawTriangle(v[0], v[1], v[2]);
        }
    }
    else if (pick < 62)
    {
        Triangle(rng, cx, cy, 70.0f, v);
        r.DrawTriangle(v[0], v[1], v[2]);
    }
    else if (pick < 66)
    {
        Triangle(rng, cx, cy, 20.0f, v);
        r.DrawLine(v[0], v[1]);
    }
    else if (pick < 69)
    {
        Triangle(rng, cx, cy, 2.0f, v);
        r.DrawPoint(v[0]);
    }
    else if (pick < 73)
    {
        const int left = static_cast<int>(cx) - static_cast<int>(rng() % 6);
        const int top = static_cast<int>(cy) - static_cast<int>(rng() % 5);
        r.Clear(left, top, left + 1 + static_cast<int>(rng() % 12), top + 1 + static_cast<int>(rng() % 9),
                rng() % 2 == 0, static_cast<uint32_t>(rng()), rng() % 2 == 0, unit(rng));
    }
    else if (pick < 80)
    {
        // Mostly states the blocks draw; now and then one that takes small triangles off them.
        RasterState& state = r.MutableState();
        const uint32_t kind = rng() % 8;
        state.zEnable = kind != 0;
        state.zFunc = kind == 1   ? CompareFunction::Greater
                      : rng() % 2 ? CompareFunction::LessEqual
                                  : CompareFunction::Less;
        state.shadeMode = rng() % 3 == 0 ? ShadeMode::Flat : ShadeMode::Gouraud;
        state.fogEnable = kind == 2;
        r.SetTexture(kind == 3 || (textured && kind > 3) ? &texture : nullptr);
    }
    else if (pick < 85)
    {
        const int left = static_cast<int>(rng() % 30) - 5, top = static_cast<int>(rng() % 25) - 5;
        r.SetScissor(left, top, left + 5 + static_cast<int>(rng() % 70),
                     top + 3 + static_cast<int>(rng() % 45));
    }
    else if (pick < 88)
    {
        s.Use(static_cast<int>(rng() % 2));
    }
    else if (pick < 91)
    {
        r.Flush();
    }
    else if (pick < 95)
    {
        r.EndBatch();
        r.BeginBatch();
    }
    else
    {
        r.SetScissor(0, 0, kWidth, kHeight);
    }
}

struct QueueCase
{
    PixelFormat format;
    bool zEnable;
    CompareFunction zFunc;
    ShadeMode shade;

    void Apply(Rasterizer& rasterizer) const
    {
        RasterState& state = rasterizer.MutableState();
        state.cullMode = CullMode::None;
        state.zEnable = zEnable;
        state.zFunc = zFunc;
        state.shadeMode = shade;
    }
};

int Differences(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

void ExpectSame(const Subject& reference, const Subject& s, const char* what)
{
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(Differences(reference.pixels[k], s.pixels[k]), 0)
            << what << ": target " << k << ", format " << static_cast<int>(s.format) << ", SIMD "
            << static_cast<int>(s.rasterizer.GetSimdLevel()) << ", threads " << s.rasterizer.ThreadCount();
        EXPECT_EQ(Differences(reference.depth[k], s.depth[k]), 0)
            << what << ": depth " << k << ", format " << static_cast<int>(s.format) << ", SIMD "
            << static_cast<int>(s.rasterizer.GetSimdLevel()) << ", threads " << s.rasterizer.ThreadCount();
    }
}

const QueueCase kCases[] = {
    {PixelFormat::Rgb565, true, CompareFunction::LessEqual, ShadeMode::Gouraud},
    {PixelFormat::Rgb565, true, CompareFunction::Less, ShadeMode::Flat},
    {PixelFormat::Rgb565, false, CompareFunction::LessEqual, ShadeMode::Gouraud},
    {PixelFormat::Xrgb1555, true, CompareFunction::Less, ShadeMode::Gouraud},
    {PixelFormat::Xrgb1555, false, CompareFunction::Less, ShadeMode::Flat},
};

// A script of 1500 steps in one batch on every subject; all must draw the reference's pixels and depths.
void ExpectScriptsMatch(bool textured)
{
    std::vector<uint16_t> texels(16 * 16);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    TextureView view;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 32, 16, 16};
    SampledTexture texture;
    ASSERT_TRUE(texture.Update(view));
    for (const QueueCase& c : kCases)
    {
        std::vector<std::unique_ptr<Subject>> subjects;
        subjects.push_back(std::make_unique<Subject>(c.format, SimdLevel::None, 1, true));
        for (const SimdLevel simd : {SimdLevel::Sse2, SimdLevel::Avx2})
            for (const int threads : {1, 2, 5})
                subjects.push_back(std::make_unique<Subject>(c.format, simd, threads, false));
        for (auto& s : subjects)
        {
            c.Apply(s->rasterizer);
            std::mt19937 rng(static_cast<uint32_t>(c.format) * 7 + static_cast<uint32_t>(c.zFunc) +
                             (c.zEnable ? 100 : 0));
            float spot[2] = {kWidth / 2.0f, kHeight / 2.0f};
            s->rasterizer.BeginBatch();
            for (int i = 0; i < 1500; ++i)
                Step(rng, *s, texture, spot, textured);
            s->rasterizer.EndBatch();
            s->rasterizer.Flush();
        }
        const Subject untouched(c.format, SimdLevel::None, 1, true);
        EXPECT_GT(Differences(untouched.pixels[0], subjects[0]->pixels[0]), kWidth * kHeight / 2);
        EXPECT_GT(Differences(untouched.pixels[1], subjects[0]->pixels[1]), kWidth * kHeight / 4);
        for (size_t k = 1; k < subjects.size(); ++k)
            ExpectSame(*subjects[0], *subjects[k], textured ? "textured script" : "script");
    }
}

TEST(SmallQueueTest, BatchedSmallTrianglesLandInOrderAroundEveryOtherCommand)
{
    ExpectScriptsMatch(false);
}

// The same with small textured triangles queued as blocks most of the time, between untextured ones.
TEST(SmallQueueTest, BatchedTexturedBlocksLandInOrderAroundEveryOtherCommand)
{
    ExpectScriptsMatch(true);
}

// A batch's end draws what it holds: after EndBatch, and after each call through the pipeline, the target
// holds every triangle, as one thread draws at once.
TEST(SmallQueueTest, EndingABatchDrawsEverythingItHolds)
{
    for (const SimdLevel simd : {SimdLevel::Sse2, SimdLevel::Avx2})
    {
        Subject s(PixelFormat::Rgb565, simd, 1, false);
        Subject reference(PixelFormat::Rgb565, SimdLevel::None, 1, true);
        std::mt19937 rng(3);
        for (Subject* t : {&s, &reference})
            for (int k : {1, 0})
            {
                t->Use(k);
                t->rasterizer.Clear(0, 0, kWidth, kHeight, false, 0, true, 1.0f);
            }
        s.rasterizer.BeginBatch();
        for (int i = 0; i < 9; ++i)  // fewer than a queue holds
        {
            RasterVertex v[3];
            std::mt19937 again = rng;
            Triangle(rng, 10.0f + 5 * i, 20.0f, 7.0f, v, false);
            s.rasterizer.DrawTriangle(v[0], v[1], v[2]);
            Triangle(again, 10.0f + 5 * i, 20.0f, 7.0f, v, false);
            reference.rasterizer.DrawTriangle(v[0], v[1], v[2]);
        }
        // Flush draws them, as does a change of target; the batch goes on.
        s.rasterizer.Flush();
        ExpectSame(reference, s, "flush");
        for (int k : {1, 0})
        {
            RasterVertex v[3];
            std::mt19937 again = rng;
            Triangle(rng, 30.0f, 25.0f, 9.0f, v, false);
            s.rasterizer.DrawTriangle(v[0], v[1], v[2]);
            Triangle(again, 30.0f, 25.0f, 9.0f, v, false);
            reference.rasterizer.DrawTriangle(v[0], v[1], v[2]);
            s.Use(k);
            reference.Use(k);
            ExpectSame(reference, s, "target change");
        }
        s.rasterizer.EndBatch();
        ExpectSame(reference, s, "batch");

        // One triangle list through the pipeline, its vertices already on the screen.
        GeometryPipeline pipeline(s.rasterizer);
        GeometryPipeline referencePipeline(reference.rasterizer);
        std::vector<TransformedVertex> vertices;
        for (int i = 0; i < 3 * 7; ++i)
        {
            TransformedVertex v;
            v.sx = 5.0f + static_cast<float>(i * 37 % 50) + static_cast<float>(i % 3) * 3.5f;
            v.sy = 5.0f + static_cast<float>(i * 11 % 30) + static_cast<float>(i % 3 == 1) * 5.0f;
            v.sz = static_cast<float>(i % 5) / 5.0f;
            v.diffuse = 0xFF000000u | static_cast<uint32_t>(i * 0x0A1B2C);
            vertices.push_back(v);
        }
        ASSERT_TRUE(pipeline.DrawTransformed(PrimitiveType::TriangleList, vertices.data(),
                                             static_cast<int>(vertices.size()), nullptr, 0));
        ASSERT_TRUE(referencePipeline.DrawTransformed(PrimitiveType::TriangleList, vertices.data(),
                                                      static_cast<int>(vertices.size()), nullptr, 0));
        ExpectSame(reference, s, "pipeline");
    }
}

// Lists through the pipeline whose small triangles lie under and over large ones, some clipped at the near
// plane, some with vertices that cannot be drawn, against the general pipeline.
TEST(SmallQueueTest, MixedListsThroughThePipelineMatchTheReference)
{
    for (const QueueCase& c : kCases)
    {
        std::vector<std::unique_ptr<Subject>> subjects;
        subjects.push_back(std::make_unique<Subject>(c.format, SimdLevel::None, 1, true));
        for (const SimdLevel simd : {SimdLevel::Sse2, SimdLevel::Avx2})
            for (const int threads : {1, 3})
                subjects.push_back(std::make_unique<Subject>(c.format, simd, threads, false));
        std::mt19937 rng(41);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<LitVertex> vertices;
        std::vector<uint16_t> indices;
        for (int i = 0; i < 600; ++i)
        {
            const bool large = i % 11 == 0;
            const float cx = unit(rng) * 2.4f - 1.2f, cy = unit(rng) * 2.4f - 1.2f;
            const float reach = large ? 1.5f : 0.2f;
            const float z = i % 37 == 0 ? -0.2f : 0.1f + unit(rng) * 0.9f;  // some cross the near plane
            for (int k = 0; k < 3; ++k)
            {
                LitVertex v;
                v.x = cx + (unit(rng) - 0.5f) * reach;
                v.y = cy + (unit(rng) - 0.5f) * reach;
                v.z = i % 53 == 0 && k == 1 ? kNaN : z + unit(rng) * 0.05f;
                v.diffuse = static_cast<uint32_t>(rng());
                indices.push_back(static_cast<uint16_t>(vertices.size()));
                vertices.push_back(v);
            }
        }
        for (auto& s : subjects)
        {
            c.Apply(s->rasterizer);
            GeometryPipeline pipeline(s->rasterizer);
            Viewport viewport;
            viewport.width = kWidth;
            viewport.height = kHeight;
            pipeline.SetViewport(viewport);
            for (int pass = 0; pass < 2; ++pass)
            {
                ASSERT_TRUE(pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                             static_cast<int>(vertices.size()), indices.data(),
                                             static_cast<int>(indices.size())));
                s->rasterizer.Clear(10, 10, 30, 20, true, 0xFF336699, true, 0.5f);
                s->Use(1);
            }
            s->rasterizer.Flush();
        }
        for (size_t k = 1; k < subjects.size(); ++k)
            ExpectSame(*subjects[0], *subjects[k], "list");
    }
}
}  // namespace

namespace
{
// A level of the given size whose texels differ from `seed`'s others.
std::vector<uint16_t> Texels(int width, int height, uint32_t seed)
{
    std::vector<uint16_t> texels(static_cast<size_t>(width * height));
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>((i + seed) * 2654435761u >> 9);
    return texels;
}
}  // namespace

// Blocks queued in one batch keep what their own path drew with, and each change between them reaches the
// next one: the texture and its size, the fog colour, fog, the target and the depth test.
TEST(SmallQueueTest, ChangesBetweenQueuedBlocksReachOnlyTheBlocksAfterThem)
{
    std::vector<uint16_t> small = Texels(8, 8, 1), wide = Texels(32, 16, 2);
    const auto make = [](SampledTexture& texture, std::vector<uint16_t>& texels, int width, int height)
    {
        TextureView view;
        view.levelCount = 1;
        view.levels[0] = {texels.data(), width * 2, width, height};
        return texture.Update(view);
    };
    using Change = void (*)(Subject&, SampledTexture*);
    struct Case
    {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"texture", [](Subject& s, SampledTexture* t) { s.rasterizer.SetTexture(&t[1]); }},
        {"fog colour",
         [](Subject& s, SampledTexture*) { s.rasterizer.MutableState().fogColor = 0xFF20E040; }},
        {"fog off", [](Subject& s, SampledTexture*) { s.rasterizer.MutableState().fogEnable = false; }},
        {"target", [](Subject& s, SampledTexture*) { s.Use(1); }},
        {"depth test off", [](Subject& s, SampledTexture*) { s.rasterizer.MutableState().zEnable = false; }},
    };
    for (const Case& c : cases)
        for (const SimdLevel simd : {SimdLevel::Sse2, SimdLevel::Avx2})
        {
            Subject s(PixelFormat::Rgb565, simd, 1, false);
            Subject reference(PixelFormat::Rgb565, SimdLevel::None, 1, true);
            for (Subject* t : {&s, &reference})
            {
                SampledTexture textures[2];
                ASSERT_TRUE(make(textures[0], small, 8, 8));
                ASSERT_TRUE(make(textures[1], wide, 32, 16));
                Rasterizer& r = t->rasterizer;
                RasterState& state = r.MutableState();
                state.cullMode = CullMode::None;
                state.zEnable = true;
                state.zFunc = CompareFunction::LessEqual;
                state.fogEnable = true;
                state.fogColor = 0xFF8010C0;
                r.SetTexture(&textures[0]);
                for (int k : {1, 0})
                {
                    t->Use(k);
                    r.Clear(0, 0, kWidth, kHeight, false, 0, true, 1.0f);
                }
                r.BeginBatch();
                // Two blocks before the change and two after, each further than the last and half over it;
                // fewer than a queue holds, so that all four would wait together.
                for (int i = 0; i < 4; ++i)
                {
                    if (i == 2)
                        c.change(*t, textures);
                    RasterVertex v[3];
                    for (int k = 0; k < 3; ++k)
                    {
                        v[k].x = 20.0f + (k == 1 ? 7.0f : 0.0f) + 3.5f * i;
                        v[k].y = 10.0f + (k == 2 ? 9.0f : 0.0f) + 0.25f * i;
                        v[k].z = 0.2f + 0.2f * i + 0.01f * k;
                        v[k].rhw = 1.0f;
                        v[k].u = 0.1f + 1.3f * (k == 1) + 0.2f * i;
                        v[k].v = 0.2f + 1.7f * (k == 2);
                        v[k].fog = 0.3f + 0.2f * k;
                        v[k].diffuse = 0xFFC08040u + 0x102030u * static_cast<uint32_t>(k);
                    }
                    r.DrawTriangle(v[0], v[1], v[2]);
                }
                r.EndBatch();
                r.Flush();
            }
            ExpectSame(reference, s, c.what);
            const Subject untouched(PixelFormat::Rgb565, SimdLevel::None, 1, true);
            EXPECT_GT(Differences(untouched.pixels[0], s.pixels[0]), 40) << c.what;
        }
}
