// Which pixels a triangle covers: the top-left rule, shared edges, scissoring and bad coordinates.
#include "RasterFixture.h"

#include <cmath>
#include <limits>

namespace rastertest
{
namespace
{
class CoverageTest : public RasterFixture
{
protected:
    CoverageTest()
    {
        State().zEnable = false;
        State().cullMode = CullMode::None;
    }

    // Additive blending of one 565 step, so a pixel's value counts how often it was drawn.
    void CountHits()
    {
        State().alphaBlendEnable = true;
        State().srcBlend = BlendFactor::One;
        State().destBlend = BlendFactor::One;
    }
    static constexpr uint32_t kOneStep = 0xFF080408;  // adds 1 to each 565 channel
};

TEST_F(CoverageTest, SquareOfTwoTrianglesCoversExactlyItsPixels)
{
    CountHits();
    FillRect(2, 3, 6, 8, 0.5f, kOneStep);
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(Pixel(x, y), inside ? 0x0821 : 0) << x << "," << y;
        }
}

TEST_F(CoverageTest, PixelCentresOnEdgesGoToTheTopLeftOwner)
{
    // Edges through pixel centres: a centre on a left or top edge is drawn, on a right or bottom edge not.
    CountHits();
    mRasterizer.DrawTriangle(At(2.5f, 2.5f, 0.5f, kOneStep), At(6.5f, 2.5f, 0.5f, kOneStep),
                             At(2.5f, 6.5f, 0.5f, kOneStep));
    EXPECT_EQ(Pixel(2, 2), 0x0821);  // top-left corner: on the top and left edges
    EXPECT_EQ(Pixel(5, 2), 0x0821);  // on the top edge
    EXPECT_EQ(Pixel(6, 2), 0);       // the right corner
    EXPECT_EQ(Pixel(2, 5), 0x0821);  // on the left edge
    EXPECT_EQ(Pixel(2, 6), 0);       // the bottom corner
    EXPECT_EQ(Pixel(4, 4), 0);       // on the diagonal, which is a right edge
    EXPECT_EQ(Pixel(3, 4), 0x0821);
}

TEST_F(CoverageTest, JitteredMeshCoversEveryPixelExactlyOnce)
{
    // A grid of triangles with sub-pixel interior vertices, some exactly on pixel centres, drawn in both
    // diagonal directions and in mixed vertex orders.
    CountHits();
    constexpr int kCells = 6;
    const float left = 1.0f, top = 2.0f, right = 29.0f, bottom = 30.0f;
    float gx[kCells + 1][kCells + 1];
    float gy[kCells + 1][kCells + 1];
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
        {
            gx[j][i] = left + (right - left) * i / kCells;
            gy[j][i] = top + (bottom - top) * j / kCells;
            if (i > 0 && i < kCells && j > 0 && j < kCells)
            {
                const int k = i * 7 + j * 13;
                gx[j][i] += (k % 5 == 0) ? 0.5f - std::fmod(gx[j][i], 1.0f)
                                         : static_cast<float>(k % 11) * 0.137f - 0.6f;
                gy[j][i] += (k % 3 == 0) ? 0.5f - std::fmod(gy[j][i], 1.0f)
                                         : static_cast<float>(k % 7) * 0.173f - 0.5f;
            }
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
        {
            const RasterVertex a = At(gx[j][i], gy[j][i], 0.5f, kOneStep);
            const RasterVertex b = At(gx[j][i + 1], gy[j][i + 1], 0.5f, kOneStep);
            const RasterVertex c = At(gx[j + 1][i], gy[j + 1][i], 0.5f, kOneStep);
            const RasterVertex d = At(gx[j + 1][i + 1], gy[j + 1][i + 1], 0.5f, kOneStep);
            if ((i + j) % 2 == 0)
            {
                mRasterizer.DrawTriangle(a, b, d);
                mRasterizer.DrawTriangle(d, c, a);
            }
            else
            {
                mRasterizer.DrawTriangle(b, d, c);
                mRasterizer.DrawTriangle(a, c, b);
            }
        }
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
        {
            const bool inside = x >= 1 && x < 29 && y >= 2 && y < 30;
            EXPECT_EQ(Pixel(x, y), inside ? 0x0821 : 0) << x << "," << y;
        }
}

TEST_F(CoverageTest, FanAroundAPixelCentreDrawsItOnce)
{
    CountHits();
    const float cx = 10.5f, cy = 10.5f;
    const float ring[8][2] = {{4, 4},   {10.5f, 3},  {17, 4}, {18, 10.5f},
                              {17, 17}, {10.5f, 18}, {4, 17}, {3, 10.5f}};
    for (int i = 0; i < 8; ++i)
    {
        const int n = (i + 1) % 8;
        mRasterizer.DrawTriangle(At(cx, cy, 0.5f, kOneStep), At(ring[i][0], ring[i][1], 0.5f, kOneStep),
                                 At(ring[n][0], ring[n][1], 0.5f, kOneStep));
    }
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) EXPECT_LE(Pixel(x, y), 0x0821) << x << "," << y;
    EXPECT_EQ(Pixel(10, 10), 0x0821);
    EXPECT_EQ(Pixel(4, 10), 0x0821);
    EXPECT_EQ(Pixel(16, 16), 0x0821);
}

TEST_F(CoverageTest, ScissorLimitsDrawing)
{
    mRasterizer.SetScissor(4, 5, 10, 12);
    FillRect(-100, -100, 100, 100, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(CountPixels(0xFFFF), 6 * 7);
    EXPECT_EQ(Pixel(4, 5), 0xFFFF);
    EXPECT_EQ(Pixel(9, 11), 0xFFFF);
    EXPECT_EQ(Pixel(10, 11), 0);
}

TEST_F(CoverageTest, HugeAndNonFiniteCoordinatesDrawNothingAndDoNotCrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each coordinate of each vertex in turn; the limit itself is allowed, the next float past it is not.
    const float tooFar = std::nextafter(Rasterizer::kMaxCoordinate, inf);
    for (const float bad : {nan, inf, -inf, 1e30f, -tooFar, tooFar})
        for (int coordinate = 0; coordinate < 6; ++coordinate)
        {
            RasterVertex v[3] = {At(0, 0), At(30, 0), At(0, 30)};
            (coordinate % 2 ? v[coordinate / 2].y : v[coordinate / 2].x) = bad;
            mRasterizer.DrawTriangle(v[0], v[1], v[2]);
            ASSERT_EQ(CountPixels(0), mWidth * mHeight) << bad << " " << coordinate;
        }
    mRasterizer.DrawLine(At(nan, 0), At(10, 10));
    EXPECT_EQ(CountPixels(0), mWidth * mHeight);
    // Large but allowed coordinates still draw the visible part.
    mRasterizer.DrawTriangle(At(-400000, -400000), At(900000, -400000), At(-400000, 900000));
    EXPECT_EQ(CountPixels(0xFFFF), mWidth * mHeight);
    std::fill(mPixels.begin(), mPixels.end(), 0);
    std::fill(mDepth.begin(), mDepth.end(), 0xFFFF);
    const float limit = Rasterizer::kMaxCoordinate;
    mRasterizer.DrawTriangle(At(-limit, -limit), At(limit, -limit), At(0, limit));
    EXPECT_EQ(CountPixels(0xFFFF), mWidth * mHeight);
}

TEST_F(CoverageTest, DegenerateTrianglesDrawNothing)
{
    mRasterizer.DrawTriangle(At(1, 1), At(20, 20), At(10, 10));
    mRasterizer.DrawTriangle(At(5, 5), At(5, 5), At(5, 5));
    mRasterizer.DrawTriangle(At(2, 2.5f), At(20, 2.5f), At(30, 2.5f));
    EXPECT_EQ(CountPixels(0), mWidth * mHeight);
}
}  // namespace
}  // namespace rastertest

namespace rastertest
{
namespace
{
TEST_F(CoverageTest, RandomHostileTrianglesStayInsideTheScissor)
{
    // Random positions from tiny to far beyond the coordinate limit, with odd depths, w and texture
    // coordinates, through every path: nothing may be written outside the scissor.
    std::vector<uint16_t> texels(16, 0xFFFF);
    SampledTexture texture;
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 8, 4, 4};
    ASSERT_TRUE(texture.Update(view));
    mRasterizer.SetScissor(3, 4, 27, 25);
    uint32_t seed = 99;
    auto next = [&seed]
    {
        seed = seed * 214013 + 2531011;
        return (seed >> 16) & 0x7FFF;
    };
    const float scales[] = {1.0f, 40.0f, 3000.0f, 2e6f};
    for (int i = 0; i < 3000; ++i)
    {
        const float scale = scales[next() % 4];
        RasterVertex v[3];
        for (RasterVertex& vertex : v)
        {
            vertex.x = (static_cast<float>(next()) / 16384.0f - 0.5f) * scale + 16;
            vertex.y = (static_cast<float>(next()) / 16384.0f - 0.5f) * scale + 16;
            vertex.z = static_cast<float>(next()) / 16000.0f - 0.5f;
            vertex.rhw = static_cast<float>(next()) / 1000.0f;
            vertex.u = (static_cast<float>(next()) - 16384.0f) * 0.37f;
            vertex.v = (static_cast<float>(next()) - 16384.0f) * 1e3f;
            vertex.diffuse = next() << 17 | next();
            vertex.fog = static_cast<float>(next()) / 10000.0f;
        }
        State().zEnable = (i & 1) != 0;
        State().alphaBlendEnable = (i & 2) != 0;
        State().fogEnable = (i & 4) != 0;
        State().textureFilter = (i & 8) != 0 ? TextureFilter::Linear : TextureFilter::Nearest;
        mRasterizer.SetTexture((i & 16) != 0 ? &texture : nullptr);
        mRasterizer.DrawTriangle(v[0], v[1], v[2]);
        if (i % 7 == 0) mRasterizer.DrawLine(v[0], v[1]);
    }
    int inside = 0;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
        {
            const bool in = x >= 3 && x < 27 && y >= 4 && y < 25;
            if (!in)
            {
                ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
            }
            inside += Pixel(x, y) != 0 ? 1 : 0;
        }
    EXPECT_GT(inside, 0);
}
}  // namespace
}  // namespace rastertest
