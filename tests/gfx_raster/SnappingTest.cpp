// Positions snap to the 1/16-pixel grid with halves going away from zero on both sides of it: a vertex off
// the left edge half a step from the grid moves the edge it starts by a step, and with it a pixel centre the
// edge passes through.
#include "RasterFixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
using namespace rastertest;

class SnappingTest : public RasterFixture
{
};

// The edge from (ax, 0) to (17/16, 17) runs through the centre (0.5, 8.5) of pixel (0, 8) exactly when ax
// snaps to -1/16; it is the triangle's left edge, which owns the centres on it.
TEST_F(SnappingTest, HalfStepsLeftOfZeroRoundAwayFromIt)
{
    const struct
    {
        float ax;
        bool drawn;
    } cases[] = {
        {-1.0f / 32, true},   // half a step: away from zero, to -1/16
        {-3.0f / 64, true},   // nearer -1/16
        {-1.0f / 64, false},  // nearer 0: the edge passes right of the centre
        {-3.0f / 32, true},   // half a step below -1/16: away from zero, to -2/16, left of the centre
        {-1.0f / 16, true},
    };
    for (const auto& c : cases)
        for (const bool reference : {true, false})
            for (const SimdLevel simd : {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2})
                for (const int threads : {1, 3})
                {
                    mRasterizer.SetReferenceOnly(reference);
                    mRasterizer.SetSimdLevel(simd);
                    mRasterizer.SetThreadCount(threads);
                    mRasterizer.Clear(0, 0, mWidth, mHeight, true, 0xFF000000, true, 1.0f);
                    State().cullMode = CullMode::None;
                    mRasterizer.DrawTriangle(At(c.ax, 0), At(17.0f / 16, 17), At(10, 0));
                    mRasterizer.Flush();
                    EXPECT_EQ(Pixel(0, 8) == Rgb(255, 255, 255), c.drawn)
                        << "x " << c.ax << ", reference " << reference << ", SIMD " << static_cast<int>(simd)
                        << ", threads " << threads;
                    // A pixel well inside, whatever the snap.
                    EXPECT_EQ(Pixel(1, 8), Rgb(255, 255, 255));
                }
}

// Vertices prepared four at a time get exactly what one at a time gives: snapped positions (halves on both
// sides of zero, the drawable range's ends and past them, not finite), depths clamped (-0, NaN, past either
// plane), a NaN fog, colour bytes in their places; asked for positions alone, the values are left as they
// were.
TEST(PrepareTest, FourAtATimeMatchOneAtATime)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float max = Rasterizer::kMaxCoordinate;
    const struct
    {
        float x, y, z, fog;
        uint32_t diffuse;
    } cases[] = {
        {1.0f / 32, -1.0f / 32, 0.5f, 1, 0xFF102030},
        {-3.0f / 32, 3.0f / 32, -0.0f, 0, 0x00FFFFFF},
        {max, -max, 1.0f, 1, 0x80FF0001},
        {std::nextafter(max, inf), 5, 0.25f, 1, 0xFFFFFFFF},
        {5, -std::nextafter(max, inf), 0.75f, 1, 0},
        {nan, 3, 0.5f, 1, 0x12345678},
        {3, -inf, 0.5f, 1, 0x9ABCDEF0},
        {639.96875f, 479.03125f, nan, 1, 0xFEDCBA98},
        {-12.5f, 7.25f, -3.0f, nan, 0x00800080},
        {0.0f, -0.0f, 42.0f, 0.5f, 0x7F7F7F7F},
        {100.1f, 200.2f, 1e-30f, inf, 0xA5A5A5A5},
        {-0.03125f, -1000.46875f, 0.999999f, -1, 0x01020304},
    };
    constexpr int kCount = sizeof(cases) / sizeof(cases[0]);
    static_assert(kCount % 4 == 0);
    for (int first = 0; first < kCount; first += 4)
    {
        RasterVertex v[4];
        Rasterizer::PreparedVertex one[4], four[4];
        const RasterVertex* in[4];
        Rasterizer::PreparedVertex* out[4];
        for (int k = 0; k < 4; ++k)
        {
            const auto& c = cases[first + k];
            v[k].x = c.x, v[k].y = c.y, v[k].z = c.z, v[k].fog = c.fog, v[k].diffuse = c.diffuse;
            Rasterizer::Prepare(v[k], one[k]);
            in[k] = &v[k];
            out[k] = &four[k];
        }
        // Without values, those already there stay.
        for (const bool values : {true, false})
        {
            for (Rasterizer::PreparedVertex& p : four)
                std::fill(std::begin(p.values), std::end(p.values), -7.0);
            Rasterizer::Prepare4(in, out, values);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(four[k].x, one[k].x) << first + k;
                EXPECT_EQ(four[k].y, one[k].y) << first + k;
                EXPECT_EQ(four[k].refused, one[k].refused) << first + k;
                if (values)
                    EXPECT_EQ(std::memcmp(four[k].values, one[k].values, sizeof(one[k].values)), 0)
                        << first + k;
                else
                    for (const double value : four[k].values)
                        EXPECT_EQ(value, -7.0) << first + k;
            }
        }
    }
}
}  // namespace
