/*
 * Loads whole maps through Terrain::Load from a temporary folder made the current directory and
 * checks the return value, the log and the state afterwards. The maps are written by the test,
 * plain or Huffman-compressed, and Terrain reads its settings through the shared terrain context
 * that the fixture fills. Further tests move the eye and watch which quadrants the atlas keeps
 * resident. Load returns 0 on success and 1 on failure.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "terrain/Terrain.h"
#include "tests/terrain/TerrainFixtures.h"
#include "tools/writers/HuffmanWriter.h"

using namespace terraintest;

namespace
{
// Gives each test its own current directory, log capture and settings, so relative map names find
// only what the test has written.
class TerrainLoadTest : public testing::Test
{
protected:
    TerrainLoadTest() : mCurrent(mDir.Path())
    {
        mSettings = std::make_unique<Settings>();
        // The setting is spelled with backslashes and a capital, while the folder made below is
        // lower case, so loading also depends on such names being matched to what is on disk.
        std::strcpy(mSettings->TempPath, ".\\Temp\\");
        std::filesystem::create_directories(mDir.Path() / "temp");
        // The context gets a plain pointer and the fixture keeps ownership.
        terraintest::TestTerrain().mSettings = mSettings.get();
    }
    // Runs before the members are destroyed, so the context never points at freed settings.
    ~TerrainLoadTest() override { terraintest::TestTerrain().mSettings = nullptr; }

    // The lines of the log in the order they came, one piece each.
    bool LoggedInOrder(const std::vector<std::string>& pieces) const
    {
        std::size_t from = 0;
        for (const std::string& piece : pieces)
        {
            from = mLog.Text().find(piece, from);
            if (from == std::string::npos)
                return false;
            // Moves past the piece just found, so the next must come later and a repeated piece
            // needs a second occurrence.
            from += piece.size();
        }
        return true;
    }

    // Must stay before mCurrent, which is built from its path. In reverse order, mCurrent is then
    // destroyed before the folder.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    std::unique_ptr<Settings> mSettings;
};

// Load logs these lines in this order even when it fails, so they serve the failing cases too.
const std::vector<std::string> kLoadLines = {"reading terrain from ", "creating materials",
                                             "terrain textures from kst file", "creating culling images",
                                             "initializing map"};

// A grid of the atlas's side (one byte per 32 x 32 units, row 0 the highest y) with one marked byte.
std::unique_ptr<uint8_t[]> GridWithMark(int side, int xi, int yi, uint8_t value)
{
    auto grid = std::make_unique<uint8_t[]>(static_cast<std::size_t>(side) * side);
    // Rows run from the highest y down: with side 96, yi = 20 is row 75, and xi = 10 gives index
    // 75 * 96 + 10 = 7210. All other bytes stay 0.
    grid[static_cast<std::size_t>(side - 1 - yi) * side + xi] = value;
    return grid;
}
}  // namespace

TEST_F(TerrainLoadTest, SmallMapLoads)
{
    const std::string bytes = tools::QuadrantFileBytes(SteppedMap(3, 110.0f));
    mDir.Write("terrain/small.tgf", bytes);
    // 3 quadrants of 64 cells of 16 units are 3072 units, and at 32 units a byte that makes 96.
    const int side = 3 * 64 * 16 / 32;
    std::vector<uint8_t> sets(2 * Terrain::kTextureRecordBytes, 0);
    std::memcpy(&sets[4], "grass", 5);

    Terrain terrain;
    // release() passes the grid on as a raw pointer, so the test does not free it afterwards.
    ASSERT_EQ(terrain.Load(".\\Terrain\\small.tgf", GridWithMark(side, 10, 20, 2).release(), 2, sets.data(),
                           static_cast<std::size_t>(side) * side),
              0)
        << mLog.Text();
    EXPECT_TRUE(LoggedInOrder(kLoadLines)) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("atlas is initialized"));
    EXPECT_EQ(terrain.GetWorldSide(), 3072.0f);
    EXPECT_EQ(terrain.GetTextureSetCount(), 2);
    EXPECT_EQ(terrain.GetCullingImageCount(), Terrain::kCullingLevels);
    ASSERT_NE(terrain.GetDayNightCycle(), nullptr);
    const uint32_t* view = terrain.GetStartView();
    // The view is an array of 32-bit words, of which words 2 and 3 carry the map's side as float
    // bits.
    EXPECT_EQ(std::bit_cast<float>(view[2]), 3072.0f);
    EXPECT_EQ(std::bit_cast<float>(view[3]), 3072.0f);

    TerrainAtlas& atlas = *terrain.GetAtlas();
    // The point (320, 640) falls in grid cell (10, 20), where the marked byte 2 names set 1. The
    // unmarked byte 0 at the origin gives -1.
    EXPECT_EQ(atlas.GetTextureIndex(320.0f, 640.0f), 1) << "a grid byte of k names texture set k - 1";
    EXPECT_EQ(atlas.GetTextureIndex(0.0f, 0.0f), -1);

    // Heights come from the file, clamped to the map.
    struct Case
    {
        const char* what;
        float x;
        float y;
        float height;
    };
    // Here the position itself is clamped, unlike QuadrantFile's height, which follows the edge
    // cell's plane. The expected heights are 160, 140 and 120, and continuing the plane down to y
    // = -1 would give a little less than 120.
    const Case cases[] = {
        {"sample", 160.0f, 320.0f, SteppedHeight(160.0f, 320.0f)},
        {"left of the map", -300.0f, 320.0f, SteppedHeight(0.0f, 320.0f)},
        {"below the map", 160.0f, -1.0f, SteppedHeight(160.0f, 0.0f)},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(terrain.GetFileHeight(c.x, c.y), c.height) << c.what;

    // Every quadrant of a 3 x 3 map is resident wherever the eye is, the far edge included.
    for (const Vector3& eye : {Vector3(0.0f, 0.0f, 0.0f), Vector3(3000.0f, 100.0f, 0.0f),
                               Vector3(2048.0f, 2048.0f, 0.0f), Vector3(1500.0f, 1e9f, 0.0f)})
    {
        // The resident block is 3 x 3 around the eye's quadrant, which is held one quadrant inside
        // the map. On this map that always means quadrant (1, 1), however far away the eye is.
        terrain.UpdateResidentQuadrants(eye, Matrix4());
        for (int16_t qx = 0; qx < 3; ++qx)
            for (int16_t qy = 0; qy < 3; ++qy)
                EXPECT_TRUE(atlas.IsResident(qx, qy)) << qx << ", " << qy;
        EXPECT_EQ(atlas.GetFreeCount(), 0);
    }
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
        EXPECT_NE(terrain.GetSlotRecord(slot), nullptr);
}

// Uses a map wider than the resident block, so that quadrants have to be exchanged as the eye
// moves.
TEST_F(TerrainLoadTest, EyeMovesTheResidentQuadrants)
{
    mDir.Write("terrain/wide.tgf", tools::QuadrantFileBytes(SteppedMap(5)));
    Terrain terrain;
    ASSERT_EQ(terrain.Load("terrain\\wide.tgf", nullptr, 0, nullptr), 0) << mLog.Text();
    TerrainAtlas& atlas = *terrain.GetAtlas();
    EXPECT_EQ(atlas.GetTextureIndex(100.0f, 100.0f), 0) << "no grid without texture sets";

    terrain.UpdateResidentQuadrants(Vector3(0.0f, 0.0f, 0.0f), Matrix4());
    EXPECT_TRUE(atlas.IsResident(2, 2)) << "the eye is held one quadrant inside the map";
    EXPECT_FALSE(atlas.IsResident(3, 1));

    const QuadrantRecord* before[TerrainAtlas::kSlots];
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
        before[slot] = terrain.GetSlotRecord(slot);
    // The eye is now in quadrant (2, 1), so columns 1 to 3 are wanted: column 0 leaves, column 3
    // comes in and the six shared quadrants stay.
    terrain.UpdateResidentQuadrants(Vector3(2500.0f, 1500.0f, 0.0f), Matrix4());
    for (int16_t qy = 0; qy < 3; ++qy)
    {
        EXPECT_FALSE(atlas.IsResident(0, qy));
        EXPECT_TRUE(atlas.IsResident(3, qy));
    }
    int replaced = 0;
    // Compares record pointers slot by slot, so a quadrant that stayed resident but changed its
    // slot would be counted as well.
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
        replaced += terrain.GetSlotRecord(slot) != before[slot] ? 1 : 0;
    EXPECT_EQ(replaced, 3) << "only the west column's slots take new quadrants";

    // At the far corner the last three columns and rows are resident.
    terrain.UpdateResidentQuadrants(Vector3(1e6f, 1e6f, 0.0f), Matrix4());
    EXPECT_EQ(atlas.GetFreeCount(), 0);
    for (int16_t q = 2; q < 5; ++q)
        EXPECT_TRUE(atlas.IsResident(q, 4) && atlas.IsResident(4, q)) << q;
}

// Each failure must return 1, log its reason and leave the terrain without a map.
TEST_F(TerrainLoadTest, MapsThatCannotLoad)
{
    tools::QuadrantHeader oblong;
    // The header and its 12 records agree, so the quadrant file itself accepts this map; the
    // refusal comes from Terrain, which needs a square one.
    oblong.quadrantsPerRow = 3;
    oblong.rows = 4;
    mDir.Write("terrain/oblong.tgf", PlainFile(oblong, 12, DryTail(12)));
    tools::QuadrantHeader damaged;
    damaged.quadrantCells = 32;
    mDir.Write("terrain/damaged.tgf", PlainFile(damaged, 9, DryTail(9)));

    struct Case
    {
        const char* what;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"missing", "terrain\\missing.tgf", ""},
        {"not square", "terrain\\oblong.tgf", "ERROR: map is not square."},
        {"bad header", "terrain\\damaged.tgf", "quadrant size has changed since this file was created"},
    };
    for (const Case& c : cases)
    {
        mLog.Reset();
        Terrain terrain;
        // The vector is a temporary that lives until the call has returned, so its data is valid
        // throughout Load.
        EXPECT_EQ(terrain.Load(c.name, new uint8_t[16](), 1, std::vector<uint8_t>(388).data(), 16), 1)
            << c.what;
        EXPECT_TRUE(LoggedInOrder(kLoadLines)) << c.what;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.what << "\n" << mLog.Text();
        EXPECT_FALSE(mLog.Contains("atlas is initialized")) << c.what;
        EXPECT_EQ(terrain.GetWorldSide(), 0.0f) << c.what;
    }
}

// Only a .tgz exists on disk, yet the map is asked for as .tgf: Load finds the compressed file and
// expands it into the temporary folder under the .tgf name.
TEST_F(TerrainLoadTest, CompressedMapIsExpandedIntoTheTemporaryFolder)
{
    const std::string bytes = tools::QuadrantFileBytes(SteppedMap(3));
    std::filesystem::create_directories(mDir.Path() / "terrain");
    // The name is relative and therefore lands in the test's folder through mCurrent.
    ASSERT_TRUE(tools::WriteHuffmanFile(
        "terrain\\packed.tgz",
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    const std::filesystem::path expanded = mDir.Path() / "temp" / "packed.tgf";
    {
        // The inner scope ends the terrain's life before the last check, because the expanded file
        // is removed only with it.
        Terrain terrain;
        ASSERT_EQ(terrain.Load("terrain\\packed.tgf", nullptr, 0, nullptr), 0) << mLog.Text();
        EXPECT_TRUE(std::filesystem::exists(expanded));
        EXPECT_FLOAT_EQ(terrain.GetFileHeight(400.0f, 800.0f), SteppedHeight(400.0f, 800.0f));
    }
    EXPECT_FALSE(std::filesystem::exists(expanded)) << "the expanded file goes with the terrain";
}

TEST_F(TerrainLoadTest, DamagedCompressedMapLeavesNothingBehind)
{
    // The explicit length of 11, 4 bytes and 7 letters, is needed because the text contains zero
    // bytes; without it the string would end after the first byte.
    mDir.Write("terrain/broken.tgz", std::string("\x05\x00\x00\x00garbage", 11));
    Terrain terrain;
    EXPECT_EQ(terrain.Load("terrain\\broken.tgf", nullptr, 0, nullptr), 1);
    // The terrain is still alive here, so the failed load itself must have left the folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(mDir.Path() / "temp"));
}

TEST_F(TerrainLoadTest, DetailTable)
{
    struct Case
    {
        int index;
        bool accepted;
    };
    // The detail table is shared by the whole process, so the old value is kept and put back for
    // later tests. The checks between are EXPECTs, which do not leave the test early.
    const float before = GetTerrainDetail(9);
    // Valid indices end at 9, so -1 and 10 are the nearest refused ones on either side.
    const Case cases[] = {{-1, false}, {10, false}, {9, true}};
    for (const Case& c : cases)
    {
        mLog.Reset();
        SetTerrainDetail(c.index, 77.0f);
        EXPECT_EQ(mLog.Contains("*** Bad detail value."), !c.accepted) << c.index;
    }
    EXPECT_EQ(GetTerrainDetail(9), 77.0f);
    SetTerrainDetail(9, before);
}
