// Positions snap to the 1/16-pixel grid with halves going away from zero on both sides of it: a vertex off
// the left edge half a step from the grid moves the edge it starts by a step, and with it a pixel centre the
// edge passes through.
#include "RasterFixture.h"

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
}  // namespace
