// Lists, strips and fans through the pipeline, mostly small triangles with some large, culled, clipped and
// undrawable ones among them, on every SIMD level and thread count, against the general pipeline drawing the
// same triangles one call each: their order, culling and snapping must give the same pixels and depths.
#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

constexpr int kWidth = 61;
constexpr int kHeight = 43;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Subject
{
    std::vector<uint16_t> pixels;
    std::vector<uint16_t> depth;
    Rasterizer rasterizer;
    GeometryPipeline pipeline{rasterizer};

    Subject(PixelFormat format, SimdLevel simd, int threads, bool reference)
        : pixels(kWidth * kHeight), depth(kWidth * kHeight)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint16_t>(i * 41), depth[i] = static_cast<uint16_t>(i * 1231);
        rasterizer.SetReferenceOnly(reference);
        rasterizer.SetSimdLevel(simd);
        rasterizer.SetThreadCount(threads);
        rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, format});
        rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
        Viewport viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        pipeline.SetViewport(viewport);
    }
};

struct ListCase
{
    const char* name;
    PixelFormat format;
    bool zEnable;
    CompareFunction zFunc;
    CullMode cull;
    ShadeMode shade;
    bool scissor;  // a scissor inside the target, its edges through the triangles
};

const ListCase kCases[] = {
    {"565 less-equal, no cull", PixelFormat::Rgb565, true, CompareFunction::LessEqual, CullMode::None,
     ShadeMode::Gouraud, false},
    {"565 less, clockwise cull", PixelFormat::Rgb565, true, CompareFunction::Less, CullMode::Clockwise,
     ShadeMode::Gouraud, true},
    {"565 no z, counter-clockwise cull, flat", PixelFormat::Rgb565, false, CompareFunction::LessEqual,
     CullMode::CounterClockwise, ShadeMode::Flat, false},
    {"1555 less, counter-clockwise cull", PixelFormat::Xrgb1555, true, CompareFunction::Less,
     CullMode::CounterClockwise, ShadeMode::Gouraud, true},
    {"1555 no z, clockwise cull, flat", PixelFormat::Xrgb1555, false, CompareFunction::Less,
     CullMode::Clockwise, ShadeMode::Flat, false},
};

// Subjects for a case: the general pipeline first, then every fast path at one and three threads.
std::vector<std::unique_ptr<Subject>> Subjects(const ListCase& c)
{
    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.push_back(std::make_unique<Subject>(c.format, SimdLevel::None, 1, true));
    for (const SimdLevel simd : {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2})
        for (const int threads : {1, 3})
            subjects.push_back(std::make_unique<Subject>(c.format, simd, threads, false));
    for (auto& s : subjects)
    {
        RasterState& state = s->rasterizer.MutableState();
        state.zEnable = c.zEnable;
        state.zFunc = c.zFunc;
        state.cullMode = c.cull;
        state.shadeMode = c.shade;
        if (c.scissor)
            s->rasterizer.SetScissor(3, 5, kWidth - 7, kHeight - 4);
    }
    return subjects;
}

// Vertex indices of triangle t of a primitive, in the order drawn: strips turn every other triangle round so
// that all keep the first one's winding.
void Corners(PrimitiveType type, int t, int* i)
{
    switch (type)
    {
    case PrimitiveType::TriangleStrip: i[0] = t + (t & 1), i[1] = t + 1 - (t & 1), i[2] = t + 2; break;
    case PrimitiveType::TriangleFan: i[0] = 0, i[1] = t + 1, i[2] = t + 2; break;
    default: i[0] = 3 * t, i[1] = 3 * t + 1, i[2] = 3 * t + 2; break;
    }
}

int TriangleCount(PrimitiveType type, int count)
{
    return type == PrimitiveType::TriangleList ? count / 3 : std::max(count - 2, 0);
}

// The reference draws each triangle on its own, culling it here by its screen winding (positive area is
// clockwise, y growing down), so that nothing of the pipeline's list handling is shared.
void DrawOneByOne(Subject& reference, CullMode cull, PrimitiveType type,
                  const std::vector<TransformedVertex>& vertices, const uint16_t* indices, int count)
{
    reference.rasterizer.MutableState().cullMode = CullMode::None;
    for (int t = 0; t < TriangleCount(type, count); ++t)
    {
        int i[3];
        Corners(type, t, i);
        TransformedVertex triangle[3];
        for (int k = 0; k < 3; ++k)
            triangle[k] = vertices[indices ? indices[i[k]] : i[k]];
        double area = 0;
        for (int k = 0; k < 3; ++k)
        {
            const TransformedVertex& a = triangle[k];
            const TransformedVertex& b = triangle[(k + 1) % 3];
            area += static_cast<double>(a.sx) * b.sy - static_cast<double>(b.sx) * a.sy;
        }
        if ((cull == CullMode::Clockwise && area > 0) || (cull == CullMode::CounterClockwise && area < 0))
            continue;
        ASSERT_TRUE(reference.pipeline.DrawTransformed(PrimitiveType::TriangleList, triangle, 3, nullptr, 0));
    }
    reference.rasterizer.MutableState().cullMode = cull;
}

void ExpectSame(const std::vector<std::unique_ptr<Subject>>& subjects, const std::string& what)
{
    const Subject& reference = *subjects[0];
    for (size_t k = 1; k < subjects.size(); ++k)
    {
        const Subject& s = *subjects[k];
        int pixels = 0, depths = 0;
        for (size_t i = 0; i < s.pixels.size(); ++i)
        {
            pixels += s.pixels[i] != reference.pixels[i] ? 1 : 0;
            depths += s.depth[i] != reference.depth[i] ? 1 : 0;
        }
        const std::string where = what + ", SIMD " +
                                  std::to_string(static_cast<int>(s.rasterizer.GetSimdLevel())) +
                                  ", threads " + std::to_string(s.rasterizer.ThreadCount());
        EXPECT_EQ(pixels, 0) << where;
        EXPECT_EQ(depths, 0) << where;
    }
}

// Screen vertices gathered around spots so that neighbours overlap, now and then at or past the limits:
// NaN, infinities, huge, zero, positions on the 1/16 grid and halfway between grid steps.
std::vector<TransformedVertex> ScreenVertices(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<TransformedVertex> out;
    float spot[2] = {kWidth / 2.0f, kHeight / 2.0f};
    for (int i = 0; i < count; ++i)
    {
        if (rng() % 9 == 0)
            spot[0] = unit(rng) * (kWidth + 16) - 8, spot[1] = unit(rng) * (kHeight + 16) - 8;
        const float reach = rng() % 13 == 0 ? 60.0f : 2.0f + unit(rng) * 6.0f;
        TransformedVertex v;
        v.sx = spot[0] + (unit(rng) - 0.5f) * reach;
        v.sy = spot[1] + (unit(rng) - 0.5f) * reach;
        switch (rng() % 24)
        {
        case 0: v.sx = kNaN; break;
        case 1: v.sy = -kInfinity; break;
        case 2: v.sx = 3e7f; break;  // past the drawable range
        case 3: v.sy = 0.0f; break;
        case 4: v.sx = -0.0f; break;
        case 5: v.sx = static_cast<float>(static_cast<int>(v.sx * 16)) / 16 + 1.0f / 32; break;
        case 6: v.sy = static_cast<float>(static_cast<int>(v.sy * 16)) / 16 - 1.0f / 32; break;
        case 7: v.sx = static_cast<float>(static_cast<int>(v.sx)) + 0.5f; break;  // a pixel centre
        default: break;
        }
        v.sz = rng() % 20 == 0 ? (rng() % 2 ? kNaN : 1e30f) : unit(rng) * 1.2f - 0.1f;
        v.rhw = 0.5f + unit(rng);
        v.diffuse = static_cast<uint32_t>(rng());
        v.specular = static_cast<uint32_t>(rng());
        out.push_back(v);
    }
    return out;
}

// Each triangle of a lit primitive in a call of its own.
void DrawLitOneByOne(Subject& reference, PrimitiveType type, const std::vector<LitVertex>& vertices)
{
    const int count = static_cast<int>(vertices.size());
    for (int t = 0; t < TriangleCount(type, count); ++t)
    {
        int i[3];
        Corners(type, t, i);
        const LitVertex triangle[3] = {vertices[i[0]], vertices[i[1]], vertices[i[2]]};
        ASSERT_TRUE(reference.pipeline.DrawLit(PrimitiveType::TriangleList, triangle, 3, nullptr, 0));
    }
}

// Counts not a multiple of four or eight, and a few triangles only.
constexpr int kVertexCounts[] = {3, 5, 14, 25, 40, 301};

TEST(TriangleListTest, ScreenListsStripsAndFansMatchTheReference)
{
    for (const ListCase& c : kCases)
        for (const PrimitiveType type :
             {PrimitiveType::TriangleList, PrimitiveType::TriangleStrip, PrimitiveType::TriangleFan})
            for (const int count : kVertexCounts)
            {
                auto subjects = Subjects(c);
                std::mt19937 rng(static_cast<uint32_t>(count * 7 + static_cast<int>(type)));
                const std::vector<TransformedVertex> vertices = ScreenVertices(rng, count);
                // Indexed too: the same vertices drawn again in another order.
                std::vector<uint16_t> indices;
                for (int i = 0; i < count; ++i)
                    indices.push_back(static_cast<uint16_t>((i * 7 + 3) % count));
                DrawOneByOne(*subjects[0], c.cull, type, vertices, nullptr, count);
                DrawOneByOne(*subjects[0], c.cull, type, vertices, indices.data(), count);
                for (size_t k = 1; k < subjects.size(); ++k)
                {
                    Subject& s = *subjects[k];
                    ASSERT_TRUE(s.pipeline.DrawTransformed(type, vertices.data(), count, nullptr, 0));
                    ASSERT_TRUE(
                        s.pipeline.DrawTransformed(type, vertices.data(), count, indices.data(), count));
                    s.rasterizer.Flush();
                }
                ExpectSame(subjects, std::string(c.name) + ", primitive " +
                                         std::to_string(static_cast<int>(type)) + ", " +
                                         std::to_string(count) + " vertices");
            }
}

// Lit lists whose triangles cross the near plane now and then, clipped between unclipped neighbours piled on
// the same place (so that their order shows where there is no depth test), some with a vertex that cannot be
// transformed, drawn twice so that the second pass tests against the first.
TEST(TriangleListTest, LitListsWithClippedTrianglesAmongThemMatchTheReference)
{
    for (const ListCase& c : kCases)
        for (const PrimitiveType type :
             {PrimitiveType::TriangleList, PrimitiveType::TriangleStrip, PrimitiveType::TriangleFan})
        {
            auto subjects = Subjects(c);
            std::mt19937 rng(static_cast<uint32_t>(type) + 5);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::vector<LitVertex> vertices;
            float cx = 0, cy = 0;
            for (int i = 0; i < 203; ++i)
            {
                if (i % 15 == 0)
                    cx = unit(rng) * 2.4f - 1.2f, cy = unit(rng) * 2.4f - 1.2f;
                LitVertex v;
                v.x = cx + (unit(rng) - 0.5f) * (i % 17 == 0 ? 1.5f : 0.3f);
                v.y = cy + (unit(rng) - 0.5f) * 0.3f;
                v.z = i % 7 == 0 ? -0.3f : 0.1f + unit(rng) * 0.9f;
                if (i % 41 == 0)
                    v.z = kNaN;
                v.diffuse = static_cast<uint32_t>(rng());
                vertices.push_back(v);
            }
            for (int pass = 0; pass < 2; ++pass)
                DrawLitOneByOne(*subjects[0], type, vertices);
            for (size_t k = 1; k < subjects.size(); ++k)
            {
                Subject& s = *subjects[k];
                for (int pass = 0; pass < 2; ++pass)
                    ASSERT_TRUE(s.pipeline.DrawLit(type, vertices.data(), static_cast<int>(vertices.size()),
                                                   nullptr, 0));
                s.rasterizer.Flush();
            }
            ExpectSame(subjects,
                       std::string(c.name) + ", lit primitive " + std::to_string(static_cast<int>(type)));
        }
}

// Small triangles piled on one place without a depth test, one of them crossing the near plane: each must
// land after those before it in the list and before those after it, wherever it sits among them.
TEST(TriangleListTest, AClippedTriangleKeepsItsPlaceAmongSmallOnes)
{
    ListCase c = kCases[2];
    c.cull = CullMode::None;
    for (const int clipped : {0, 3, 4, 7, 8, 10})
    {
        auto subjects = Subjects(c);
        std::vector<LitVertex> vertices;
        for (int t = 0; t < 11; ++t)
        {
            const float shift = static_cast<float>(t % 3) * 0.01f;
            const float corners[3][2] = {{-0.2f + shift, -0.2f}, {0.2f, -0.15f + shift}, {0.0f, 0.2f}};
            for (int k = 0; k < 3; ++k)
            {
                LitVertex v;
                v.x = corners[k][0];
                v.y = corners[k][1];
                v.z = t == clipped && k == 1 ? -0.5f : 0.5f;
                v.diffuse = 0xFF000000u | static_cast<uint32_t>(t * 0x170B35 + k * 0x20);
                vertices.push_back(v);
            }
        }
        DrawLitOneByOne(*subjects[0], PrimitiveType::TriangleList, vertices);
        for (size_t k = 1; k < subjects.size(); ++k)
        {
            Subject& s = *subjects[k];
            ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                           static_cast<int>(vertices.size()), nullptr, 0));
            s.rasterizer.Flush();
        }
        ExpectSame(subjects, "clipped triangle " + std::to_string(clipped));
    }
}
}  // namespace
