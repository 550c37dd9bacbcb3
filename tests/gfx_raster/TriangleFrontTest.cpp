// The four-triangle front against the one-triangle front, value by value: a cull area of another sign or a
// snapped position one step off changes the picture.
#include "platform/gfx/raster/TriangleFront.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
using namespace platform::gfx::raster;
using namespace platform::gfx::raster::detail;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Returns the bit pattern, so a comparison tells 0.0 from -0.0, which == on doubles takes as
// equal.
uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Values where rounding, range and sign decide: halfway between grid steps either side of zero, the drawable
// limit and just past it, NaN, infinities, zeros of both signs, and values far apart in magnitude.
const float kEdgeValues[] = {0.0f,
                             -0.0f,
                             1.0f / 32,
                             -1.0f / 32,
                             3.0f / 32,
                             -3.0f / 32,
                             5.0f + 1.0f / 32,
                             -5.0f - 1.0f / 32,
                             0.5f,
                             12.5f,
                             Rasterizer::kMaxCoordinate,
                             -Rasterizer::kMaxCoordinate,
                             std::nextafter(Rasterizer::kMaxCoordinate, kInfinity),
                             Rasterizer::kMaxCoordinate - 1.0f / 32,
                             1e-30f,
                             1e30f,
                             kNaN,
                             kInfinity,
                             -kInfinity};

// One coordinate, drawn from four sources with equal chance: the edge table, a span of 40 either
// side of zero, points halfway between grid steps, and the full drawable range.
float Value(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    switch (rng() % 4)
    {
        case 0: return kEdgeValues[rng() % std::size(kEdgeValues)];
        case 1: return unit(rng) * 40.0f;
        // Truncating to a whole number of sixteenths and adding half a step lands on a rounding
        // tie: 0.25 gives 160, then 10 + 1/32, which is 160.5 steps. Negative values tie as well:
        // -160 gives -159.5 steps.
        case 2: return static_cast<float>(static_cast<int>(unit(rng) * 640)) / 16 + 1.0f / 32;
        default: return unit(rng) * Rasterizer::kMaxCoordinate;
    }
}

// Each round passes the same twelve pointers to the four-lane calls and, three at a time, to the
// one-triangle calls. Lane k owns v[3k] to v[3k + 2]. Cull areas are compared for all lanes,
// snapped values only for drawable ones.
TEST(TriangleFrontTest, FourTrianglesInLanesGiveTheOneTriangleValues)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round)
    {
        RasterVertex vertices[12];
        for (RasterVertex& v : vertices)
            v.x = Value(rng), v.y = Value(rng);
        if (round % 5 == 0)
            vertices[3 * (round % 4) + 2] = vertices[3 * (round % 4)];  // zero area
        const RasterVertex* v[12];
        // The shift regroups the vertices: in round 1 lane 0 gets vertices 1, 2, 3 and lane 3 gets
        // 10, 11, 0. A shift by a multiple of 3 keeps triples whole: in round 15 lane 2 gets 9,
        // 10, 11, where 11 is a copy of 9.
        for (int i = 0; i < 12; ++i)
            v[i] = &vertices[(i + round) % 12];  // any vertex in any lane and slot
        double areas[4];
        CullAreas4(v, areas);
        SnappedTriangle lanes[4];
        const unsigned drawable = SnapTriangles4(v, lanes);
        for (int k = 0; k < 4; ++k)
        {
            const RasterVertex &a = *v[3 * k], &b = *v[3 * k + 1], &c = *v[3 * k + 2];
            const double area = CullArea(a, b, c);
            // Equal bits also require the same sign on a zero area. NaN is accepted separately,
            // because two NaN results may differ in their bits.
            EXPECT_TRUE(Bits(areas[k]) == Bits(area) || (std::isnan(areas[k]) && std::isnan(area)))
                << "lane " << k << ": " << areas[k] << " against " << area;
            const bool one = PositionsAreDrawable(a, b, c);
            // Bit k of the mask answers for lane k.
            ASSERT_EQ((drawable >> k) & 1, one ? 1u : 0u) << "lane " << k << ", round " << round;
            if (!one)
                continue;
            SnappedTriangle s;
            SnapTriangle(a, b, c, s);
            const SnappedTriangle& l = lanes[k];
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(l.xs[i], s.xs[i]) << "lane " << k << " x" << i << " of " << v[3 * k + i]->x;
                EXPECT_EQ(l.ys[i], s.ys[i]) << "lane " << k << " y" << i << " of " << v[3 * k + i]->y;
            }
            EXPECT_EQ(l.area, s.area) << "lane " << k;
            EXPECT_EQ(l.minX, s.minX) << "lane " << k;
            EXPECT_EQ(l.maxX, s.maxX) << "lane " << k;
            EXPECT_EQ(l.minY, s.minY) << "lane " << k;
            EXPECT_EQ(l.maxY, s.maxY) << "lane " << k;
        }
        // EXPECT failures don't end the test, so this stops after the first bad round, once its
        // lanes have been reported.
        if (HasFailure())
            return;
    }
}

// The one-triangle rounding itself on the values that decide it: halves go away from zero.
TEST(TriangleFrontTest, SnappingRoundsHalvesAwayFromZero)
{
    // The expected value is the position times 16, rounded: 3/32 is 1.5 steps and gives 2, while
    // 1/64 is 0.25 and gives 0.
    const struct
    {
        float position;
        int snapped;
    } cases[] = {{0.0f, 0},         {-0.0f, 0},        {1.0f / 32, 1},    {-1.0f / 32, -1},
                 {3.0f / 32, 2},    {-3.0f / 32, -2},  {1.0f / 64, 0},    {-1.0f / 64, 0},
                 {2.5f, 40},        {-2.5f, -40},      {1048576.0f, 16777216}};
    for (const auto& c : cases)
    {
        RasterVertex a, b, d;
        // Negating y puts both signs of the position through one call.
        a.x = c.position, a.y = -c.position;
        SnappedTriangle s;
        SnapTriangle(a, b, d, s);
        EXPECT_EQ(s.xs[0], c.snapped) << c.position;
        EXPECT_EQ(s.ys[0], -c.snapped) << c.position;
        // The same triangle fills all four lanes, so the mask must be 0xF; the last lane stands
        // for the others in the value check.
        const RasterVertex* lanes[12] = {&a, &b, &d, &a, &b, &d, &a, &b, &d, &a, &b, &d};
        SnappedTriangle l[4];
        ASSERT_EQ(SnapTriangles4(lanes, l), 0xFu);
        EXPECT_EQ(l[3].xs[0], c.snapped) << c.position;
    }
}
}  // namespace
