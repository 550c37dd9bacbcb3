// A box found outside the view holds only vertices that the pipeline drops: every one of them beyond one
// and the same side of the view volume.
#include "RasterFixture.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace rastertest
{
namespace
{
struct Point
{
    float x, y, z;
};

class BoxOutsideTest : public RasterFixture
{
protected:
    BoxOutsideTest() { mPipeline.SetProjection(Projection(1, 100)); }

    bool Outside(const Point& low, const Point& high)
    {
        const float l[3] = {low.x, low.y, low.z};
        const float h[3] = {high.x, high.y, high.z};
        return mPipeline.IsBoxOutside(l, h);
    }
};

TEST_F(BoxOutsideTest, BoxesBeyondASideAreOutsideAndOnesReachingIntoTheViewAreNot)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        Point low, high;
        bool outside;
        const char* why;
    };
    const Case cases[] = {
        {{-1, -1, 10}, {1, 1, 12}, false, "ahead"},
        {{-1, -1, -5}, {1, 1, -2}, true, "behind the eye"},
        {{-1, -1, 0.2f}, {1, 1, 0.9f}, true, "nearer than the near plane"},
        {{-1, -1, 0.2f}, {1, 1, 1.5f}, false, "across the near plane"},
        {{-1, -1, 150}, {1, 1, 200}, true, "beyond the far plane"},
        {{30, -1, 10}, {40, 1, 20}, true, "right of the view"},
        {{-40, -1, 10}, {-30, 1, 20}, true, "left of the view"},
        {{-1, 30, 10}, {1, 40, 20}, true, "above the view"},
        {{-1, -40, 10}, {1, -30, 20}, true, "below the view"},
        {{5, -1, 10}, {40, 1, 20}, false, "across the right side"},
        {{20, -1, 10}, {30, 1, 20}, false, "a corner on the right side"},
        {{20.01f, -1, 10}, {30, 1, 20}, true, "a hair beyond the right side"},
        {{-1, -1, -5}, {1, 1, 20}, false, "from behind the eye into the view"},
        {{-50, -50, -5}, {50, 50, -2}, true, "wide, but behind the eye"},
        {{kNan, -1, -5}, {1, 1, -2}, false, "not a number"},
        {{-kInfinity, -1, -5}, {1, 1, -2}, false, "not finite"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outside(c.low, c.high), c.outside) << c.why;

    // In the coordinates of the world matrix: the box ahead, turned half round about y, lies behind.
    Matrix4 turned;
    turned.m[0][0] = -1;
    turned.m[2][2] = -1;
    mPipeline.SetWorld(turned);
    EXPECT_TRUE(Outside({-1, -1, 10}, {1, 1, 12}));
    EXPECT_FALSE(Outside({-1, -1, -12}, {1, 1, -10}));
}

// Boxes a little beyond one side, by amounts down to a few parts in ten million of their distance, under
// stretched and moved world matrices, half of them turned: wherever a box is found outside, the pipeline
// drops the vertices at its corners, on its faces and within it, all beyond a side they share.
TEST_F(BoxOutsideTest, EveryVertexOfABoxFoundOutsideIsDroppedBeyondASideTheyShare)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float gaps[] = {3e-7f, 1e-6f, 1e-5f, 1e-3f, 0.1f};
    int unturnedBeyond = 0;  // boxes not turned, at least a hundredth of their distance beyond a side
    int unturnedBeyondFound = 0;
    std::vector<LitVertex> vertices;
    for (int i = 0; i < 4000; ++i)
    {
        // A world matrix: a turn about y, a stretch and a move (the box is in its coordinates).
        const bool turned = i % 2 != 0;
        const float angle = turned ? (unit(rng) - 0.5f) * 0.6f : 0.0f;
        const float stretch = 0.5f + unit(rng) * 3.0f;
        Matrix4 world;
        world.m[0][0] = std::cos(angle) * stretch, world.m[0][2] = std::sin(angle) * stretch;
        world.m[1][1] = stretch;
        world.m[2][0] = -std::sin(angle) * stretch, world.m[2][2] = std::cos(angle) * stretch;
        world.m[3][0] = (unit(rng) - 0.5f) * 20, world.m[3][2] = unit(rng) * 30;
        mPipeline.SetWorld(world);
        // A box beside one side in view space (w = z), moved back into the world's coordinates roughly:
        // the turn is small, so the gap stays of the order given.
        const int side = static_cast<int>(rng() % 6);
        const float gap = gaps[rng() % 5];
        const float z0 = 2 + unit(rng) * 60;
        const float depth = unit(rng) * 20;
        const float extent = 0.2f + unit(rng) * 10;
        Point low{-extent, -extent, z0};
        Point high{extent, extent, z0 + depth};
        switch (side)
        {
        case 0: low.x = (z0 + depth) * (1 + gap), high.x = low.x + extent; break;    // right
        case 1: high.x = -(z0 + depth) * (1 + gap), low.x = high.x - extent; break;  // left
        case 2: low.y = (z0 + depth) * (1 + gap), high.y = low.y + extent; break;    // top
        case 3: high.y = -(z0 + depth) * (1 + gap), low.y = high.y - extent; break;  // bottom
        case 4: low.z = -depth - gap, high.z = 1 - gap; break;                       // before the near plane
        default: low.z = 100 * (1 + gap), high.z = low.z + depth; break;             // past the far plane
        }
        // Into the world's coordinates: the inverse of the turn, stretch and move, corner by corner.
        auto toModel = [&](float x, float y, float z)
        {
            const float dx = x - world.m[3][0], dz = z - world.m[3][2];
            const float c = std::cos(angle), s = std::sin(angle);
            return Point{(c * dx + s * dz) / stretch, y / stretch, (c * dz - s * dx) / stretch};
        };
        Point boxLow{1e30f, 1e30f, 1e30f}, boxHigh{-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < 8; ++k)
        {
            const Point p =
                toModel((k & 1) ? high.x : low.x, (k & 2) ? high.y : low.y, (k & 4) ? high.z : low.z);
            boxLow = {std::min(boxLow.x, p.x), std::min(boxLow.y, p.y), std::min(boxLow.z, p.z)};
            boxHigh = {std::max(boxHigh.x, p.x), std::max(boxHigh.y, p.y), std::max(boxHigh.z, p.z)};
        }
        const float l[3] = {boxLow.x, boxLow.y, boxLow.z};
        const float h[3] = {boxHigh.x, boxHigh.y, boxHigh.z};
        const bool found = mPipeline.IsBoxOutside(l, h);
        if (!turned && gap >= 1e-2f)
        {
            ++unturnedBeyond;
            unturnedBeyondFound += found ? 1 : 0;
        }
        if (!found)
            continue;
        // The corners, points on the edges and faces and within.
        vertices.clear();
        for (int k = 0; k < 8; ++k)
        {
            LitVertex v;
            v.x = (k & 1) ? h[0] : l[0], v.y = (k & 2) ? h[1] : l[1], v.z = (k & 4) ? h[2] : l[2];
            vertices.push_back(v);
        }
        for (int k = 0; k < 25; ++k)
        {
            LitVertex v;
            float t[3] = {unit(rng), unit(rng), unit(rng)};
            t[k % 3] = static_cast<float>(rng() % 2);  // on a face
            v.x = l[0] + (h[0] - l[0]) * t[0], v.y = l[1] + (h[1] - l[1]) * t[1],
            v.z = l[2] + (h[2] - l[2]) * t[2];
            v.x = std::clamp(v.x, l[0], h[0]), v.y = std::clamp(v.y, l[1], h[1]),
            v.z = std::clamp(v.z, l[2], h[2]);
            vertices.push_back(v);
        }
        const int count = static_cast<int>(vertices.size()) / 3 * 3;
        ASSERT_TRUE(mPipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(), count, nullptr, 0));
        uint32_t shared = ~0u;
        for (int k = 0; k < count; ++k)
            shared &= mPipeline.LastVertex(k).outcode;
        EXPECT_NE(shared, 0u) << "box " << i << ", side " << side << ", gap " << gap;
    }
    mPipeline.SetWorld(Matrix4{});
    // Boxes clearly beyond a side are found outside (those within a few parts in a million of it, or turned
    // so that their bounds reach across it, may not be).
    EXPECT_GT(unturnedBeyond, 100);
    EXPECT_EQ(unturnedBeyondFound, unturnedBeyond);
    EXPECT_EQ(CountPixels(0), mWidth * mHeight) << "nothing was drawn";
}
}  // namespace
}  // namespace rastertest
