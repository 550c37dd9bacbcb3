// Long lit triangle lists that the rasterizer's threads transform, clip and record themselves, in pieces, among
// draws recorded as they come: every thread count must give the pixels and depths of one thread.
#include "platform/gfx/raster/BandPool.h"
#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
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

constexpr int kWidth = 157;
constexpr int kHeight = 119;
constexpr int kThreadCounts[] = {2, 4, 7};
// One thread through the band pool, as the threads draw; then the thread counts.
constexpr int kPoolAlone = 0;
constexpr int kPooledCounts[] = {kPoolAlone, 2, 4, 7};

struct Subject
{
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight, 0x1234);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, 0xFFFF);
    std::vector<uint16_t> texels = std::vector<uint16_t>(32 * 32);
    SampledTexture texture;
    Rasterizer rasterizer;
    GeometryPipeline pipeline{rasterizer};

    explicit Subject(int threads)
    {
        if (threads == kPoolAlone)
            rasterizer.UsePoolAlone();
        else
            rasterizer.SetThreadCount(threads);
        rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, PixelFormat::Rgb565});
        rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
        TextureView view;
        view.format = PixelFormat::Rgb565;
        view.levelCount = 1;
        view.levels[0] = {texels.data(), 64, 32, 32};
        texture.Update(view);
        Viewport viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        pipeline.SetViewport(viewport);
        Matrix4 projection;  // w = z, depth 0 at z = 1 and 1 at z = 100
        projection.m[2][2] = 100.0f / 99.0f;
        projection.m[2][3] = 1;
        projection.m[3][2] = -100.0f / 99.0f;
        projection.m[3][3] = 0;
        pipeline.SetProjection(projection);
    }
};

void ExpectSame(const Subject& reference, const Subject& s, const std::string& what)
{
    int pixels = 0, depths = 0;
    for (size_t i = 0; i < s.pixels.size(); ++i)
    {
        pixels += s.pixels[i] != reference.pixels[i] ? 1 : 0;
        depths += s.depth[i] != reference.depth[i] ? 1 : 0;
    }
    const std::string threads =
        ", threads " + std::to_string(s.rasterizer.ThreadCount()) + (s.rasterizer.Pool() ? ", pooled" : "");
    EXPECT_EQ(pixels, 0) << what << threads;
    EXPECT_EQ(depths, 0) << what << threads;
    EXPECT_EQ(s.pipeline.GetCounts().triangles, reference.pipeline.GetCounts().triangles) << what;
    EXPECT_EQ(s.pipeline.GetCounts().vertices, reference.pipeline.GetCounts().vertices) << what;
}

// `frame` drawn on one thread and on each of the thread counts: the same pixels and depths every time.
template <typename Frame>
void ExpectEveryThreadCountDrawsAsOne(const Frame& frame, const std::string& what)
{
    Subject reference(1);
    frame(reference);
    for (const int threads : kPooledCounts)
    {
        Subject s(threads);
        frame(s);
        ExpectSame(reference, s, what);
    }
}

// A grid of quads over most of the view, two triangles each, leaning back so that its near edge crosses the
// near plane; its vertices are shared between triangles far apart in the list.
void Grid(int columns, int rows, float zNear, std::vector<LitVertex>& vertices, std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
        {
            LitVertex v;
            const float z = zNear + 6.0f * static_cast<float>(j) / rows;
            v.x = (-1.1f + 2.2f * static_cast<float>(i) / columns) * z;
            v.y = (-1.1f + 2.2f * static_cast<float>(j) / rows) * z;
            v.z = z;
            v.diffuse = 0xFF000000u | static_cast<uint32_t>(i * 5) << 16 | static_cast<uint32_t>(j * 7) << 8 | 0x60;
            v.u = static_cast<float>(i) * 0.3f;
            v.v = static_cast<float>(j) * 0.3f;
            vertices.push_back(v);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
        {
            const auto a = static_cast<uint16_t>(j * (columns + 1) + i);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + columns + 1);
            const auto d = static_cast<uint16_t>(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
}

// Small triangles scattered over and past the view at random depths, some behind the near plane or crossing it,
// some with a vertex that cannot be transformed.
std::vector<LitVertex> Scatter(std::mt19937& rng, int triangles)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<LitVertex> out;
    for (int t = 0; t < triangles; ++t)
    {
        const float z = 0.5f + unit(rng) * 20.0f;
        const float x = (unit(rng) * 2.4f - 1.2f) * z;
        const float y = (unit(rng) * 2.4f - 1.2f) * z;
        const float size = (t % 29 == 0 ? 0.6f : 0.08f) * z;
        const uint32_t colour = static_cast<uint32_t>(rng()) | 0x40000000u;
        for (int k = 0; k < 3; ++k)
        {
            LitVertex v;
            v.x = x + (k == 1 ? size : 0.0f);
            v.y = y + (k == 2 ? size : 0.0f);
            v.z = t % 17 == 0 && k == 0 ? 0.2f : z;
            if (t % 97 == 0 && k == 2)
                v.x = std::numeric_limits<float>::quiet_NaN();
            v.diffuse = colour + static_cast<uint32_t>(k) * 0x10203;
            v.u = unit(rng) * 3.0f;
            v.v = unit(rng) * 3.0f;
            out.push_back(v);
        }
    }
    return out;
}

struct ListCase
{
    const char* name;
    bool indexed;
    bool textured;
    FillMode fill;
    ShadeMode shade;
    CullMode cull;
    bool fog;
    bool blend;
    bool scissor;  // a scissor of its own inside the viewport, set after it
};

const ListCase kCases[] = {
    {"indexed, textured, solid", true, true, FillMode::Solid, ShadeMode::Gouraud, CullMode::CounterClockwise,
     false, false, false},
    {"indexed, untextured, flat, scissor", true, false, FillMode::Solid, ShadeMode::Flat, CullMode::None, false,
     false, true},
    {"unindexed, textured, fog and blending", false, true, FillMode::Solid, ShadeMode::Gouraud, CullMode::None,
     true, true, false},
    {"unindexed, untextured, clockwise cull", false, false, FillMode::Solid, ShadeMode::Gouraud,
     CullMode::Clockwise, false, false, true},
    {"indexed, wireframe, flat", true, false, FillMode::Wireframe, ShadeMode::Flat, CullMode::None, false, false,
     false},
    {"unindexed, points", false, false, FillMode::Point, ShadeMode::Gouraud, CullMode::None, false, false, false},
};

// A frame of a list of each kind, with triangles drawn one at a time before, between and after them.
void DrawFrame(Subject& s, const ListCase& c)
{
    Rasterizer& r = s.rasterizer;
    RasterState& state = r.MutableState();
    r.Clear(0, 0, kWidth, kHeight, true, 0xFF203040, true, 1.0f);
    state.cullMode = c.cull;
    state.shadeMode = c.shade;
    state.fillMode = c.fill;
    state.fogEnable = c.fog;
    state.fogColor = 0xFF8090A0;
    s.pipeline.SetFogRange(2.0f, 15.0f);
    state.alphaBlendEnable = c.blend;
    state.srcBlend = BlendFactor::SrcAlpha;
    state.destBlend = BlendFactor::InvSrcAlpha;
    state.zFunc = CompareFunction::LessEqual;
    r.SetTexture(c.textured ? &s.texture : nullptr);
    if (c.scissor)
        r.SetScissor(9, 13, kWidth - 21, kHeight - 8);
    const RasterVertex lone[3] = {{30, 20, 0.001f, 1, 0xFFFF0000}, {90, 60, 0.001f, 1, 0xFF00FF00},
                                  {20, 100, 0.001f, 1, 0xFF0000FF}};
    r.DrawTriangle(lone[0], lone[1], lone[2]);
    std::vector<LitVertex> vertices;
    std::vector<uint16_t> indices;
    std::mt19937 rng(7);
    for (int pass = 0; pass < 2; ++pass)
    {
        Matrix4 world;
        world.m[3][0] = pass * 0.7f;
        s.pipeline.SetWorld(world);
        if (c.indexed)
        {
            Grid(37, 23, pass == 0 ? 0.6f : 1.4f, vertices, indices);
            // The second pass draws the lower part of the grid alone: its indices start far from zero.
            const int skip = pass == 0 ? 0 : static_cast<int>(indices.size()) / 2 / 3 * 3;
            ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                           static_cast<int>(vertices.size()), indices.data() + skip,
                                           static_cast<int>(indices.size()) - skip));
        }
        else
        {
            vertices = Scatter(rng, 900 + pass * 77);
            ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                           static_cast<int>(vertices.size()), nullptr, 0));
        }
        // With the list's states, and then with others.
        r.DrawTriangle(lone[1], lone[2], lone[0]);
        state.zFunc = pass == 0 ? CompareFunction::Less : CompareFunction::LessEqual;
    }
    r.Flush();
}

TEST(ThreadedListTest, LongListsAmongSingleDrawsMatchOneThread)
{
    for (const ListCase& c : kCases)
    {
        Subject reference(1);
        DrawFrame(reference, c);
        for (const int threads : kPooledCounts)
        {
            Subject s(threads);
            // In the second frame the threads take first the pieces whose draws reached their bands in the
            // first.
            for (const char* frame : {", first frame", ", second frame"})
            {
                s.pipeline.ResetCounts();
                DrawFrame(s, c);
                ExpectSame(reference, s, c.name + std::string(frame));
            }
        }
    }
}

// The caller may change or free its arrays as soon as DrawLit returns, before anything is drawn.
TEST(ThreadedListTest, ArraysMayChangeOnceTheCallReturns)
{
    auto frame = [](Subject& s)
    {
        std::vector<LitVertex> vertices;
        std::vector<uint16_t> indices;
        Grid(31, 19, 1.5f, vertices, indices);
        ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                       static_cast<int>(vertices.size()), indices.data(),
                                       static_cast<int>(indices.size())));
        std::mt19937 rng(11);
        std::vector<LitVertex> scattered = Scatter(rng, 500);
        ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, scattered.data(),
                                       static_cast<int>(scattered.size()), nullptr, 0));
        for (LitVertex& v : vertices)
            v.x = -v.x, v.diffuse = ~v.diffuse;
        for (LitVertex& v : scattered)
            v.y *= 0.5f;
        std::fill(indices.begin(), indices.end(), uint16_t{0});
        scattered = {};
        s.rasterizer.Flush();
    };
    Subject reference(1);
    frame(reference);
    Subject threaded(4);
    frame(threaded);
    ExpectSame(reference, threaded, "arrays changed after the calls");
}

// Single draws after a list take their own states, whether the list drew anything or not, and whether they
// have the list's states or those of the draws before it.
TEST(ThreadedListTest, DrawsAfterAListTakeTheirOwnStates)
{
    auto frame = [](Subject& s)
    {
        Rasterizer& r = s.rasterizer;
        RasterState& state = r.MutableState();
        state.cullMode = CullMode::None;
        state.zEnable = false;
        const RasterVertex a{10, 10, 0.5f, 1, 0xFFFF0000}, b{150, 15, 0.5f, 1, 0xFF00FF00},
            c{40, 110, 0.5f, 1, 0xFF0000FF};
        const RasterVertex d{150, 100, 0.5f, 1, 0xFFFFFF00}, e{5, 100, 0.5f, 1, 0xFF00FFFF},
            f{70, 2, 0.5f, 1, 0xFFFF00FF};
        std::vector<LitVertex> vertices;
        std::vector<uint16_t> indices;
        for (const float zNear : {-9.0f, 1.5f})  // behind the eye, drawing nothing; then in view
        {
            r.DrawTriangle(a, b, c);
            Grid(20, 10, zNear, vertices, indices);
            state.shadeMode = ShadeMode::Flat;
            r.SetScissor(0, 0, 60, 50);
            ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                           static_cast<int>(vertices.size()), indices.data(),
                                           static_cast<int>(indices.size())));
            state.shadeMode = ShadeMode::Gouraud;
            r.SetScissor(0, 0, kWidth, kHeight);
            r.DrawTriangle(d, e, f);  // the states before it
            state.shadeMode = ShadeMode::Flat;
            r.SetScissor(0, 0, 60, 50);
            r.DrawTriangle(c, a, b);  // the list's
            state.shadeMode = ShadeMode::Gouraud;
            r.SetScissor(0, 0, kWidth, kHeight);
        }
        r.Flush();
    };
    ExpectEveryThreadCountDrawsAsOne(frame, "single draws after lists");
}

// An indexed list of quads with vertices of their own, more than half the index range of them, in a count
// that leaves every piece's last indices off a multiple of eight: each piece transforms the vertices from the
// lowest of its indices to the highest, on either side of 0x8000.
TEST(ThreadedListTest, IndexedListsPastHalfTheIndexRangeMatchOneThread)
{
    constexpr int kQuads = 9001;
    constexpr int kColumns = 101;
    std::vector<LitVertex> vertices;
    std::vector<uint16_t> indices;
    for (int q = 0; q < kQuads; ++q)
    {
        const float z = 2.0f + static_cast<float>(q % 13) * 0.5f;
        const float x = (-1.05f + 2.1f * static_cast<float>(q % kColumns) / kColumns) * z;
        const float y = (-1.05f + 2.1f * static_cast<float>(q / kColumns) / (kQuads / kColumns)) * z;
        const float size = 0.035f * z;
        const auto first = static_cast<uint16_t>(vertices.size());
        for (int k = 0; k < 4; ++k)
        {
            LitVertex v;
            v.x = x + (k & 1 ? size : 0.0f);
            v.y = y + (k & 2 ? size : 0.0f);
            v.z = z;
            v.diffuse = 0xFF000000u | (static_cast<uint32_t>(q) * 0x9E3779u + static_cast<uint32_t>(k) * 0x30507u);
            vertices.push_back(v);
        }
        indices.insert(indices.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                       static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 3),
                                       static_cast<uint16_t>(first + 2)});
    }
    ASSERT_GT(vertices.size(), 0x8000u);
    auto frame = [&](Subject& s)
    {
        s.rasterizer.MutableState().cullMode = CullMode::None;
        ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                       static_cast<int>(vertices.size()), indices.data(),
                                       static_cast<int>(indices.size())));
        s.rasterizer.Flush();
    };
    ExpectEveryThreadCountDrawsAsOne(frame, "indices past 0x8000");
}

// Small triangles drawn one at a time and those of lists cover the same pixels without a depth test: a band
// draws them in the order they were drawn in, whichever way each was set up, untextured or textured. Fewer
// single draws than are published at once come before lists of many pieces, so that the threads record the
// pieces before they take the bands.
TEST(ThreadedListTest, SmallSingleDrawsAndSmallListTrianglesKeepTheirOrder)
{
    for (const bool textured : {false, true})
    {
        auto frame = [textured](Subject& s)
        {
            Rasterizer& r = s.rasterizer;
            r.MutableState().zEnable = false;
            r.MutableState().cullMode = CullMode::None;
            r.SetTexture(textured ? &s.texture : nullptr);
            std::vector<LitVertex> list;
            for (int pass = 0; pass < 3; ++pass)
            {
                const uint32_t tint = static_cast<uint32_t>(pass) * 0x00402010u;
                for (int y = 0; y < kHeight; y += 13)
                    for (int x = pass; x < kWidth; x += 16)
                    {
                        const RasterVertex a{float(x), float(y), 0.5f, 1, 0xFF800000u + tint};
                        const RasterVertex b{float(x + 7), float(y + 1), 0.5f, 1, 0xFF008000u + tint};
                        const RasterVertex c{float(x + 2), float(y + 9), 0.5f, 1, 0xFF000080u + tint};
                        r.DrawTriangle(a, b, c);
                    }
                // The list's triangles, of some 6 pixels across, over the whole view.
                list.clear();
                constexpr int kColumns = 80;
                constexpr int kRows = 50;
                for (int j = 0; j < kRows; ++j)
                    for (int i = 0; i < kColumns; ++i)
                    {
                        const float z = 2.0f;
                        const float x = (-1.0f + 2.0f * static_cast<float>(i) / kColumns) * z + 0.013f * pass;
                        const float y = (-1.0f + 2.0f * static_cast<float>(j) / kRows) * z;
                        const float size = 0.09f * z;
                        for (int k = 0; k < 3; ++k)
                        {
                            LitVertex v;
                            v.x = x + (k == 1 ? size : 0.0f);
                            v.y = y + (k == 2 ? size : 0.0f);
                            v.z = z;
                            v.diffuse = 0xFF000000u | static_cast<uint32_t>(i * 3 + pass * 70) << 16 |
                                        static_cast<uint32_t>(j * 5) << 8 | static_cast<uint32_t>(k * 100);
                            v.u = static_cast<float>(i + k) * 0.2f;
                            v.v = static_cast<float>(j) * 0.3f;
                            list.push_back(v);
                        }
                    }
                ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, list.data(),
                                               static_cast<int>(list.size()), nullptr, 0));
            }
            r.Flush();
        };
        ExpectEveryThreadCountDrawsAsOne(frame, textured ? "small textured single draws between lists"
                                                         : "small single draws between lists");
    }
}

// Short lists drawn each over a small single draw just before it, without a depth test: the single draw may
// still be queued by the band when the list's triangle, set up by the thread that recorded the list, comes to
// be drawn, and must be drawn first.
TEST(ThreadedListTest, ShortListsOverSingleDrawsComeAfterThem)
{
    for (const bool textured : {false, true})
    {
        auto frame = [textured](Subject& s)
        {
            Rasterizer& r = s.rasterizer;
            r.MutableState().zEnable = false;
            r.MutableState().cullMode = CullMode::None;
            r.SetTexture(textured ? &s.texture : nullptr);
            for (int y = 2; y + 10 < kHeight; y += 11)
                for (int x = 2; x + 8 < kWidth; x += 9)
                {
                    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(x * 3) << 16 |
                                            static_cast<uint32_t>(y * 2) << 8;
                    const RasterVertex a{float(x), float(y), 0.5f, 1, colour};
                    const RasterVertex b{float(x + 7), float(y + 1), 0.5f, 1, colour};
                    const RasterVertex c{float(x + 1), float(y + 9), 0.5f, 1, colour};
                    r.DrawTriangle(a, b, c);
                    // Two triangles over it, in view units (w = z = 2, the view 2z across).
                    LitVertex list[6];
                    for (int k = 0; k < 6; ++k)
                    {
                        const float px = static_cast<float>(x) + (k % 3 == 1 ? 6.5f : 0.5f) + (k >= 3 ? 0.5f : 0.0f);
                        const float py = static_cast<float>(y) + (k % 3 == 2 ? 8.0f : 0.5f);
                        list[k].x = (2.0f * px / kWidth - 1.0f) * 2.0f;
                        list[k].y = (2.0f * py / kHeight - 1.0f) * 2.0f;
                        list[k].z = 2.0f;
                        list[k].diffuse = ~colour | 0xFF000000u;
                        list[k].u = static_cast<float>(k) * 0.4f;
                        list[k].v = static_cast<float>(x) * 0.1f;
                    }
                    ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, list, 6, nullptr, 0));
                }
            r.Flush();
        };
        ExpectEveryThreadCountDrawsAsOne(frame, textured ? "textured lists over single draws"
                                                         : "lists over single draws");
    }
}

// A thread that takes a piece and is slow to record it: another records it in its stead, the bands go on,
// and the pixels are those of one thread, whichever recording is done first.
TEST(ThreadedListTest, APieceASlowThreadHoldsIsRecordedByAnother)
{
    for (const ListCase& c : kCases)
    {
        Subject reference(1);
        DrawFrame(reference, c);
        for (const int threads : kThreadCounts)
        {
            Subject s(threads);
            BandPool& pool = *s.rasterizer.Pool();
            pool.HoldFirstPiece();
            DrawFrame(s, c);
            ExpectSame(reference, s, c.name);
            EXPECT_GT(pool.PiecesTakenOver(), 0) << c.name << ", threads " << threads;
        }
    }
}

// More lists in a frame than are held at once: the frame is drawn in parts and keeps its order.
TEST(ThreadedListTest, AFrameOfMoreListsThanAreHeldAtOnceKeepsItsOrder)
{
    auto frame = [](Subject& s)
    {
        s.rasterizer.MutableState().zEnable = false;
        s.rasterizer.MutableState().cullMode = CullMode::None;
        std::mt19937 rng(3);
        std::vector<LitVertex> vertices = Scatter(rng, 64);
        for (int list = 0; list < 2300; ++list)
        {
            for (LitVertex& v : vertices)
                v.diffuse = 0xFF000000u | static_cast<uint32_t>(list * 0x010307);
            ASSERT_TRUE(s.pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                           static_cast<int>(vertices.size()), nullptr, 0));
        }
        s.rasterizer.Flush();
    };
    Subject reference(1);
    frame(reference);
    Subject threaded(3);
    frame(threaded);
    ExpectSame(reference, threaded, "thousands of lists");
}
}  // namespace
