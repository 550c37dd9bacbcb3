// Segment, eye-ray and normal queries over real quadrant files: a slope that rises along x (so each
// quadrant has its own height base), flat ground with a wall, and a shallow lake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "terrain/Terrain.h"
#include "tests/terrain/TerrainFixtures.h"

namespace
{
// Each test writes a height function to a quadrant file, loads it into a fresh Terrain and
// compares the queries with values worked out from that function. The fixture must set up the
// folder, the current directory and the settings before a load, because the map is opened by a
// relative path. Segment queries report through a return value, an output point and a last hit
// kept in the terrain, and the tests check how these three agree on hits, on misses and on refused
// input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// About 22.63, the longest distance between two points of one 16-unit cell.
const float kCellDiagonal = 16.0f * std::sqrt(2.0f);

// Exact comparison, for results that must be the very same value and not merely close. A NaN
// component makes it false even against itself.
bool Same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// 50 at x = 0, rising 2 per cell along x: every sample is stored exactly.
float Slope(float x, float)
{
    return 50.0f + x / 8.0f;
}

// The shared test terrain points at this object's mSettings for the length of a test, so the
// destructor has to clear that pointer before the member goes away.
class TerrainQueriesTest : public testing::Test
{
protected:
    TerrainQueriesTest() : mCurrent(mDir.Path())
    {
        std::strcpy(mSettings.TempPath, ".\\Temp\\");
        std::filesystem::create_directories(mDir.Path() / "temp");
        terraintest::TestTerrain().mSettings = &mSettings;
    }
    ~TerrainQueriesTest() override { terraintest::TestTerrain().mSettings = nullptr; }

    // Rewrites the same map file on each call, so a later load in one test replaces the earlier
    // map. A failed load is only recorded, with the captured log as its message, and the terrain
    // is still returned. The default water level of -1 means no water.
    std::unique_ptr<Terrain> Load(int quadrantsPerSide, tools::HeightFunction height,
                                  float waterLevel = -1.0f)
    {
        tools::QuadrantMap map;
        map.quadrantsPerSide = quadrantsPerSide;
        map.height = std::move(height);
        map.waterLevel = waterLevel;
        mDir.Write("terrain/map.tgf", tools::QuadrantFileBytes(map));
        auto terrain = std::make_unique<Terrain>();
        EXPECT_EQ(terrain->Load("terrain\\map.tgf", nullptr, 0, nullptr), 0) << mLog.Text();
        return terrain;
    }

    // Declared before mCurrent because the constructor passes its path on. Members are destroyed
    // in reverse, so mCurrent also ends while the folder object still exists.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    Settings mSettings;
};

struct SegmentCase
{
    const char* what;
    Vector3 from;
    Vector3 to;
    bool hits;
};

TEST_F(TerrainQueriesTest, SegmentsMeetTheSlopeOnItsSurface)
{
    auto terrain = Load(3, Slope);
    const std::vector<SegmentCase> cases = {
        {"down onto the slope", {300, 500, 400}, {600, 500, 0}, true},
        {"down onto the upper quadrant, whose base is not 0", {1500, 300, 600}, {1300, 300, 0}, true},
        {"across a quadrant side before it lands", {900, 1000, 400}, {1300, 1100, 0}, true},
        {"uphill until the slope rises into it", {100, 100, 120}, {2000, 100, 120}, true},
        {"back along the slope from its top", {2000, 1800, 330}, {100, 1800, 40}, true},
        {"over the edge of the map", {2900, 1000, 600}, {3600, 1000, 580}, false},
        {"away from the ground", {500, 500, 300}, {900, 900, 500}, false},
        // Also below the level -1 that marks a map without water.
        {"straight down stays within one cell span", {500, 500, 400}, {500, 500, -100}, false},
        {"from a point off the map", {-100, 500, 400}, {300, 500, 0}, false},
        {"from beyond the far side of the map", {3100, 500, 400}, {2800, 500, 0}, false},
        {"shorter than a thousandth", {500, 500, 0}, {500.0005f, 500, 0}, false},
        {"not a number", {kNaN, 500, 400}, {600, 500, 0}, false},
        {"to infinity", {300, 500, 400}, {kInfinity, 500, 0}, false},
        {"to the float limit", {300, 500, 400}, {3e38f, -3e38f, 3e38f}, false},
    };
    for (const SegmentCase& c : cases)
    {
        // No expected hit lies near this value, so a true return that left the output unwritten
        // fails the checks below.
        Vector3 hit(-7.0f, -7.0f, -7.0f);
        EXPECT_EQ(terrain->IntersectSegment(c.from, c.to, hit), c.hits) << c.what;
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.z, terrain->GetFileHeight(hit.x, hit.y), 0.05f) << c.what << " at " << hit;
        // The hit lies on the segment, or, where the walk found the ground below a sample but no
        // triangle around it, on the grid vertex nearest that sample: within one cell of the segment.
        const Vector3 along = c.to - c.from;
        // Projects the hit onto the segment: 0 is the start, 1 the end. The first case meets the
        // slope at t = 312.5 / 437.5, about 0.714, which is x = 514.3 and z = 114.3.
        const float t = (hit - c.from).Dot(along) / along.LengthSquared();
        EXPECT_GE(t, 0.0f) << c.what;
        EXPECT_LE(t, 1.0f) << c.what;
        EXPECT_LT((c.from + along * t - hit).Length(), kCellDiagonal) << c.what;
    }
}

TEST_F(TerrainQueriesTest, AGrazingSegmentHitsWhereItCrossesTheGround)
{
    auto terrain = Load(3, [](float, float) { return 100.0f; });
    Vector3 hit;
    // Falls 20 over 900 units, so it reaches height 100 halfway, at x = 550.
    ASSERT_TRUE(terrain->IntersectSegment({100, 500, 110}, {1000, 500, 90}, hit));
    EXPECT_NEAR(hit.x, 550.0f, 0.01f);
    EXPECT_NEAR(hit.y, 500.0f, 0.01f);
    EXPECT_NEAR(hit.z, 100.0f, 0.01f);

    EXPECT_FALSE(terrain->IntersectSegment({100, 500, 100.5f}, {1900, 500, 100.5f}, hit)) << "just above";

    // From below the ground the nearest grid vertex to the start is the hit.
    ASSERT_TRUE(terrain->IntersectSegment({500, 500, 50}, {900, 500, 50}, hit));
    // 500 / 16 is 31.25, so the nearest grid line is the 31st, at 496. Vertex coordinates are
    // whole multiples of 16, which lets the comparison be exact.
    EXPECT_EQ(hit.x, 496.0f);
    EXPECT_EQ(hit.y, 496.0f);
    EXPECT_EQ(hit.z, 100.0f);
}

TEST_F(TerrainQueriesTest, OnlyTheFirstThreeQuadrantsAreWalked)
{
    struct Case
    {
        float wallFrom;
        bool hits;
    };
    // The segment stays at height 100 and a wall is met only if it starts in the first three
    // quadrants along x: 2560 lies in the third, 3200 in the fourth.
    for (const Case& c :
         {Case{1500.0f, true}, Case{2560.0f, true}, Case{3200.0f, false}, Case{4400.0f, false}})
    {
        auto terrain = Load(5, [&](float x, float) { return x >= c.wallFrom ? 300.0f : 0.0f; });
        Vector3 hit;
        EXPECT_EQ(terrain->IntersectSegment({200, 500, 100}, {5000, 500, 100}, hit), c.hits) << c.wallFrom;
        if (c.hits)
        {
            // The wall is a ramp one cell wide, because heights are sampled every 16 units. For
            // 2560 the ground climbs from 0 at 2544 to 300 at 2560 and passes 100 at about 2549.3.
            EXPECT_GT(hit.x, c.wallFrom - 16.0f) << c.wallFrom;
            EXPECT_LE(hit.x, c.wallFrom) << c.wallFrom;
            EXPECT_NEAR(hit.z, 100.0f, 0.01f) << c.wallFrom;
        }
    }
}

TEST_F(TerrainQueriesTest, SegmentsThroughTheWaterLevelEndOnTheWater)
{
    // The ground left of x = 1024 lies 20 under the water, and the rest stands 80 above it.
    auto terrain = Load(
        3, [](float x, float) { return x < 1024.0f ? 100.0f : 200.0f; }, 120.0f);
    // The vertical segment hits here although one over dry ground is refused in the slope test:
    // crossing the water level is enough.
    const std::vector<SegmentCase> cases = {
        {"straight down into the lake", {500, 500, 300}, {500, 500, 0}, true},
        {"slanting into the lake", {300, 500, 300}, {700, 500, 0}, true},
        {"onto the dry bank above the water", {1500, 500, 400}, {1700, 600, 0}, true},
        {"above the water all the way", {300, 500, 300}, {900, 500, 130}, false},
    };
    for (const SegmentCase& c : cases)
    {
        Vector3 hit;
        EXPECT_EQ(terrain->IntersectSegment(c.from, c.to, hit), c.hits) << c.what;
        if (c.hits)
        {
            // Whichever surface is higher stops the segment, the water in the lake and the ground
            // on the bank.
            EXPECT_NEAR(hit.z, std::max(120.0f, terrain->GetFileHeight(hit.x, hit.y)), 0.05f) << c.what;
        }
    }
    Vector3 hit;
    ASSERT_TRUE(terrain->IntersectSegment({300, 500, 300}, {700, 500, 0}, hit));
    // The drop from 300 to the water is 180 of the full 300, so the hit is 0.6 of the way along,
    // at x = 540. The lake bed would have given about 566.7.
    EXPECT_NEAR(hit.x, 300.0f + 400.0f * 180.0f / 300.0f, 0.01f);
    EXPECT_EQ(hit.z, 120.0f);
}

TEST_F(TerrainQueriesTest, TheLastHitFollowsEveryWalk)
{
    auto terrain = Load(3, Slope);
    Vector3 hit;
    ASSERT_TRUE(terrain->IntersectSegment({300, 500, 400}, {600, 500, 0}, hit));
    EXPECT_TRUE(Same(terrain->GetLastHit(), hit));
    const Vector3 landed = hit;

    // Early refusals keep what was there.
    Vector3 untouched(1.0f, 2.0f, 3.0f);
    // A segment without length and one starting off the map are both turned down before the walk,
    // so neither the output nor the last hit changes.
    EXPECT_FALSE(terrain->IntersectSegment({500, 500, 0}, {500, 500, 0}, untouched));
    EXPECT_FALSE(terrain->IntersectSegment({-5, 500, 0}, {500, 500, 0}, untouched));
    EXPECT_TRUE(Same(terrain->GetLastHit(), landed));
    EXPECT_TRUE(Same(untouched, Vector3(1.0f, 2.0f, 3.0f)));

    // A walk that finds nothing keeps the output untouched and stores it.
    EXPECT_FALSE(terrain->IntersectSegment({500, 500, 300}, {900, 900, 500}, untouched));
    EXPECT_TRUE(Same(untouched, Vector3(1.0f, 2.0f, 3.0f)));
    // After a miss the last hit holds whatever the caller's output contained, here 1, 2, 3. It is
    // a ground point only when the query returned true.
    EXPECT_TRUE(Same(terrain->GetLastHit(), untouched));
}

TEST_F(TerrainQueriesTest, EyeRaysReachTheFarDistance)
{
    auto terrain = Load(3, [](float, float) { return 100.0f; });
    const float far = terrain->GetFarDistance();
    // Moves as far along x as it drops, so from a height h above the ground it travels h times the
    // square root of 2. Half the far distance up needs about 0.71 of the reach, the full far
    // distance about 1.41.
    const Vector3 down45 = Vector3(1.0f, 0.0f, -1.0f).Normalized();
    struct Case
    {
        const char* what;
        Vector3 origin;
        Vector3 direction;
        bool hits;
    };
    const std::vector<Case> cases = {
        {"ground within reach", {400, 500, 100 + 0.5f * far}, down45, true},
        {"ground beyond reach", {400, 500, 100 + far}, down45, false},
        {"no direction", {400, 500, 300}, {0, 0, 0}, false},
        {"direction not a number", {400, 500, 300}, {kNaN, 0, -1}, false},
        {"origin not a number", {kNaN, 500, 300}, down45, false},
    };
    for (const Case& c : cases)
    {
        Vector3 hit;
        EXPECT_EQ(terrain->IntersectEyeRay(c.origin, c.direction, hit), c.hits) << c.what;
        if (c.hits)
        {
            EXPECT_NEAR(hit.z, 100.0f, 0.01f) << c.what;
            EXPECT_NEAR(hit.x, c.origin.x + (c.origin.z - 100.0f), 0.05f) << c.what;
        }
    }

    // Without an origin the ray starts at the eye.
    terrain->UpdateResidentQuadrants(Vector3(400, 500, 100 + 0.5f * far), Matrix4());
    Vector3 hit;
    ASSERT_TRUE(terrain->IntersectEyeRay(down45, hit));
    EXPECT_NEAR(hit.x, 400.0f + 0.5f * far, 0.05f);
}

TEST_F(TerrainQueriesTest, NoMapNoGround)
{
    Terrain terrain;
    Vector3 hit;
    EXPECT_FALSE(terrain.IntersectSegment({300, 500, 400}, {600, 500, 0}, hit));
    EXPECT_FALSE(terrain.IntersectEyeRay({300, 500, 400}, {0, 0, -1}, hit));
    EXPECT_TRUE(Same(terrain.GetNormal(10.0f, 10.0f), Vector3(0.0f, 0.0f, 1.0f)));
}

TEST_F(TerrainQueriesTest, NormalsAreTheFilesOnTheMapAndAtItsEdges)
{
    auto terrain = Load(3, Slope);
    // The ground rises 1 in 8 along x, so its normal leans back by 1 for every 8 up.
    const Vector3 slope = Vector3(-1.0f, 0.0f, 8.0f).Normalized();
    // The last three points are off the map or not numbers, and they must still give the slope's
    // normal.
    for (const Vector3& p : {Vector3(300, 500, 0), Vector3(1500, 1800, 0), Vector3(-50, 500, 0),
                             Vector3(3070, 3100, 0), Vector3(kNaN, kNaN, 0)})
    {
        const Vector3 n = terrain->GetNormal(p.x, p.y);
        EXPECT_TRUE(Same(n, terrain->GetFileNormal(p.x, p.y))) << p;
        EXPECT_NEAR(n.x, slope.x, 1e-4f) << p;
        EXPECT_NEAR(n.y, slope.y, 1e-4f) << p;
        EXPECT_NEAR(n.z, slope.z, 1e-4f) << p;
    }
}

// The normal a mover keeps with its square of the file is the file's own, on one terrain and on the next
// one read, and up on a terrain without a map.
TEST_F(TerrainQueriesTest, AKeptFileNormalFollowsTheTerrainItIsAskedOf)
{
    // One cell serves all the walks below, so whatever it keeps from one terrain is carried into
    // the next.
    FileNormalCell cell;
    const auto walk = [&cell](const Terrain& terrain)
    {
        // 305 lies past the grid line at 304, so the second point needs another square. The third
        // is off the map, and the fourth returns to the first square after the kept one has
        // changed.
        for (const Vector3& p : {Vector3(300, 500, 0), Vector3(305, 498, 0), Vector3(-50, 500, 0),
                                 Vector3(300, 500, 0)})
            EXPECT_TRUE(Same(terrain.GetFileNormal(p.x, p.y, cell), terrain.GetFileNormal(p.x, p.y))) << p;
    };
    auto terrain = Load(3, Slope);
    walk(*terrain);
    const Vector3 sloped = terrain->GetFileNormal(300.0f, 500.0f);
    // Frees the first terrain before the next is made, so the new one may get the same address. A
    // kept normal recognised by address alone could then be stale.
    terrain.reset();
    terrain = Load(3, [](float x, float y) { return 0.25f * y + 0.0625f * x; });
    // With equal normals on both maps, a stale kept normal would go unnoticed.
    ASSERT_FALSE(Same(terrain->GetFileNormal(300.0f, 500.0f), sloped)) << "the test needs another slope";
    walk(*terrain);
    walk(Terrain());
}

}  // namespace
