// Transform, clipping, culling, fog from eye depth, primitive assembly and fill modes.
#include "RasterFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace rastertest
{
namespace
{
LitVertex Lit(float x, float y, float z, uint32_t diffuse = 0xFFFFFFFF, float u = 0, float v = 0)
{
    LitVertex out;
    out.x = x, out.y = y, out.z = z, out.diffuse = diffuse, out.u = u, out.v = v;
    return out;
}

TransformedVertex Screen(float x, float y, uint32_t diffuse = 0xFFFFFFFF, uint32_t specular = 0xFF000000)
{
    TransformedVertex out;
    out.sx = x, out.sy = y, out.sz = 0.5f, out.rhw = 1, out.diffuse = diffuse, out.specular = specular;
    return out;
}

// A 16x16 texture of scattered 5-6-5 texels.
bool MakeNoiseTexture(SampledTexture& texture)
{
    std::vector<uint16_t> texels(16 * 16);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(i * 2654435761u >> 13);
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 32, 16, 16};
    return texture.Update(view);
}

class GeometryTest : public RasterFixture
{
protected:
    GeometryTest()
    {
        mPipeline.SetProjection(Projection(1, 100));
        State().cullMode = CullMode::None;
    }
};

TEST_F(GeometryTest, ViewportMapsClipSpaceWithYDown)
{
    // The projection turns y over, so world (x, y) at depth 2 lands on screen ((x/2 + 1) x 16, (y/2 + 1) x
    // 16): corners (8, 8), (24, 8) and (8, 24), clockwise on screen.
    const LitVertex v[] = {Lit(-1, -1, 2), Lit(1, -1, 2), Lit(-1, 1, 2)};
    EXPECT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleList, v, 3, nullptr, 0));
    EXPECT_EQ(Pixel(8, 8), 0xFFFF);
    EXPECT_EQ(Pixel(8, 22), 0xFFFF);
    EXPECT_EQ(Pixel(22, 8), 0xFFFF);
    EXPECT_EQ(Pixel(23, 8), 0);  // centre on the long edge, a right edge
    EXPECT_EQ(Pixel(7, 10), 0);
    EXPECT_EQ(Pixel(8, 23), 0);
    EXPECT_EQ(CountPixels(0xFFFF), 15 * 16 / 2);
}

TEST_F(GeometryTest, CullModesJudgeTheScreenWinding)
{
    const TransformedVertex cw[] = {Screen(2, 2), Screen(12, 2), Screen(2, 12)};
    const TransformedVertex ccw[] = {Screen(20, 20), Screen(20, 30), Screen(30, 20)};
    struct Case
    {
        CullMode mode;
        bool cwDrawn;
        bool ccwDrawn;
    };
    const Case cases[] = {{CullMode::None, true, true},
                          {CullMode::Clockwise, false, true},
                          {CullMode::CounterClockwise, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::fill(mPixels.begin(), mPixels.end(), 0);
        std::fill(mDepth.begin(), mDepth.end(), 0xFFFF);
        State().cullMode = c.mode;
        mPipeline.DrawTransformed(PrimitiveType::TriangleList, cw, 3, nullptr, 0);
        mPipeline.DrawTransformed(PrimitiveType::TriangleList, ccw, 3, nullptr, 0);
        EXPECT_EQ(Pixel(4, 4) == 0xFFFF, c.cwDrawn);
        EXPECT_EQ(Pixel(22, 22) == 0xFFFF, c.ccwDrawn);
    }
}

TEST_F(GeometryTest, StripsKeepTheWindingOfTheirFirstTriangle)
{
    State().cullMode = CullMode::CounterClockwise;
    // A clockwise strip of two triangles covering the square from (-1, -1) to (1, 1) at depth 2.
    const LitVertex strip[] = {Lit(-1, -1, 2), Lit(1, -1, 2), Lit(-1, 1, 2), Lit(1, 1, 2)};
    mPipeline.ResetCounts();
    EXPECT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleStrip, strip, 4, nullptr, 0));
    EXPECT_EQ(CountPixels(0xFFFF), 16 * 16);
    EXPECT_EQ(mPipeline.GetCounts().triangles, 2u);
    EXPECT_EQ(mPipeline.GetCounts().vertices, 4u);
}

TEST_F(GeometryTest, ListsFansAndIndicesCoverTheSameSquare)
{
    const LitVertex corners[] = {Lit(-1, 1, 2), Lit(1, 1, 2), Lit(1, -1, 2), Lit(-1, -1, 2)};
    const uint16_t listIndices[] = {0, 1, 3, 1, 2, 3};
    struct Case
    {
        const char* name;
        PrimitiveType type;
        const uint16_t* indices;
        int count;
    };
    const Case cases[] = {{"indexed list", PrimitiveType::TriangleList, listIndices, 6},
                          {"fan", PrimitiveType::TriangleFan, nullptr, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::fill(mPixels.begin(), mPixels.end(), 0);
        std::fill(mDepth.begin(), mDepth.end(), 0xFFFF);
        EXPECT_TRUE(mPipeline.DrawLit(c.type, corners, 4, c.indices, c.count));
        EXPECT_EQ(CountPixels(0xFFFF), 16 * 16);
    }
}

TEST_F(GeometryTest, BadCallsAreRefusedWithoutDrawing)
{
    const LitVertex corners[] = {Lit(-1, 1, 2), Lit(1, 1, 2), Lit(1, -1, 2)};
    const uint16_t outOfRange[] = {0, 1, 3};
    EXPECT_FALSE(mPipeline.DrawLit(PrimitiveType::TriangleList, corners, 3, outOfRange, 3));
    EXPECT_FALSE(mPipeline.DrawLit(PrimitiveType::TriangleList, nullptr, 3, nullptr, 0));
    EXPECT_FALSE(mPipeline.DrawLit(PrimitiveType::TriangleList, corners, 70000, nullptr, 0));
    EXPECT_FALSE(mPipeline.DrawLit(PrimitiveType::TriangleList, corners, -1, nullptr, 0));
    EXPECT_EQ(CountPixels(0), mWidth * mHeight);
    // NaN positions are dropped; the call itself is fine.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const LitVertex broken[] = {Lit(nan, 1, 2), Lit(1, 1, 2), Lit(1, -1, 2)};
    EXPECT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleList, broken, 3, nullptr, 0));
    const TransformedVertex far[] = {Screen(1e9f, 0), Screen(10, 0), Screen(0, 10)};
    EXPECT_TRUE(mPipeline.DrawTransformed(PrimitiveType::TriangleList, far, 3, nullptr, 0));
    EXPECT_EQ(CountPixels(0), mWidth * mHeight);
}

TEST_F(GeometryTest, TriangleCrossingTheNearPlaneIsClipped)
{
    // A floor at y = 1 (below the eye, as the projection turns y over) from depth 3 to behind the eye: only
    // the part in front of the near plane (depth 1) shows, from screen row 16 + 16/3 down to the bottom.
    const LitVertex floor[] = {Lit(-2, 1, 3), Lit(2, 1, 3), Lit(0, 1, -4)};
    EXPECT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleList, floor, 3, nullptr, 0));
    EXPECT_EQ(Pixel(16, 20), 0);
    EXPECT_EQ(Pixel(16, 21), 0xFFFF);
    EXPECT_EQ(Pixel(16, 31), 0xFFFF);
    EXPECT_EQ(Pixel(0, 31), 0xFFFF);  // near the eye the floor is wider than the view
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < mWidth; ++x) ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
    // Entirely behind the eye: nothing.
    std::fill(mPixels.begin(), mPixels.end(), 0);
    const LitVertex behind[] = {Lit(-2, -1, -3), Lit(2, -1, -3), Lit(0, 1, -4)};
    mPipeline.DrawLit(PrimitiveType::TriangleList, behind, 3, nullptr, 0);
    EXPECT_EQ(CountPixels(0), mWidth * mHeight);
}

TEST_F(GeometryTest, TrianglesFarOutsideTheViewportAreClippedToTheGuardBand)
{
    const LitVertex huge[] = {Lit(-1e6f, -1e6f, 2), Lit(1e6f, -1e6f, 2), Lit(0, 1e6f, 2)};
    mPipeline.DrawLit(PrimitiveType::TriangleList, huge, 3, nullptr, 0);
    EXPECT_EQ(CountPixels(0xFFFF), mWidth * mHeight);
}

TEST_F(GeometryTest, LinearFogOnEyeDepth)
{
    State().fogEnable = true;
    State().fogColor = 0xFF0000FF;
    State().zEnable = false;
    mPipeline.SetFogRange(10, 20);
    struct Case
    {
        float depth;
        uint16_t expected;
    };
    const Case cases[] = {{5, 0xF800}, {10, 0xF800}, {20, 0x001F}, {40, 0x001F}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        const float s = c.depth;  // a square covering the screen at this depth
        const LitVertex quad[] = {Lit(-s, s, s, 0xFFFF0000), Lit(s, s, s, 0xFFFF0000),
                                  Lit(-s, -s, s, 0xFFFF0000), Lit(s, -s, s, 0xFFFF0000)};
        mPipeline.DrawLit(PrimitiveType::TriangleStrip, quad, 4, nullptr, 0);
        EXPECT_EQ(Pixel(16, 16), c.expected);
    }
    // Half way: half of each.
    const LitVertex mid[] = {Lit(-15, 15, 15, 0xFFFF0000), Lit(15, 15, 15, 0xFFFF0000),
                             Lit(-15, -15, 15, 0xFFFF0000)};
    mPipeline.DrawLit(PrimitiveType::TriangleList, mid, 3, nullptr, 0);
    EXPECT_NEAR(Pixel(4, 20) >> 11, 16, 1);
    EXPECT_NEAR(Pixel(4, 20) & 31, 15, 1);
}

TEST_F(GeometryTest, TransformedVerticesTakeFogFromSpecularAlphaAndClipToTheViewport)
{
    State().fogEnable = true;
    State().fogColor = 0xFF0000FF;
    State().zEnable = false;
    Viewport viewport;
    viewport.x = 4;
    viewport.y = 4;
    viewport.width = 8;
    viewport.height = 8;
    mPipeline.SetViewport(viewport);
    const TransformedVertex clear[] = {Screen(0, 0, 0xFFFF0000, 0xFF000000),
                                       Screen(32, 0, 0xFFFF0000, 0xFF000000),
                                       Screen(0, 32, 0xFFFF0000, 0xFF000000)};
    mPipeline.DrawTransformed(PrimitiveType::TriangleList, clear, 3, nullptr, 0);
    EXPECT_EQ(Pixel(5, 5), 0xF800);
    EXPECT_EQ(Pixel(3, 3), 0);
    EXPECT_EQ(Pixel(12, 5), 0);
    EXPECT_EQ(CountPixels(0xF800), 8 * 8);
    const TransformedVertex fogged[] = {Screen(0, 0, 0xFFFF0000, 0), Screen(32, 0, 0xFFFF0000, 0),
                                        Screen(0, 32, 0xFFFF0000, 0)};
    mPipeline.DrawTransformed(PrimitiveType::TriangleList, fogged, 3, nullptr, 0);
    EXPECT_EQ(Pixel(5, 5), 0x001F);
}

// The pipeline snaps each vertex and works out its depth and colour values once for all the triangles that
// share it: its triangles must draw exactly what their screen vertices draw handed to the rasterizer one
// triangle at a time, on every path (small blocks, textured blocks, rows), shaded flat or smooth.
TEST_F(GeometryTest, SharedVerticesDrawAsTheirTrianglesHandedStraightToTheRasterizer)
{
    struct Case
    {
        bool textured;
        ShadeMode shade;
        bool fog;
        SimdLevel simd;
    };
    const Case cases[] = {
        {false, ShadeMode::Gouraud, false, SimdLevel::Avx2},
        {false, ShadeMode::Flat, false, SimdLevel::Avx2},
        {false, ShadeMode::Gouraud, false, SimdLevel::Sse2},
        {false, ShadeMode::Gouraud, true, SimdLevel::Avx2},
        {true, ShadeMode::Gouraud, false, SimdLevel::Avx2},
        {true, ShadeMode::Flat, false, SimdLevel::Avx2},
        {true, ShadeMode::Gouraud, false, SimdLevel::Sse2},
        {true, ShadeMode::Gouraud, true, SimdLevel::None},
    };
    SampledTexture texture;
    ASSERT_TRUE(MakeNoiseTexture(texture));
    uint32_t seed = 777;
    auto random = [&seed](float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (const Case& c : cases)
    {
        // A fan of small triangles round shared centres, a few large ones, some past the target's edges.
        std::vector<TransformedVertex> vertices;
        std::vector<uint16_t> indices;
        for (int fan = 0; fan < 24; ++fan)
        {
            const float size = fan % 6 == 0 ? 30.0f : 5.0f;
            const float cx = random(-4, 52), cy = random(-4, 44);
            const uint16_t centre = static_cast<uint16_t>(vertices.size());
            for (int k = 0; k < 7; ++k)
            {
                const float angle = k == 0 ? 0 : 0.9f * static_cast<float>(k);
                const float r = k == 0 ? 0 : random(0.5f, 1) * size;
                TransformedVertex v = Screen(cx + r * std::cos(angle), cy + r * std::sin(angle),
                                             0xFF000000u | static_cast<uint32_t>(random(0, 16777215)),
                                             static_cast<uint32_t>(random(0, 255)) << 24);
                v.sz = random(0, 1);
                v.rhw = random(0.2f, 1);
                v.u = random(-2, 2);
                v.v = random(-2, 2);
                vertices.push_back(v);
            }
            for (int k = 1; k < 6; ++k)
                indices.insert(indices.end(), {centre, static_cast<uint16_t>(centre + k),
                                               static_cast<uint16_t>(centre + k + 1)});
        }
        Resize(48, 40);
        mRasterizer.SetSimdLevel(c.simd);
        mRasterizer.SetTexture(c.textured ? &texture : nullptr);
        State().shadeMode = c.shade;
        State().fogEnable = c.fog;
        State().fogColor = 0xFF3080C0;
        ASSERT_TRUE(mPipeline.DrawTransformed(PrimitiveType::TriangleList, vertices.data(),
                                              static_cast<int>(vertices.size()), indices.data(),
                                              static_cast<int>(indices.size())));
        const std::vector<uint16_t> pixels = mPixels, depth = mDepth;
        Resize(48, 40);
        for (size_t i = 0; i + 3 <= indices.size(); i += 3)
        {
            RasterVertex corners[3];
            for (int k = 0; k < 3; ++k)
            {
                const TransformedVertex& in = vertices[indices[i + k]];
                RasterVertex& out = corners[k];
                out.x = in.sx, out.y = in.sy, out.z = in.sz, out.rhw = in.rhw;
                out.diffuse = in.diffuse, out.specular = in.specular, out.u = in.u, out.v = in.v;
                out.fog = static_cast<float>(in.specular >> 24) / 255.0f;
            }
            mRasterizer.DrawTriangle(corners[0], corners[1], corners[2]);
        }
        const int index = static_cast<int>(&c - cases);
        EXPECT_EQ(pixels, mPixels) << index;
        EXPECT_EQ(depth, mDepth) << index;
        EXPECT_GT(48 * 40 - CountPixels(0), 48 * 40 / 2) << index;
    }
}

// A vertex at the eye with w = 0 passes every clip test and projects to NaN: its triangles draw nothing.
TEST_F(GeometryTest, VertexProjectedToNanDrawsNothing)
{
    Matrix4 projection;
    projection.m[2][3] = 1;
    projection.m[3][3] = 0;
    mPipeline.SetProjection(projection);
    const LitVertex vertices[] = {Lit(0, 0, 0), Lit(0.5f, 0, 2), Lit(0, -0.5f, 2), Lit(0.5f, -0.5f, 2)};
    EXPECT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleStrip, vertices, 4, nullptr, 0));
    EXPECT_TRUE(mPipeline.LastVertex(0).projected);
    EXPECT_TRUE(std::isnan(mPipeline.LastVertex(0).screen.x));
    const std::vector<uint16_t> pixels = mPixels;
    Resize(mWidth, mHeight);
    // The strip's second triangle, of finite vertices, alone.
    EXPECT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleList, vertices + 1, 3, nullptr, 0));
    EXPECT_EQ(pixels, mPixels);
    EXPECT_GT(CountPixels(0xFFFF), 0);
}

TEST_F(GeometryTest, WireframeAndPointFill)
{
    State().fillMode = FillMode::Wireframe;
    const TransformedVertex square[] = {Screen(4, 4), Screen(20, 4), Screen(20, 20), Screen(4, 20)};
    mPipeline.DrawTransformed(PrimitiveType::TriangleFan, square, 4, nullptr, 0);
    EXPECT_EQ(Pixel(10, 4), 0xFFFF);   // top edge
    EXPECT_EQ(Pixel(20, 10), 0xFFFF);  // right edge
    EXPECT_EQ(Pixel(14, 13), 0);       // inside, off the diagonal
    EXPECT_EQ(Pixel(12, 12), 0xFFFF);  // the shared diagonal
    std::fill(mPixels.begin(), mPixels.end(), 0);
    State().fillMode = FillMode::Point;
    mPipeline.DrawTransformed(PrimitiveType::TriangleFan, square, 4, nullptr, 0);
    EXPECT_EQ(Pixel(4, 4), 0xFFFF);
    EXPECT_EQ(Pixel(20, 20), 0xFFFF);
    EXPECT_EQ(Pixel(10, 4), 0);
    EXPECT_EQ(CountPixels(0xFFFF), 4);
}

TEST_F(GeometryTest, LinesLeaveOutTheirLastPixel)
{
    State().zEnable = false;
    const TransformedVertex strip[] = {Screen(2.5f, 2.5f), Screen(10.5f, 2.5f), Screen(10.5f, 8.5f)};
    mPipeline.DrawTransformed(PrimitiveType::LineStrip, strip, 3, nullptr, 0);
    for (int x = 2; x < 10; ++x) EXPECT_EQ(Pixel(x, 2), 0xFFFF) << x;
    for (int y = 2; y < 8; ++y) EXPECT_EQ(Pixel(10, y), 0xFFFF) << y;
    EXPECT_EQ(Pixel(10, 8), 0);
    EXPECT_EQ(CountPixels(0xFFFF), 8 + 6);
    std::fill(mPixels.begin(), mPixels.end(), 0);
    const TransformedVertex list[] = {Screen(20.5f, 20.5f), Screen(16.5f, 24.5f), Screen(0, 0), Screen(0, 0)};
    mPipeline.DrawTransformed(PrimitiveType::LineList, list, 4, nullptr, 0);
    EXPECT_EQ(Pixel(20, 20), 0xFFFF);
    EXPECT_EQ(Pixel(17, 23), 0xFFFF);
    EXPECT_EQ(Pixel(16, 24), 0);
    EXPECT_EQ(CountPixels(0xFFFF), 4);
}

TEST_F(GeometryTest, TexturesArePerspectiveCorrect)
{
    // A floor quad from depth 6 (v = 0) to depth 2 (v = 1) with a red upper and a green lower texel. On
    // screen it runs from row 18.67 to row 24; v = 0.5 lies where 1/z is a quarter of the way along, at
    // row 20, while an affine mapping would put it at row 21.33.
    std::vector<uint16_t> texels = {0xF800, 0x07E0};
    SampledTexture texture;
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 2, 1, 2};
    ASSERT_TRUE(texture.Update(view));
    mRasterizer.SetTexture(&texture);
    State().textureBlend = TextureBlend::Decal;
    const LitVertex quad[] = {Lit(-4, 1, 6, 0xFFFFFFFF, 0, 0), Lit(4, 1, 6, 0xFFFFFFFF, 1, 0),
                              Lit(-4, 1, 2, 0xFFFFFFFF, 0, 1), Lit(4, 1, 2, 0xFFFFFFFF, 1, 1)};
    mPipeline.DrawLit(PrimitiveType::TriangleStrip, quad, 4, nullptr, 0);
    EXPECT_EQ(Pixel(16, 19), 0xF800);
    EXPECT_EQ(Pixel(16, 20), 0x07E0);
    EXPECT_EQ(Pixel(16, 23), 0x07E0);
    EXPECT_EQ(Pixel(16, 18), 0);
}

TEST_F(GeometryTest, ColoursAreInterpolatedLinearlyOnTheScreen)
{
    // The floor quad above, black at depth 6 and red at depth 2. Its far edge snaps to row 18.6875, so the
    // 255 steps of red spread over 5.3125 rows: 48 a row, red 39, 87, 135, 183, 231 at the centres of rows
    // 19 to 23. Colour taken perspective-correct would be 156 at row 20 (red field 19, not 10). Untextured,
    // and modulating a white texture, on the fast paths and on the general pipeline.
    std::vector<uint16_t> white = {0xFFFF};
    SampledTexture texture;
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    view.levels[0] = {white.data(), 2, 1, 1};
    ASSERT_TRUE(texture.Update(view));
    const LitVertex quad[] = {Lit(-4, 1, 6, 0xFF000000, 0, 0), Lit(4, 1, 6, 0xFF000000, 1, 0),
                              Lit(-4, 1, 2, 0xFFFF0000, 0, 1), Lit(4, 1, 2, 0xFFFF0000, 1, 1)};
    const uint16_t redField[] = {39 >> 3, 87 >> 3, 135 >> 3, 183 >> 3, 231 >> 3};
    for (const bool textured : {false, true})
        for (const bool reference : {false, true})
        {
            std::fill(mPixels.begin(), mPixels.end(), 0);
            std::fill(mDepth.begin(), mDepth.end(), 0xFFFF);
            mRasterizer.SetTexture(textured ? &texture : nullptr);
            mRasterizer.SetReferenceOnly(reference);
            mPipeline.DrawLit(PrimitiveType::TriangleStrip, quad, 4, nullptr, 0);
            for (int row = 19; row <= 23; ++row)
                for (const int x : {10, 16, 21})
                    EXPECT_EQ(Pixel(x, row), redField[row - 19] << 11)
                        << "row " << row << " column " << x << (textured ? " textured" : "")
                        << (reference ? " general" : " fast");
        }
}
}  // namespace
}  // namespace rastertest

namespace rastertest
{
namespace
{
TEST_F(GeometryTest, PickRaysThroughPixelCentresHitTheTriangleDrawnThere)
{
    // The renderer's pick ray for pixel (px, py): direction (nx t, ny t / aspect, 1) in camera space with
    // nx = 2 (px + 0.5) / width - 1 and ny = 2 (py + 0.5) / height - 1, for its projection with w = t z.
    Resize(40, 30);
    const float fov = 1.0f, t = std::tan(fov / 2), aspect = 40.0f / 30.0f, nearZ = 1, farZ = 50;
    Matrix4 projection;
    projection.m[0][0] = 1;
    projection.m[1][1] = -aspect;
    projection.m[2][2] = t * farZ / (farZ - nearZ);
    projection.m[2][3] = t;
    projection.m[3][2] = -t * nearZ * farZ / (farZ - nearZ);
    projection.m[3][3] = 0;
    mPipeline.SetProjection(projection);
    // Two triangles of a quad at depth 5 split along a slanted diagonal.
    const float z = 5;
    const LitVertex a[] = {Lit(-3, -2, z, 0xFFFF0000), Lit(2.7f, -2, z, 0xFFFF0000),
                           Lit(-3, 2, z, 0xFFFF0000)};
    const LitVertex b[] = {Lit(2.7f, -2, z, 0xFF00FF00), Lit(2.7f, 2, z, 0xFF00FF00),
                           Lit(-3, 2, z, 0xFF00FF00)};
    mPipeline.DrawLit(PrimitiveType::TriangleList, a, 3, nullptr, 0);
    mPipeline.DrawLit(PrimitiveType::TriangleList, b, 3, nullptr, 0);
    int checked = 0;
    for (int py = 0; py < 30; ++py)
        for (int px = 0; px < 40; ++px)
        {
            const float nx = 2 * (px + 0.5f) / 40 - 1;
            const float ny = 2 * (py + 0.5f) / 30 - 1;
            const float x = nx * t * z;
            const float y = ny * t / aspect * z;
            if (x < -3 || x > 2.7f || y < -2 || y > 2)
            {
                EXPECT_EQ(Pixel(px, py), 0) << px << "," << py;
                continue;
            }
            // The diagonal from (2.7, -2) to (-3, 2): which side is the point on?
            const float side = (x - 2.7f) * (2 + 2) - (y + 2) * (-3 - 2.7f);
            if (std::fabs(side) < 0.05f || std::fabs(x + 3) < 0.02f || std::fabs(x - 2.7f) < 0.02f ||
                std::fabs(std::fabs(y) - 2) < 0.02f)
                continue;
            EXPECT_EQ(Pixel(px, py), side < 0 ? 0xF800 : 0x07E0) << px << "," << py;
            ++checked;
        }
    EXPECT_GT(checked, 200);
}
}  // namespace
}  // namespace rastertest

namespace rastertest
{
namespace
{
// The pipeline takes vertices four at a time where it can (in SSE2 or in AVX2 forms, by the instruction set)
// and one at a time for the rest: each vertex of a batch must come out bit for bit as it does drawn alone,
// and the batch's pixels as its triangles' a call each, untextured and textured (whose vertices are snapped
// from the transform's lanes).
TEST_F(GeometryTest, BatchesEqualTheirVerticesTakenOneAtATime)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int vertexCount;
        bool fog;
        bool textured;
        SimdLevel simd;
    };
    const Case cases[] = {
        {3, false, false, SimdLevel::Avx2},  {12, false, false, SimdLevel::Avx2},
        {21, true, false, SimdLevel::Avx2},  {30, false, false, SimdLevel::Avx2},
        {301, true, false, SimdLevel::Avx2}, {301, true, false, SimdLevel::Sse2},
        {301, false, true, SimdLevel::Avx2}, {301, true, true, SimdLevel::Avx2},
        {301, false, true, SimdLevel::Sse2}, {30, true, true, SimdLevel::Sse2},
    };
    SampledTexture texture;
    ASSERT_TRUE(MakeNoiseTexture(texture));
    uint32_t seed = 12345;
    auto random = [&seed](float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto bits = [](const auto& value)
    {
        std::vector<uint8_t> out(sizeof(value));
        std::memcpy(out.data(), &value, sizeof(value));
        return out;
    };
    Matrix4 world;
    world.m[0][1] = 0.3f, world.m[1][0] = -0.3f, world.m[2][0] = 0.2f, world.m[0][2] = 0.1f;
    world.m[1][2] = -0.15f, world.m[3][0] = 0.1f, world.m[3][1] = -0.05f, world.m[3][2] = 0.7f;
    mPipeline.SetWorld(world);
    mPipeline.SetFogRange(2, 5);
    for (const Case& c : cases)
    {
        std::vector<LitVertex> vertices;
        for (int i = 0; i < c.vertexCount; ++i)
        {
            // Mostly in view; in every other run of 24, some beyond the guard band, behind the eye, or not
            // finite (runs wholly in view are taken eight at a time where the lanes allow).
            LitVertex v = Lit(random(-3, 3), random(-3, 3), random(1.5f, 6),
                              0xFF000000u | static_cast<uint32_t>(random(0, 16777215)), random(-2, 2),
                              random(-2, 2));
            switch ((i / 24) % 2 == 1 ? i % 11 : 0)
            {
            case 4: v.x = random(-1e6f, 1e6f); break;
            case 7: v.z = random(-4, 0.5f); break;
            case 9: v.y = i % 2 ? nan : -inf; break;
            case 10: v.x = i % 3 ? inf : nan; break;
            default: break;
            }
            vertices.push_back(v);
        }
        State().fogEnable = c.fog;
        mRasterizer.SetSimdLevel(c.simd);
        mRasterizer.SetTexture(c.textured ? &texture : nullptr);
        Resize(mWidth, mHeight);
        EXPECT_TRUE(
            mPipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(), c.vertexCount, nullptr, 0));
        const std::vector<uint16_t> pixels = mPixels, depth = mDepth;
        // Again with every vertex kept, each run in slots of its own: the same pixels.
        Resize(mWidth, mHeight);
        mPipeline.KeepEveryVertex(true);
        EXPECT_TRUE(
            mPipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(), c.vertexCount, nullptr, 0));
        mPipeline.KeepEveryVertex(false);
        EXPECT_EQ(pixels, mPixels) << static_cast<int>(&c - cases);
        EXPECT_EQ(depth, mDepth) << static_cast<int>(&c - cases);
        std::vector<GeometryPipeline::VertexResult> batch;
        for (int i = 0; i < c.vertexCount; ++i)
            batch.push_back(mPipeline.LastVertex(i));
        Resize(mWidth, mHeight);
        for (int i = 0; i + 3 <= c.vertexCount; i += 3)
            mPipeline.DrawLit(PrimitiveType::TriangleList, vertices.data() + i, 3, nullptr, 0);
        const int index = static_cast<int>(&c - cases);
        EXPECT_EQ(pixels, mPixels) << index;
        EXPECT_EQ(depth, mDepth) << index;
        EXPECT_NE(CountPixels(0), mWidth * mHeight) << index;
        int projected = 0;
        for (int i = 0; i < c.vertexCount; ++i)
        {
            mPipeline.DrawLit(PrimitiveType::PointList, &vertices[i], 1, nullptr, 0);
            const GeometryPipeline::VertexResult alone = mPipeline.LastVertex(0);
            const float clipBatch[] = {batch[i].x, batch[i].y, batch[i].z, batch[i].w};
            const float clipAlone[] = {alone.x, alone.y, alone.z, alone.w};
            ASSERT_EQ(bits(clipBatch), bits(clipAlone)) << index << " " << i;
            ASSERT_EQ(batch[i].outcode, alone.outcode) << index << " " << i;
            ASSERT_EQ(batch[i].projected, alone.projected) << index << " " << i;
            ASSERT_EQ(bits(batch[i].screen), bits(alone.screen)) << index << " " << i;
            projected += alone.projected ? 1 : 0;
        }
        EXPECT_GT(projected, c.vertexCount / 2) << index;
    }
}
}  // namespace
}  // namespace rastertest
