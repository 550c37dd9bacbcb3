#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/renderer/TextureFixture.h"
#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "world/GroundOverlays.h"
#include "world/VObject.h"

using namespace rendertest;
using thingtest::PlaneGround;
using thingtest::ScopedGround;

namespace
{
// A plane ground that also answers the quadrant questions: quadrants of 1024, one left out of the
// resident set, and every forced rectangle noted.
class QuadrantGround : public PlaneGround
{
public:
    bool IsQuadrantResident(int16_t qx, int16_t qy) const override
    {
        return !(qx == mMissing.first && qy == mMissing.second);
    }
    void ForceHighDetailInQuadrant(int16_t qx, int16_t qy, const Vector3&, const Vector3&) override
    {
        mForced.insert({qx, qy});
    }

    std::pair<int, int> mMissing{-1, -1};
    std::set<std::pair<int, int>> mForced;
};

TEST(TerrainDecal, TheGridCoversTheBoxsCellsUpToEighteenPointsASide)
{
    QuadrantGround ground;
    ScopedGround scoped(&ground);
    struct Case
    {
        const char* name;
        Vector3 low, high;
        int columns, rows;
        float originX, originY, farX, farY;
    };
    const Case cases[] = {
        {"inside one cell", {97, 97, 0}, {103, 300, 0}, 0, 0, 0, 0, 0, 0},
        {"one point high", {0, 100, 0}, {64, 102, 0}, 0, 0, 0, 0, 0, 0},
        {"two by three", {37, 21, 0}, {50, 50, 0}, 2, 3, 32, 16, 48, 48},
        {"forty cells wide", {0, 0, 0}, {640, 64, 0}, 18, 5, 0, 0, 272, 64},
        {"below the origin", {-40, -40, 0}, {-8, -8, 0}, 3, 3, -48, -48, -16, -16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainDecal decal;
        decal.Build(c.low, c.high);
        EXPECT_EQ(decal.GetColumns(), c.columns);
        EXPECT_EQ(decal.GetRows(), c.rows);
        EXPECT_EQ(decal.IsEmpty(), c.columns == 0);
        if (c.columns == 0)
            continue;
        EXPECT_EQ(decal.GetStripCount(), c.rows - 1);
        EXPECT_EQ(decal.GetVerticesPerStrip(), 2 * c.columns);
        EXPECT_FLOAT_EQ(decal.GetOriginX(), c.originX);
        EXPECT_FLOAT_EQ(decal.GetOriginY(), c.originY);
        EXPECT_FLOAT_EQ(decal.GetFarX(), c.farX);
        EXPECT_FLOAT_EQ(decal.GetFarY(), c.farY);
        EXPECT_TRUE(decal.NeedsRefresh());
    }
}

// Each strip runs across the columns, a point of its row then one of the next; the texture spans the
// grid once; heights stand 1 above the ground, or 1 above the water where the ground is lower than that
// (ground half a unit above the water takes the water's height + 1, not its own).
TEST(TerrainDecal, StripsAlternateRowsAndFollowTheGroundOrTheWater)
{
    QuadrantGround ground;
    ground.mHeight = 32.5f;
    ground.mSlopeX = 0.5f;  // 32.5 at x 0, 40.5 at x 16, 48.5 at x 32
    ground.mWaterLevel = 40.0f;
    ScopedGround scoped(&ground);
    TerrainDecal decal;
    decal.Build({0, 0, 0}, {32, 16, 0});
    ASSERT_EQ(decal.GetColumns(), 3);
    ASSERT_EQ(decal.GetRows(), 2);
    const Direct3DLitVertex* v = decal.GetVertices();
    const float expected[6][5] = {{0, 0, 41, 0, 0},     {0, 16, 41, 0, 1},     {16, 0, 41, 0.5f, 0},
                                  {16, 16, 41, 0.5f, 1}, {32, 0, 49.5f, 1, 0}, {32, 16, 49.5f, 1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][3]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][4]);
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    }
}

TEST(TerrainDecal, ResidencyAndRefreshGoByTheCornerQuadrants)
{
    QuadrantGround ground;
    ScopedGround scoped(&ground);
    TerrainDecal across;
    across.Build({1000, 1000, 0}, {1100, 1060, 0});  // corners in quadrants (0, 0) and (1, 1)
    across.CheckResident();
    EXPECT_FALSE(across.NeedsRefresh());
    ground.mMissing = {1, 0};
    across.CheckResident();
    EXPECT_TRUE(across.NeedsRefresh());
    across.Refresh();
    EXPECT_FALSE(across.NeedsRefresh());
    EXPECT_EQ(ground.mForced, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));

    ground.mForced.clear();
    TerrainDecal inside;
    inside.Build({100, 100, 0}, {300, 200, 0});
    inside.Refresh();
    EXPECT_EQ(ground.mForced, (std::set<std::pair<int, int>>{{0, 0}}));
}

TEST(GroundSprite, TheSquareIsTurnedAndLaidOnTheGroundWithItsCentreRaised)
{
    QuadrantGround ground;
    ground.mHeight = 10.0f;
    ground.mWaterLevel = 40.0f;
    ScopedGround scoped(&ground);
    GroundSprite sprite;
    sprite.Init(nullptr, 5.0f, 2.0f, false);
    // A quarter turn: the sprite's x runs along the world's y.
    sprite.Draw({100, 200, 0}, Quat(Vector3::UnitZ, 1.5707964f), 2.0f, 1.0f);
    const Direct3DLitVertex* v = sprite.GetVertices();
    EXPECT_FLOAT_EQ(v[0].x, 100.0f);
    EXPECT_FLOAT_EQ(v[0].y, 200.0f);
    EXPECT_FLOAT_EQ(v[0].z, 43.0f) << "over water: the centre 3 above it";
    const float corners[4][2] = {{102, 190}, {98, 190}, {98, 210}, {102, 210}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i + 1].x, corners[i][0], 1e-4f);
        EXPECT_NEAR(v[i + 1].y, corners[i][1], 1e-4f);
        EXPECT_FLOAT_EQ(v[i + 1].z, 42.0f) << "over water: the corners 2 above it";
    }
    EXPECT_FLOAT_EQ(v[5].x, v[1].x);
    EXPECT_FLOAT_EQ(v[5].y, v[1].y);
    const float uv[6][2] = {{0.5f, 0.5f}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].u, uv[i][0]);
        EXPECT_FLOAT_EQ(v[i].v, uv[i][1]);
    }

    // The ground is raised to 1 above the water before the sprite's own lift.
    struct Case
    {
        const char* name;
        float ground, water, corner, centre;
    };
    const Case cases[] = {
        {"under the water", 10, 40, 42, 43},
        {"half a unit above the water", 40.5f, 40, 42, 43},
        {"well above the water", 45, 40, 46, 47},
        {"no water", 10, -1, 11, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ground.mHeight = c.ground;
        ground.mWaterLevel = c.water;
        sprite.Draw({0, 0, 0}, Quat(), 1.0f);
        EXPECT_FLOAT_EQ(sprite.GetVertices()[0].z, c.centre);
        for (int i = 1; i < 6; ++i)
            EXPECT_FLOAT_EQ(sprite.GetVertices()[i].z, c.corner) << i;
    }
}

class GroundOverlayDrawing : public TextureFixture
{
};

TEST_F(GroundOverlayDrawing, ASpriteReadsItsScriptByItsNameAndDrawsOneFan)
{
    StartWindowed(0);
    WriteBmp("splat.bmp", Plain(8, 8, kRed));
    tools::MaterialBlock block;
    block.name = "splat";
    block.colorKey = std::array<int, 3>{0, 0, 0};
    WriteScript("splat.cxp", {block});
    QuadrantGround ground;
    ScopedGround scoped(&ground);

    GroundSprite sprite;
    ASSERT_TRUE(sprite.Init("splat.bmp", 4.0f, 4.0f, true));
    MaterialProperties read;
    EXPECT_TRUE(Materials().mProperties.Find("splat", read)) << "the script beside the picture was read";
    EXPECT_FALSE(GroundSprite().Init(nullptr, 1.0f, 1.0f, false));

    Renderer& renderer = TheRenderer();
    renderer.BeginFrame();
    renderer.BeginScene();
    sprite.Draw({0, 0, 0}, Quat(), 1.0f);
    TerrainDecal decal;
    ASSERT_TRUE(decal.SetMaterial("splat.bmp"));
    decal.Build({0, 0, 0}, {64, 32, 0});
    decal.Draw();
    TerrainDecal empty;
    empty.Draw();
    renderer.EndScene();
    EXPECT_EQ(renderer.mTrianglesThisFrame, 4u + 2u * (2u * 5u - 2u)) << "a fan of 4 and two strips of 8";
}

// Without materials to be had (the renderer is down) an overlay is refused: the sprite and the decal say so,
// and a thing that asks for one logs it and goes without an overlay. (A picture that cannot be read gets the
// texture manager's red stand-in instead.)
TEST(GroundOverlay, AnOverlayWithoutItsMaterialIsRefusedAndTheThingGoesWithout)
{
    TheRenderer().Shutdown();
    ASSERT_EQ(TheRenderer().mMaterialManager, nullptr);
    EXPECT_FALSE(GroundSprite().Init("splat.bmp", 4.0f, 4.0f, false));
    EXPECT_FALSE(GroundSprite().Init("splat.bmp", 4.0f, 4.0f, true));
    TerrainDecal decal;
    EXPECT_FALSE(decal.SetMaterial("splat.bmp"));
    EXPECT_FALSE(decal.SetMaterial(nullptr));
    decal.Draw();
    QuadrantGround ground;
    ScopedGround scoped(&ground);
    for (int32_t mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        testsupport::LogCapture log;
        VObject thing;
        thing.mName = "Marked";
        thing.mOverlayName = "splat";
        thing.mOverlayMode = mode;
        thing.LoadResources();
        EXPECT_EQ(thing.mOverlayMode, 0);
        EXPECT_EQ(thing.GetOverlaySprite(), nullptr);
        EXPECT_EQ(thing.GetOverlayDecal(), nullptr);
        EXPECT_TRUE(log.Contains("The overlay splat.bmp of Marked could not be made")) << log.Text();
        thing.DrawOverlay();
        thing.TickOverlay();
    }
}
}  // namespace

