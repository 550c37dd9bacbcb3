// The terrain's own pieces without a display: the normal table, texture words and co-ordinates, level of
// detail on generated maps, the culling images, clipping, the sky's rows, the frame stamp and the water.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Settings.h"
#include "terrain/GroundCell.h"
#include "terrain/Terrain.h"
#include "terrain/UnitNormalTable.h"
#include "tests/terrain/TerrainView.h"
#include "tests/terrain/TerrainFixtures.h"
#include "tools/writers/DemoScenario.h"

namespace
{
using terraintest::ViewFrame;

TEST(UnitNormalTableTest, CodesGiveTheirDirections)
{
    const double step = std::numbers::pi / 64.0;
    struct Case
    {
        int code;
        Vector3 expected;
    };
    const Case cases[] = {
        {0, {0.0f, 0.0f, 1.0f}},
        {1, {1.0f, 0.0f, 0.0f}},
        {2, {static_cast<float>(std::cos(step)), 0.0f, static_cast<float>(std::sin(step))}},
        {33, {static_cast<float>(std::cos(step)), static_cast<float>(std::sin(step)), 0.0f}},
        {4096, {0.0490086f, -0.0024076f, 0.9987955f}},
        // Codes a damaged file may hold read as straight up.
        {-1, {0.0f, 0.0f, 1.0f}},
        {4097, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        const Vector3& n = GetUnitNormal(c.code);
        EXPECT_NEAR(n.x, c.expected.x, 1e-6f) << c.code;
        EXPECT_NEAR(n.y, c.expected.y, 1e-6f) << c.code;
        EXPECT_NEAR(n.z, c.expected.z, 1e-6f) << c.code;
    }
    for (int code = 0; code < kUnitNormalCount; ++code)
        ASSERT_NEAR(GetUnitNormal(code).Length(), 1.0f, 1e-6f) << code;
}

TEST(TextureWordTest, CornerSetsGiveTransitionCases)
{
    struct Case
    {
        uint32_t word;
        int transition;
        int set;
    };
    const Case cases[] = {
        {0x00000000, 0, 0}, {0x02020202, 0, 2}, {0x03040506, 0, 3},  // all set: corner 0's set
        {0x00030303, 1, 3}, {0x03000303, 2, 3}, {0x03030003, 3, 3}, {0x03030300, 4, 3},
        {0x03030000, 5, 3}, {0x03000003, 6, 3}, {0x00000303, 7, 3}, {0x00030300, 8, 3},
        {0x03000300, 0, 0},  // opposite corners: no transition
        {0xFFFFFFFF, 0, 15},  // grid bytes of 0 read as set 15; drawing falls back to set 0
        {0x10101010, 0, 0},   // only the low four bits count
    };
    for (const Case& c : cases)
    {
        int set = -1;
        EXPECT_EQ(DecodeTextureWord(c.word, set), c.transition) << std::hex << c.word;
        EXPECT_EQ(set, c.set) << std::hex << c.word;
    }
}

TEST(TextureWordTest, PlanarCoordinatesPerAxis)
{
    const Vector3 origin(64.0f, 96.0f, 32.0f);
    const Vector3 p(80.0f, 104.0f, 48.0f);
    struct Case
    {
        int axis;
        float u;
        float v;
    };
    for (const Case& c : {Case{0, 0.5f, 0.25f}, Case{1, 0.5f, 0.5f}, Case{2, 0.5f, 0.25f}})
    {
        float u = 0.0f, v = 0.0f;
        GetTextureCoordinates(p, origin, u, v, c.axis);
        EXPECT_FLOAT_EQ(u, c.u) << c.axis;
        EXPECT_FLOAT_EQ(v, c.v) << c.axis;
    }
    // The far edge of a tile stays inside it.
    float u = 0.0f, v = 0.0f;
    GetTextureCoordinates(Vector3(96.0f, 128.0f, 0.0f), origin, u, v, 0);
    EXPECT_FLOAT_EQ(u, 0.99f);
    EXPECT_FLOAT_EQ(v, 0.99f);
}

TEST(ClipTest, PolygonsAgainstTheViewVolume)
{
    const float bounds[6] = {-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
    Vector4 out[16];
    const Vector4 inside[3] = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, 1}};
    int count = 3;
    ASSERT_TRUE(ClipToViewVolume(bounds, count, inside, out));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[1].x, 0.5f);

    const Vector4 outside[3] = {{2, 0, 0.5f, 1}, {3, 0, 0.5f, 1}, {2, 1, 0.5f, 1}};
    count = 3;
    EXPECT_FALSE(ClipToViewVolume(bounds, count, outside, out));
    EXPECT_EQ(count, 0);

    // Half across the right side: the crossing points lie on x = w.
    const Vector4 across[3] = {{0, 0, 0.5f, 1}, {2, 0, 0.5f, 1}, {0, 0.5f, 0.5f, 1}};
    count = 3;
    ASSERT_TRUE(ClipToViewVolume(bounds, count, across, out));
    EXPECT_EQ(count, 4);
    for (int i = 0; i < count; ++i)
        EXPECT_LE(out[i].x, out[i].w + 1e-6f);

    // Partly behind the eye: only what lies in front is kept.
    const Vector4 behind[3] = {{0, 0, 0.5f, 1}, {0.2f, 0, -2.0f, -1}, {0, 0.2f, 0.5f, 1}};
    count = 3;
    ASSERT_TRUE(ClipToViewVolume(bounds, count, behind, out));
    for (int i = 0; i < count; ++i)
    {
        EXPECT_GE(out[i].z, -1e-6f);
        EXPECT_GT(out[i].w, 0.0f);
    }
}

TEST(SkyTest, RayMeetsTheSphereFromInside)
{
    Vector3 hit;
    float t = 0.0f;
    ASSERT_TRUE(IntersectRayWithSky(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, -90), 100.0f, hit, t));
    EXPECT_FLOAT_EQ(t, 10.0f);
    EXPECT_FLOAT_EQ(hit.z, 10.0f);
    EXPECT_FALSE(IntersectRayWithSky(Vector3(0, 0, 500), Vector3(0, 0, 1), Vector3(0, 0, 0), 100.0f, hit, t));
}

// Flat maps, stepped maps and lakes loaded without a display; the view is set as the game sets it.
class TerrainMeshTest : public testing::Test
{
protected:
    TerrainMeshTest() : mCurrent(mDir.Path())
    {
        std::strcpy(mSettings.TempPath, ".\\Temp\\");
        std::filesystem::create_directories(mDir.Path() / "temp");
        terraintest::TestTerrain().mSettings = &mSettings;
        Renderer& renderer = TheRenderer();
        renderer.mProjection.mAspectRatio = 640.0f / 480.0f;
        renderer.mProjection.mFieldOfView = 0.5f * std::numbers::pi_v<float>;
        renderer.mProjection.mFarClip = 728.0f;
        mViewport.mData.mWidth = 640;
        mViewport.mData.mHeight = 480;
        renderer.mCurrentViewport = &mViewport;
    }
    ~TerrainMeshTest() override
    {
        terraintest::TestTerrain().mSettings = nullptr;
        Renderer& renderer = TheRenderer();
        renderer.mCurrentViewport = nullptr;
        renderer.mProjection = ProjectionParameters{};
        renderer.ResetTransforms();
        SetTerrainDetail(3, 8.0f);
    }

    std::unique_ptr<Terrain> Load(tools::HeightFunction height, float waterLevel = -1.0f)
    {
        tools::QuadrantMap map;
        map.quadrantsPerSide = 3;
        map.height = std::move(height);
        map.waterLevel = waterLevel;
        mDir.Write("terrain/map.tgf", tools::QuadrantFileBytes(map));
        auto terrain = std::make_unique<Terrain>();
        EXPECT_EQ(terrain->Load("terrain\\map.tgf", nullptr, 0, nullptr), 0) << mLog.Text();
        return terrain;
    }

    // The eye at `eye` looking along the heading with the pitch: the terrain's and the renderer's view.
    static void Look(Terrain& terrain, const Vector3& eye, float heading, float pitch)
    {
        const Matrix4 frame = ViewFrame(eye, heading, pitch);
        TheRenderer().SetViewMatrix(terraintest::RendererView(frame));
        terrain.UpdateResidentQuadrants(eye, frame);
    }

    // The drawn nodes of every block (stamped this frame and drawn at their own level), by level.
    static std::vector<int> DrawnLevels(const Terrain& terrain)
    {
        std::vector<int> levels(QuadtreeBlock::kLevels, 0);
        for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
        {
            if (!terrain.GetSlotRecord(slot))
                continue;
            const QuadtreeBlock& block = terrain.GetBlock(slot);
            for (int level = 0; level < QuadtreeBlock::kLevels; ++level)
                for (int i = 0; i < (1 << (2 * level)); ++i)
                {
                    const QuadtreeNode& node = block.mLevels[level][i];
                    if (node.mStamp == terrain.GetFrameStamp() && node.mDepth == level)
                        ++levels[level];
                }
        }
        return levels;
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    Settings mSettings;
    Viewport mViewport;
};

float Flat(float, float)
{
    return 100.0f;
}

TEST_F(TerrainMeshTest, FlatGroundCollapsesToOneQuadPerBlock)
{
    auto terrain = Load(Flat);
    Look(*terrain, Vector3(1536, 1536, 300), 0.0f, -0.6f);
    const int triangles = terrain->Draw();
    const std::vector<int> levels = DrawnLevels(*terrain);
    EXPECT_GT(levels[0], 0);
    EXPECT_EQ(triangles, 2 * levels[0]);
    EXPECT_EQ(terrain->GetDrawStats().mNodesDrawn, levels[0]);

    // Detail 0 refines every node to the finest level where the images allow.
    SetTerrainDetail(3, 0.0f);
    terrain->MarkChanged();
    const int fine = terrain->Draw();
    const std::vector<int> refined = DrawnLevels(*terrain);
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(refined[level], 0) << level;
    EXPECT_GT(refined[6], 0);
    EXPECT_LE(refined[6], terrain->GetDrawStats().mBlocksDrawn * 4096);
    EXPECT_EQ(fine, 2 * refined[6]);
}

TEST_F(TerrainMeshTest, ForcedDetailDrawsFansBesideTheRefinedNodes)
{
    auto terrain = Load(Flat);
    Look(*terrain, Vector3(1536, 1536, 300), 0.0f, -0.6f);
    terrain->ForceHighDetail(Vector2(1600, 1500), Vector2(1610, 1510));
    const int withFans = terrain->Draw();
    const Terrain::DrawStats fans = terrain->GetDrawStats();
    EXPECT_GT(DrawnLevels(*terrain)[6], 0);
    EXPECT_GT(fans.mFans, 0);

    terrain->ToggleTransition();
    terrain->MarkChanged();
    const int plain = terrain->Draw();
    EXPECT_EQ(terrain->GetDrawStats().mFans, 0);
    EXPECT_EQ(terrain->GetDrawStats().mNodesDrawn, fans.mNodesDrawn);
    // A fan takes in the extra vertices along its deeper side: one more triangle each, and two for the
    // centre.
    EXPECT_GT(withFans, plain + 2 * fans.mFans);
}

TEST_F(TerrainMeshTest, GroundUnderWaterIsNotDrawn)
{
    auto terrain = Load(Flat, 150.0f);
    Look(*terrain, Vector3(1536, 1536, 300), 0.0f, -0.6f);
    EXPECT_EQ(terrain->Draw(), 0);
    EXPECT_EQ(terrain->GetDrawStats().mNodesDrawn, 0);
}

TEST_F(TerrainMeshTest, AnUnmovedViewKeepsItsTriangulation)
{
    auto terrain = Load(terraintest::SteppedHeight);
    const Vector3 eye(1536, 1536, 300);
    Look(*terrain, eye, 0.5f, -0.5f);
    const int first = terrain->Draw();
    const int16_t stamp = terrain->GetFrameStamp();
    Look(*terrain, eye, 0.5f, -0.5f);
    EXPECT_EQ(terrain->Draw(), first);
    EXPECT_EQ(terrain->GetFrameStamp(), stamp);

    // The stamp never becomes 0 or negative.
    terrain->SetFrameStamp(32767);
    Look(*terrain, eye, 0.6f, -0.5f);
    terrain->Draw();
    EXPECT_EQ(terrain->GetFrameStamp(), 1);
}

TEST_F(TerrainMeshTest, HeightsFollowTheDrawnMesh)
{
    const auto hill = [](float x, float y)
    { return 100.0f + 80.0f * std::sin(x / 400.0f) * std::cos(y / 300.0f); };
    auto terrain = Load(hill);
    // Before anything is drawn the finest triangles answer, as the file does.
    for (const Vector2 p : {Vector2(1500.5f, 1600.25f), Vector2(1290.0f, 1810.0f)})
        EXPECT_NEAR(terrain->GetHeight(p.x, p.y), terrain->GetFileHeight(p.x, p.y), 1e-3f);

    SetTerrainDetail(3, 1000.0f);
    Look(*terrain, Vector3(1536, 1536, 600), 0.0f, -0.8f);
    terrain->Draw();
    const std::vector<int> levels = DrawnLevels(*terrain);
    ASSERT_GT(levels[0], 0) << "coarse enough to stop at the roots";
    // Grid corners of the coarse quads are shared; inside, the coarse plane answers.
    EXPECT_NEAR(terrain->GetHeight(1024.0f, 1024.0f), terrain->GetFileHeight(1024.0f, 1024.0f), 1e-3f);
    EXPECT_GT(std::fabs(terrain->GetHeight(1500.0f, 1300.0f) - terrain->GetFileHeight(1500.0f, 1300.0f)), 1.0f);
}

TEST_F(TerrainMeshTest, HeightsInsideEachDrawnNodeLieOnItsTriangles)
{
    const auto hill = [](float x, float y)
    { return 100.0f + 80.0f * std::sin(x / 400.0f) * std::cos(y / 300.0f); };
    auto terrain = Load(hill);
    // Coarse far away, fine near the eye: drawn nodes of several levels side by side.
    SetTerrainDetail(3, 40.0f);
    Look(*terrain, Vector3(1536, 1536, 300), 0.3f, -0.6f);
    terrain->Draw();
    constexpr float kCell = 16.0f;
    // Corners, the low edges (a node holds them, not its high ones), the midlines where its children
    // meet, and the diagonal between its triangles.
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.999f};
    std::vector<int> checkedByLevel(QuadtreeBlock::kLevels, 0);
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        const QuadrantRecord* record = terrain->GetSlotRecord(slot);
        if (!record)
            continue;
        const QuadtreeBlock& block = terrain->GetBlock(slot);
        for (int level = 0; level < QuadtreeBlock::kLevels; ++level)
            for (int i = 0; i < (1 << (2 * level)); ++i)
            {
                const QuadtreeNode& node = block.mLevels[level][i];
                if (node.mStamp != terrain->GetFrameStamp() || node.mDepth != level)
                    continue;
                const float x0 = record->mOriginX + kCell * node.mCorners[0][0];
                const float y0 = record->mOriginY + kCell * node.mCorners[0][1];
                const float side = kCell * static_cast<float>(node.Size());
                const float h0 = terrain->GetFileHeight(x0, y0);
                const float h1 = terrain->GetFileHeight(x0 + side, y0);
                const float h2 = terrain->GetFileHeight(x0 + side, y0 + side);
                const float h3 = terrain->GetFileHeight(x0, y0 + side);
                for (float fu : fractions)
                    for (float fv : fractions)
                    {
                        // Lower triangle (corners 0, 1, 2) below the diagonal, upper (0, 2, 3) on and above.
                        const float expected = fv < fu ? h0 + (h1 - h0) * fu + (h2 - h1) * fv
                                                       : h0 + (h3 - h0) * fv + (h2 - h3) * fu;
                        const float x = x0 + fu * side;
                        const float y = y0 + fv * side;
                        ASSERT_NEAR(terrain->GetHeight(x, y), expected, 2e-2f)
                            << "level " << level << " node " << i << " at " << x << ", " << y;
                    }
                ++checkedByLevel[level];
            }
    }
    int levelsSeen = 0;
    for (int count : checkedByLevel)
        levelsSeen += count > 0 ? 1 : 0;
    EXPECT_GE(levelsSeen, 2) << "drawn nodes of more than one level";
}

// A walk over node sides, the midlines where children meet and the diagonals between triangles: each side
// from below and exactly on it, then a slanted line in small steps.
std::vector<Vector2> WalkOverNodeEdges()
{
    std::vector<Vector2> points;
    for (float gy = 1472.0f; gy <= 1600.0f; gy += 16.0f)
        for (float gx = 1472.0f; gx <= 1728.0f; gx += 16.0f)
        {
            const float below = std::nextafter(gy, 0.0f);
            for (const Vector2 p : {Vector2(std::nextafter(gx, 0.0f), gy), Vector2(gx, gy), Vector2(gx, below),
                                    Vector2(gx + 5.0f, gy + 5.0f), Vector2(gx + 5.0f, std::nextafter(gy + 5.0f, 0.0f)),
                                    Vector2(gx + 9.5f, gy + 3.25f), Vector2(gx + 3.25f, gy + 9.5f)})
                points.push_back(p);
        }
    for (int i = 0; i < 800; ++i)
        points.emplace_back(1470.0f + 0.37f * static_cast<float>(i), 1465.0f + 0.23f * static_cast<float>(i));
    return points;
}

// Walks the points with one kept cell; every answer must be the fresh search's, bit for bit (the first
// that is not is reported). The share of points the cell answered without a search.
double WalkWithCell(const Terrain& terrain, GroundCell& cell, const std::vector<Vector2>& points)
{
    int kept = 0;
    for (const Vector2 p : points)
    {
        kept += cell.epoch == terrain.GetMeshEpoch() && cell.Holds(p.x, p.y) ? 1 : 0;
        const float fresh = terrain.GetHeight(p.x, p.y);
        const float fromCell = terrain.GetHeight(p.x, p.y, cell);
        if (fromCell != fresh)
        {
            ADD_FAILURE() << "at " << p.x << ", " << p.y << ": " << fromCell << " kept, " << fresh << " searched";
            break;
        }
    }
    return static_cast<double>(kept) / static_cast<double>(points.size());
}

TEST_F(TerrainMeshTest, AKeptCellAnswersWhatAFreshSearchAnswersThroughEveryChangeOfTheMesh)
{
    const auto hill = [](float x, float y)
    { return 100.0f + 80.0f * std::sin(x / 400.0f) * std::cos(y / 300.0f); };
    auto terrain = Load(hill);
    const std::vector<Vector2> walk = WalkOverNodeEdges();
    const Vector3 eye(1536, 1536, 300);
    // Each change is made with the cell of the walk before it still kept.
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"nothing drawn", [&] { Look(*terrain, eye, 0.3f, -0.6f); }},
        {"coarse",
         [&]
         {
             SetTerrainDetail(3, 1000.0f);
             Look(*terrain, Vector3(1536, 1536, 600), 0.0f, -0.8f);
             terrain->Draw();
         }},
        {"finest",
         [&]
         {
             SetTerrainDetail(3, 0.0f);
             terrain->MarkChanged();
             terrain->Draw();
         }},
        {"levels side by side",
         [&]
         {
             SetTerrainDetail(3, 40.0f);
             Look(*terrain, eye, 0.3f, -0.6f);
             terrain->Draw();
         }},
        {"the view turned", [&]
         {
             Look(*terrain, eye, 2.0f, -0.5f);
             terrain->Draw();
         }},
        {"detail forced", [&]
         {
             terrain->ForceHighDetail(Vector2(1500, 1500), Vector2(1560, 1530));
             terrain->Draw();
         }},
        {"the stamp moved on without a draw",
         [&] { terrain->SetFrameStamp(static_cast<int16_t>(terrain->GetFrameStamp() + 7)); }},
        {"another map read", [&]
         {
             tools::QuadrantMap map = terraintest::SteppedMap(3);
             mDir.Write("terrain/map.tgf", tools::QuadrantFileBytes(map));
             ASSERT_EQ(terrain->Load("terrain\\map.tgf", nullptr, 0, nullptr), 0);
             Look(*terrain, eye + Vector3(1024, 0, 0), 0.3f, -0.6f);
             terrain->Draw();
         }},
        {"another terrain", [&]
         {
             terrain = Load(hill);
             Look(*terrain, eye, 0.3f, -0.6f);
             terrain->Draw();
         }},
    };
    GroundCell cell;
    // Before any quadrant is resident the file answers, and no cell is kept.
    EXPECT_EQ(WalkWithCell(*terrain, cell, walk), 0.0);
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        change.make();
        // Walked twice: the second time, the cell kept from the end of the first is met at the start.
        WalkWithCell(*terrain, cell, walk);
        EXPECT_GT(WalkWithCell(*terrain, cell, walk), 0.5) << "most points answered by the kept cell";
    }
}

TEST_F(TerrainMeshTest, QuadrantsOffTheGridOfWholeQuadrantsKeepNoCell)
{
    // Every record's origin moved half a cell along x: the squares of neighbours overlap.
    tools::QuadrantMap map = terraintest::SteppedMap(3);
    std::string bytes = tools::QuadrantFileBytes(map);
    for (int k = 0; k < 9; ++k)
    {
        const std::size_t at = tools::kQuadrantHeaderBytes + static_cast<std::size_t>(k) * tools::kQuadrantRecordBytes;
        float origin = 0.0f;
        std::memcpy(&origin, bytes.data() + at, sizeof origin);
        origin += 8.0f;
        std::memcpy(bytes.data() + at, &origin, sizeof origin);
    }
    mDir.Write("terrain/map.tgf", bytes);
    Terrain terrain;
    ASSERT_EQ(terrain.Load("terrain\\map.tgf", nullptr, 0, nullptr), 0);
    Look(terrain, Vector3(1536, 1536, 300), 0.3f, -0.6f);
    terrain.Draw();
    GroundCell cell;
    EXPECT_EQ(WalkWithCell(terrain, cell, WalkOverNodeEdges()), 0.0);
    EXPECT_EQ(cell.epoch, 0u);
}

TEST_F(TerrainMeshTest, CullingImagesMarkTheViewsWedge)
{
    auto terrain = Load(Flat);
    const Vector3 eye(1536, 1536, 110);
    // Level, looking along +x from the middle of the resident area.
    Look(*terrain, eye, 0.0f, 0.0f);
    ASSERT_EQ(terrain->GetFootprintCount(), 3);
    const CullingImage& finest = terrain->GetCullingImage(6);
    const auto marked = [&](const CullingImage& image, float x, float y)
    {
        const int cx = static_cast<int>((x - image.mOriginX) * image.mScale);
        const int cy = static_cast<int>((y - image.mOriginY) * image.mScale);
        return image.mCells[static_cast<std::size_t>(cy) * image.mSide + cx] != 0;
    };
    EXPECT_TRUE(marked(finest, eye.x, eye.y));
    EXPECT_TRUE(marked(finest, eye.x + 600, eye.y));
    EXPECT_TRUE(marked(finest, eye.x - 60, eye.y)) << "four pixels of margin behind the eye";
    EXPECT_FALSE(marked(finest, eye.x - 100, eye.y));
    EXPECT_FALSE(marked(finest, eye.x + 100, eye.y + 400)) << "outside the wedge";
    EXPECT_TRUE(terrain->IsPointVisible(eye.x + 300, eye.y));
    EXPECT_FALSE(terrain->IsPointVisible(eye.x - 300, eye.y));
    // Every coarser level contains the finer marks.
    for (int level = 5; level >= 0; --level)
    {
        const CullingImage& coarse = terrain->GetCullingImage(level);
        const CullingImage& fine = terrain->GetCullingImage(level + 1);
        for (int y = 0; y < fine.mSide; ++y)
            for (int x = 0; x < fine.mSide; ++x)
            {
                if (fine.mCells[static_cast<std::size_t>(y) * fine.mSide + x])
                {
                    ASSERT_TRUE(coarse.mCells[static_cast<std::size_t>(y / 2) * coarse.mSide + x / 2]) << level;
                }
            }
    }

    // The edge lists are logged once per request.
    terrain->LogNextCullingEdges();
    terrain->UpdateCullingImages();
    terrain->UpdateCullingImages();
    const std::string log = mLog.Text();
    const std::size_t first = log.find("edge lists (y:l->r)");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("edge lists (y:l->r)", first + 1), std::string::npos);

    // An outline that collapses to fewer than three pixels marks nothing.
    terrain->SetViewFootprint(eye, eye, eye + Vector3(4, 0, 0), eye, eye + Vector3(4, 0, 0), eye);
    EXPECT_FALSE(terrain->UpdateCullingImages());
    for (int level = 0; level < terrain->GetCullingImageCount(); ++level)
        for (uint8_t cell : terrain->GetCullingImage(level).mCells)
            ASSERT_EQ(cell, 0) << level;
}

TEST_F(TerrainMeshTest, ASquareIsSeenWhenItsCentreOrACornerIs)
{
    auto terrain = Load(Flat);
    const Vector3 eye(1536, 1536, 110);
    const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // Squares across the wedge's edges, the eye's margin and beyond the image, against the five points
    // asked one by one; counts the squares each corner alone makes seen.
    const auto sweep = [&](std::array<int, 4>& seenByCornerAlone)
    {
        seenByCornerAlone = {};
        for (float r : {0.0f, 3.0f, 20.0f, 90.0f})
            for (float y = eye.y - 2000.0f; y <= eye.y + 2000.0f; y += 37.0f)
                for (float x = eye.x - 2000.0f; x <= eye.x + 2000.0f; x += 41.0f)
                {
                    const bool centre = terrain->IsPointVisible(x, y);
                    bool any = centre;
                    for (int k = 0; k < 4; ++k)
                    {
                        const bool corner =
                            terrain->IsPointVisible(x + corners[k][0] * r, y + corners[k][1] * r);
                        bool others = centre;
                        for (int j = 0; j < 4; ++j)
                            others = others || (j != k && terrain->IsPointVisible(x + corners[j][0] * r,
                                                                                  y + corners[j][1] * r));
                        seenByCornerAlone[k] += corner && !others ? 1 : 0;
                        any = any || corner;
                    }
                    ASSERT_EQ(terrain->IsSquareVisible(x, y, r), any) << x << " " << y << " " << r;
                }
    };
    std::array<int, 4> alone{};
    for (float heading : {0.0f, 2.3f})
    {
        SCOPED_TRACE(heading);
        Look(*terrain, eye, heading, 0.0f);
        sweep(alone);
        for (int k = 0; k < 4; ++k)
            EXPECT_GT(alone[k], 0) << "corner " << k;
    }
    // An outline that collapses marks nothing, and nothing is seen.
    terrain->SetViewFootprint(eye, eye, eye + Vector3(4, 0, 0), eye, eye + Vector3(4, 0, 0), eye);
    ASSERT_FALSE(terrain->UpdateCullingImages());
    sweep(alone);
    EXPECT_FALSE(terrain->IsSquareVisible(eye.x, eye.y, 10.0f));
    // Nor by a terrain whose images were never built.
    Terrain empty;
    EXPECT_FALSE(empty.IsSquareVisible(eye.x, eye.y, 10.0f));
}

TEST_F(TerrainMeshTest, SkyCoversWhatLiesAboveTheHorizon)
{
    auto terrain = Load(Flat);
    terrain->SetSkyHeight(1500.0f);
    terrain->SetSkyTextureScale(1.0f / 1024.0f);
    const Vector3 eye(1536, 1536, 300);
    struct Case
    {
        const char* what;
        float pitch;
        int vertices;
    };
    // 480 rows: 15 rows of vertices when the horizon lies at or below the bottom.
    for (const Case& c : {Case{"looking up", 0.8f, 30}, Case{"level", 0.0f, 14}, Case{"looking down", -1.2f, 0}})
    {
        SCOPED_TRACE(c.what);
        Look(*terrain, eye, 0.0f, c.pitch);
        const Vector3 ahead(std::cos(c.pitch), 0.0f, std::sin(c.pitch));
        terrain->DrawSkyDome(eye + ahead * 500.0f, eye);
        EXPECT_EQ(terrain->GetSkyVertexCount(), c.vertices);
        for (int i = 0; i + 1 < terrain->GetSkyVertexCount(); i += 2)
        {
            EXPECT_LT(terrain->GetSkyVertices()[i].x, terrain->GetSkyVertices()[i + 1].x);
            EXPECT_FLOAT_EQ(terrain->GetSkyVertices()[i].z, 0.99f);
        }
    }
    // Nothing is drawn without a direction to look, without a viewport, or without a sky.
    Look(*terrain, eye, 0.0f, 0.8f);
    terrain->DrawSkyDome(eye, eye);
    EXPECT_EQ(terrain->GetSkyVertexCount(), 0) << "no direction";
    EXPECT_FALSE(terrain->GetDrawStats().mSkyDrawn);
    Renderer& renderer = TheRenderer();
    Viewport* const viewport = renderer.mCurrentViewport;
    renderer.mCurrentViewport = nullptr;
    terrain->DrawSkyDome(eye + Vector3(0.7f, 0, 0.7f) * 500.0f, eye);
    EXPECT_EQ(terrain->GetSkyVertexCount(), 0) << "no viewport";
    renderer.mCurrentViewport = viewport;
    terrain->SetSkyHeight(-1.0f);
    terrain->DrawSkyDome(eye + Vector3(0.7f, 0, 0.7f) * 500.0f, eye);
    EXPECT_EQ(terrain->GetSkyVertexCount(), 0) << "no sky";
}

// The demo's sky, seen level from near the ground with fog on: the rows high on the screen keep most of the
// cloud picture and it fades towards the horizon; the sphere must hang low enough for the fog's reach.
TEST_F(TerrainMeshTest, TheDemoSkyShowsItsCloudsAboveTheHorizonAndFadesTowardsIt)
{
    auto terrain = Load(Flat);
    const tools::KstEnvironment environment = tools::BuildKestruneScenario().environment;
    terrain->SetSkyHeight(environment.skyHeight);
    terrain->SetSkyTextureScale(environment.skyScale);
    mSettings.FogOn = 1;
    const Vector3 eye(1536, 1536, 120);
    Look(*terrain, eye, 0.0f, 0.0f);
    terrain->DrawSkyDome(eye + Vector3(500.0f, 0.0f, 0.0f), eye);
    const int count = terrain->GetSkyVertexCount();
    ASSERT_GE(count, 4);
    const auto alpha = [&](int i) { return terrain->GetSkyVertices()[i].color >> 24; };
    EXPECT_GE(alpha(0), 160u) << "the top of the screen";
    EXPECT_LT(alpha(count - 1), alpha(0)) << "the horizon";
    for (int i = 2; i < count; i += 2)
        EXPECT_LE(alpha(i), alpha(i - 2)) << "row " << i / 2;
}

TEST_F(TerrainMeshTest, WaterTilesAndTheirShades)
{
    auto terrain = Load(terraintest::SteppedHeight, 120.0f);
    const float calm[2] = {0.0f, 0.0f};
    const float frequencies[2] = {2.9f, 1.5f};
    const float phases[2] = {0.0f, 0.5f};

    // Flat quads four units larger than their size without waves; grids with them, from the next tick.
    mSettings.WaterOn = 0;
    terrain->BuildWater();
    terrain->UpdateBackground(0.0f);
    const int sides[3] = {132, 68, 36};
    for (int c = 0; c < 3; ++c)
    {
        const WaterSurface* surface = terrain->GetWaterSurface(c);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetWidth(), 2);
        ASSERT_NE(surface->GetVertex(3), nullptr);
        EXPECT_FLOAT_EQ(surface->GetVertex(3)->x, static_cast<float>(sides[c]));
    }
    mSettings.WaterOn = 1;
    terrain->UpdateBackground(0.1f);
    EXPECT_EQ(terrain->GetWaterSurface(0)->GetWidth(), 9);
    EXPECT_EQ(terrain->GetWaterSurface(2)->GetWidth(), 3);

    // A calm lake takes the middle shade instead of dividing by nothing.
    terrain->SetWaterLayerSettings(calm, frequencies, phases);
    terrain->BuildWater();
    terrain->AnimateWater();
    const WaterSurface* surface = terrain->GetWaterSurface(0);
    const int middle = (surface->GetLowerShade() + surface->GetUpperShade() + 1) / 2;
    const uint32_t grey = surface->GetVertex(40)->color & 0xFF;
    EXPECT_NEAR(static_cast<int>(grey), middle, 1);

    // A dark background gives shades of 25 to 100.
    if (DayNightCycle* cycle = terrain->GetDayNightCycle())
    {
        const int32_t dark[12] = {10, 10, 40, 10, 10, 40, 10, 10, 40, 10, 10, 40};
        const int32_t light[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        const float intensities[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        ASSERT_TRUE(cycle->BuildKeys(600, 150, dark, light, intensities));
        cycle->SetTime(0.0f);
    }
    terrain->AnimateWater();
    EXPECT_EQ(terrain->GetWaterSurface(1)->GetLowerShade(), 25);
    EXPECT_EQ(terrain->GetWaterSurface(1)->GetUpperShade(), 100);
}

TEST_F(TerrainMeshTest, NoWaterLevelNoWater)
{
    auto terrain = Load(terraintest::SteppedHeight);
    terrain->BuildWater();
    Look(*terrain, Vector3(1536, 1536, 300), 0.0f, -0.6f);
    terrain->UpdateBackground(0.5f);
    terrain->Draw();
    EXPECT_EQ(terrain->GetDrawStats().mWaterTiles, 0);
    ASSERT_NE(terrain->GetWaterSurface(0), nullptr);
    EXPECT_EQ(terrain->GetWaterSurface(0)->GetTime(), 0.0f);
}

TEST(WaterSurfaceTest, AtMostThreeMaterials)
{
    testsupport::LogCapture log;
    Material* const materials[4] = {};
    WaterSurface surface;
    surface.Build(3, 3, 16.0f, 16.0f, 4, materials, 0.0f, 0.0f);
    EXPECT_NE(log.Text().find("hey! i can only handle 3 water materials..."), std::string::npos);
    EXPECT_EQ(surface.GetMaterialCount(), 3);
    EXPECT_EQ(surface.GetModelData()->GetFaceCount(), 8);
}
}  // namespace
