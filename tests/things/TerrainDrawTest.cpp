// The default scenario's terrain drawn by the renderer, headless: pictures compared with stored ones within
// a tolerance (QUORRIN_UPDATE_GOLDEN=1 writes them afresh; look at them before committing), the level of
// detail, the culling and the water's motion.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Debugger.h"
#include "core/Random.h"
#include "tests/support/TempDir.h"
#include "tests/things/DemoTerrainScene.h"
#include "tools/writers/QuadrantFileWriter.h"

namespace terraintest
{
namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The lake's middle and a place on its western shore (world units).
const Vector3 kLake(2253.0f, 1843.0f, 0.0f);
constexpr float kShoreX = 1500.0f;
constexpr float kShoreY = 1790.0f;
// A colour that the ground never has.
constexpr uint32_t kKey = 0xFF00FF;

bool WritePpm(const std::filesystem::path& path, const std::vector<uint32_t>& pixels)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (uint32_t p : pixels)
    {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
    return static_cast<bool>(out);
}

bool ReadPpm(const std::filesystem::path& path, std::vector<uint32_t>& pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || width != kWidth || height != kHeight ||
        maxValue != 255)
        return false;
    in.get();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(rgb.size()))
        return false;
    pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 | static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return true;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

class TerrainDrawTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TheDebugger().SetEcho(false);
        sScene = new DemoTerrainScene(QUORRIN_DATA_DIR, kWidth, kHeight);
    }
    static void TearDownTestSuite()
    {
        delete sScene;
        sScene = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sScene && sScene->Ready());
        Settings& settings = sScene->GetSettings();
        settings = Settings();
        settings.FogOn = 0;
        Ground().SetDrawWater(true);
        sScene->SetTimeOfDay(0.0f);
        Terrain& terrain = sScene->GetTerrain();
        // Every test starts from the same sky, water and random numbers, whatever ran before it.
        terrain.SetSkyTextureOffset(0.0f, 0.0f);
        terrain.BuildWater();
        terrain.UpdateBackground(0.0f);
        SeedRand(1);
        terrain.SetFogStart(300.0f);
        terrain.SetFogEnd(350.0f);
        terrain.MarkChanged();
    }

    static Terrain& Ground() { return sScene->GetTerrain(); }
    static Settings& Options() { return sScene->GetSettings(); }

    // An eye `above` units over the ground at (x, y).
    static Vector3 Above(float x, float y, float above) { return Vector3(x, y, Ground().GetFileHeight(x, y) + above); }

    static float HeadingTo(const Vector3& from, const Vector3& to) { return std::atan2(to.y - from.y, to.x - from.x); }

    // Compares the frame with the stored picture: at most 1% of the pixels may differ by more than 24 in a
    // channel (the rasterizer's rounding may move an edge by a pixel).
    static void ExpectGolden(const std::string& name)
    {
        const std::vector<uint32_t> pixels = sScene->Pixels();
        const std::filesystem::path golden = std::filesystem::path(QUORRIN_GOLDEN_DIR) / (name + ".ppm");
        const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
        if (update && std::string(update) == "1")
        {
            ASSERT_TRUE(WritePpm(golden, pixels)) << golden;
            return;
        }
        std::vector<uint32_t> expected;
        ASSERT_TRUE(ReadPpm(golden, expected)) << "no stored picture " << golden;
        int differing = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            differing += ChannelDistance(pixels[i], expected[i]) > 24 ? 1 : 0;
        const std::filesystem::path actual = std::filesystem::temp_directory_path() / ("quorrin-" + name + ".ppm");
        EXPECT_LE(differing, kWidth * kHeight / 100) << "differs from " << golden << "; this frame: " << actual
                                                     << (WritePpm(actual, pixels) ? "" : " (not written)");
    }

    static DemoTerrainScene* sScene;
};

DemoTerrainScene* TerrainDrawTest::sScene = nullptr;

TEST_F(TerrainDrawTest, HighOverviewOfTheMap)
{
    const Vector3 eye = Above(1750.0f, 1300.0f, 300.0f);
    sScene->Look(eye, HeadingTo(eye, kLake), -0.5f);
    EXPECT_GT(sScene->Render(), 0);
    EXPECT_TRUE(Ground().GetDrawStats().mSkyDrawn);
    EXPECT_GT(Ground().GetDrawStats().mWaterTiles, 0);
    ExpectGolden("overview");
}

// Only blocks drawn this frame offer their water: one that the horizon hid (its root's stamp negated) or
// that was not selected offers none.
TEST_F(TerrainDrawTest, WaterOfBlocksNotDrawnIsNotConsidered)
{
    const Vector3 eye = Above(1750.0f, 1300.0f, 300.0f);
    sScene->Look(eye, HeadingTo(eye, kLake), -0.5f);
    ASSERT_GT(sScene->Render(), 0);
    const QuadrantFile* file = Ground().GetAtlas()->GetQuadrantFile();
    const int16_t stamp = Ground().GetFrameStamp();
    int wet = -1;
    for (int slot = 0; slot < TerrainAtlas::kSlots && wet < 0; ++slot)
    {
        const std::vector<WaterPatch>* patches = Ground().DrawnWaterPatches(slot, *file);
        if (patches && !patches->empty())
            wet = slot;
    }
    ASSERT_GE(wet, 0) << "no drawn block with water";
    QuadtreeNode* root = Ground().GetBlock(wet).Root();
    const struct
    {
        const char* what;
        int16_t stamp;
        bool offered;
    } cases[] = {
        {"drawn", stamp, true},
        {"hidden behind the horizon", static_cast<int16_t>(-stamp), false},
        {"not selected this frame", static_cast<int16_t>(stamp == 1 ? 2 : stamp - 1), false},
    };
    for (const auto& c : cases)
    {
        root->mStamp = c.stamp;
        EXPECT_EQ(Ground().DrawnWaterPatches(wet, *file) != nullptr, c.offered) << c.what;
    }
    root->mStamp = stamp;
}

// Seen against a colour that the ground never has, nothing may show through between nodes of different
// levels; without the fans the cracks open.
TEST_F(TerrainDrawTest, NeighboursOfDifferentLevelsLeaveNoCracks)
{
    Options().CloudsOn = 0;
    const Vector3 eye = Above(900.0f, 900.0f, 120.0f);
    for (const bool fans : {true, false})
    {
        SCOPED_TRACE(fans ? "fans" : "plain quads");
        if (Ground().IsTransitionOn() != fans)
            Ground().ToggleTransition();
        Ground().MarkChanged();
        sScene->Look(eye, 4.0f, -1.0f);
        sScene->Render(kKey);
        int key = 0;
        for (uint32_t p : sScene->Pixels())
            key += p == kKey ? 1 : 0;
        EXPECT_GT(Ground().GetDrawStats().mNodesDrawn, Ground().GetDrawStats().mFans);
        if (fans)
        {
            EXPECT_GT(Ground().GetDrawStats().mFans, 10);
            EXPECT_EQ(key, 0);
        }
        else
        {
            EXPECT_EQ(Ground().GetDrawStats().mFans, 0);
            EXPECT_GT(key, 0);
        }
    }
    if (!Ground().IsTransitionOn())
        Ground().ToggleTransition();
}

// Triangles per unit of ground area in bands of distance from the eye: nearer bands are finer.
TEST_F(TerrainDrawTest, TrianglesThinOutWithDistance)
{
    const Vector3 eye = Above(600.0f, 600.0f, 60.0f);
    sScene->Look(eye, 0.8f, -0.1f);
    sScene->Render();
    constexpr int kBands = 3;
    constexpr float kBand = 240.0f;
    double triangles[kBands] = {};
    double area[kBands] = {};
    const Terrain& terrain = Ground();
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        const QuadrantRecord* record = terrain.GetSlotRecord(slot);
        if (!record)
            continue;
        const QuadtreeBlock& block = terrain.GetBlock(slot);
        for (int level = 0; level < QuadtreeBlock::kLevels; ++level)
        {
            for (int i = 0; i < (1 << (2 * level)); ++i)
            {
                const QuadtreeNode& node = block.mLevels[level][i];
                if (node.mStamp != terrain.GetFrameStamp() || node.mDepth != level)
                    continue;
                const float side = 16.0f * static_cast<float>(node.Size());
                const float cx = record->mOriginX + 16.0f * node.mCorners[0][0] + 0.5f * side - eye.x;
                const float cy = record->mOriginY + 16.0f * node.mCorners[0][1] + 0.5f * side - eye.y;
                const int band = static_cast<int>(std::sqrt(cx * cx + cy * cy) / kBand);
                if (band >= kBands)
                    continue;
                triangles[band] += 2.0;
                area[band] += static_cast<double>(side) * side;
            }
        }
    }
    for (int band = 0; band + 1 < kBands; ++band)
    {
        ASSERT_GT(area[band + 1], 0.0) << band;
        EXPECT_GT(triangles[band] / area[band], 1.5 * triangles[band + 1] / area[band + 1]) << "band " << band;
    }
}

// Quadrants behind the eye are not drawn; of the ground ahead, what lies behind a nearer rise is left out,
// and leaving it out changes hardly a pixel.
TEST_F(TerrainDrawTest, CulledBlocksAndHiddenNodesAreNotDrawn)
{
    Options().CloudsOn = 0;
    Options().HorizonCullOn = 0;
    const Vector3 eye = Above(2900.0f, 3300.0f, 40.0f);
    sScene->Look(eye, 4.0f, -0.25f);
    const int all = sScene->Render(kKey);
    const std::vector<uint32_t> open = sScene->Pixels();
    const Terrain::DrawStats stats = Ground().GetDrawStats();
    EXPECT_LT(stats.mBlocksDrawn, TerrainAtlas::kSlots);
    EXPECT_EQ(stats.mNodesHidden, 0);
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        // Heading 4 looks down x and y: quadrants of larger x and y than the eye's are behind it.
        const QuadrantRecord* record = Ground().GetSlotRecord(slot);
        if (record && record->mOriginX > eye.x && record->mOriginY > eye.y)
        {
            EXPECT_NE(Ground().GetBlock(slot).Root()->mStamp, Ground().GetFrameStamp()) << slot;
        }
    }

    Options().HorizonCullOn = 1;
    Ground().MarkChanged();
    const int culled = sScene->Render(kKey);
    const std::vector<uint32_t> hidden = sScene->Pixels();
    EXPECT_GT(Ground().GetDrawStats().mNodesHidden, 50);
    EXPECT_LT(culled, all * 9 / 10);
    int changed = 0;
    for (std::size_t i = 0; i < hidden.size(); ++i)
        changed += ChannelDistance(hidden[i], open[i]) > 24 ? 1 : 0;
    EXPECT_LE(changed, kWidth * kHeight / 500) << "hidden ground showed";
}

// Water tiles behind nearer ground are left out (and counted), the rest are drawn: no pixel of water seen
// without the culling is lost with it. From the western shore part of the lake lies behind the beach;
// over the lake, the water lies in front of the ground of the shore, which hides none of it.
TEST_F(TerrainDrawTest, WaterBehindNearerGroundIsNotDrawn)
{
    Options().FogOn = 1;
    struct Case
    {
        const char* name;
        Vector3 eye;
        float heading;
        float pitch;
        int leastHidden;
    };
    const Case cases[] = {
        {"from the western shore", Above(kShoreX, kShoreY, 40.0f), 0.3f, -0.15f, 5},
        {"over the lake", Vector3(kLake.x, kLake.y, 70.0f), 3.3f, -0.15f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto render = [&](int cull, bool water)
        {
            Options().HorizonCullOn = cull;
            Ground().SetDrawWater(water);
            Ground().MarkChanged();
            sScene->Look(c.eye, c.heading, c.pitch);
            sScene->Render(kKey);
            return sScene->Pixels();
        };
        const std::vector<uint32_t> dry = render(0, false);
        const std::vector<uint32_t> open = render(0, true);
        const Terrain::DrawStats all = Ground().GetDrawStats();
        const std::vector<uint32_t> culled = render(1, true);
        const Terrain::DrawStats stats = Ground().GetDrawStats();
        EXPECT_EQ(all.mWaterTilesHidden, 0);
        EXPECT_GE(stats.mWaterTilesHidden, c.leastHidden);
        EXPECT_GT(stats.mWaterTiles, 5);
        EXPECT_EQ(stats.mWaterTiles + stats.mWaterTilesHidden, all.mWaterTiles);
        int water = 0;
        int lost = 0;
        for (std::size_t i = 0; i < open.size(); ++i)
        {
            if (open[i] == dry[i])
                continue;
            ++water;
            lost += ChannelDistance(open[i], culled[i]) > 24 ? 1 : 0;
        }
        EXPECT_GT(water, 200);
        EXPECT_EQ(lost, 0) << "of " << water << " water pixels";
    }
}

// Two frames a moment apart differ where the water is and nowhere else.
TEST_F(TerrainDrawTest, WaterMovesAndNothingElse)
{
    Options().CloudsOn = 0;
    const Vector3 eye = Above(kShoreX, kShoreY, 40.0f);
    sScene->Look(eye, HeadingTo(eye, kLake), -0.25f);
    Ground().UpdateBackground(0.1f);
    sScene->Render();
    const std::vector<uint32_t> first = sScene->Pixels();
    Ground().UpdateBackground(0.4f);
    sScene->Render();
    const std::vector<uint32_t> second = sScene->Pixels();
    Ground().SetDrawWater(false);
    sScene->Render();
    const std::vector<uint32_t> dry = sScene->Pixels();
    Ground().SetDrawWater(true);

    int moved = 0;
    int movedOnLand = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        if (first[i] == second[i])
            continue;
        ++moved;
        movedOnLand += (first[i] == dry[i] && second[i] == dry[i]) ? 1 : 0;
    }
    EXPECT_GT(moved, 200);
    EXPECT_EQ(movedOnLand, 0);
}

TEST_F(TerrainDrawTest, LakeShoreByDayNightAndFog)
{
    const Vector3 eye = Above(kShoreX, kShoreY, 30.0f);
    struct Case
    {
        const char* name;
        float time;
        bool fog;
    };
    for (const Case& c : {Case{"shore_day", 0.0f, false}, Case{"shore_night", 0.5f, false}, Case{"shore_fog", 0.0f, true}})
    {
        SCOPED_TRACE(c.name);
        Options().FogOn = c.fog ? 1 : 0;
        sScene->SetTimeOfDay(c.time);
        Ground().MarkChanged();
        sScene->Look(eye, HeadingTo(eye, kLake), -0.12f);
        EXPECT_GT(sScene->Render(), 0);
        EXPECT_TRUE(Ground().GetDrawStats().mSkyDrawn);
        EXPECT_GT(Ground().GetDrawStats().mWaterTiles, 0);
        ExpectGolden(c.name);
    }
}
}  // namespace
}  // namespace terraintest
