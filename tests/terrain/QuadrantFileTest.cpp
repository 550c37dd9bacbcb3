/*
 * Builds quadrant map files as byte strings, writes them to a temporary folder and checks what
 * QuadrantFile answers after opening them. Whole maps come from the quadrant file writer with a
 * height function, so expected values can be computed again from that function. Damaged or odd
 * files are put together from a header, zeroed records and a hand-made tail, then opened to see
 * whether they are refused and what is logged. Later tests compare normals asked through a kept
 * cell with fresh ones, and the last two check the writer without any file.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "terrain/QuadrantFile.h"
#include "tests/terrain/TerrainFixtures.h"

using namespace terraintest;

namespace
{
// One QuadrantFile serves a whole test, so a test that opens several files in turn also checks
// that nothing of the previous one remains.
class QuadrantFileTest : public testing::Test
{
protected:
    // Opens the bytes as a file of the folder.
    bool OpenBytes(const std::string& bytes)
    {
        // The path string is a temporary that lives until the end of the full expression, so the
        // pointer from c_str() stays valid while Open runs.
        return mFile.Open(Filename(WriteMap(mDir, "map.tgf", bytes).c_str()));
    }

    // Members are destroyed in reverse order, so mFile goes before the folder that holds the file
    // it has open. Keep the folder declared first.
    testsupport::TempDir mDir;
    testsupport::LogCapture mLog;
    QuadrantFile mFile;
};

// An outline of the obstacle set's stream form: points, hole word, visibility nodes. Counts are written
// as given; at most four entries of each follow.
std::string Outline(int32_t points, int32_t holeWord, std::vector<int32_t> holes, int32_t nodes,
                    int32_t links)
{
    // Caps the entries really written at four, so a count like 0x7FFFFFFF can stand in the stream
    // with only a few bytes behind it. Negative counts pass through and write nothing.
    auto written = [](int32_t count) { return count < 4 ? count : 4; };
    std::string out;
    AppendI32(out, points);
    for (int32_t i = 0; i < written(points); ++i)
    {
        AppendF32(out, 10.0f * static_cast<float>(i));
        AppendF32(out, 5.0f);
    }
    // The hole word is written as given and the entries come from the separate vector, so the two
    // can disagree on purpose.
    AppendI32(out, holeWord);
    for (int32_t hole : holes)
        AppendI32(out, hole);
    AppendI32(out, nodes);
    for (int32_t n = 0; n < written(nodes); ++n)
    {
        // A node is three words, 0, its own number and its link count, followed by a pair of node
        // number and float 1.5 for each link, so 12 + 8 * links bytes when at most four links are
        // asked for.
        AppendI32(out, 0);
        AppendI32(out, n);
        AppendI32(out, links);
        for (int32_t k = 0; k < written(links); ++k)
        {
            AppendI32(out, k);
            AppendF32(out, 1.5f);
        }
    }
    return out;
}

// Frames outlines as a whole obstacle set: outline count, the outlines, region count, the regions.
// Both counts come from the vectors, so a wrong count must come from inside an outline or from
// bytes made elsewhere.
std::string SetBytes(const std::vector<std::string>& outlines, std::vector<int32_t> regions)
{
    std::string out;
    AppendI32(out, static_cast<int32_t>(outlines.size()));
    for (const std::string& outline : outlines)
        out += outline;
    AppendI32(out, static_cast<int32_t>(regions.size()));
    for (int32_t region : regions)
        AppendI32(out, region);
    return out;
}
}  // namespace

// Round trip of a 3 x 3 map: header values, records, heights, water tiles and lights must all come
// back as the writer was given them.
TEST_F(QuadrantFileTest, WrittenMapAnswersFromItsRecords)
{
    // Water at 104 is above the lowest steps of SteppedHeight, which start at 100, so some
    // quadrants get water tiles.
    const tools::QuadrantMap map = SteppedMap(3, 104.0f);
    ASSERT_TRUE(OpenBytes(tools::QuadrantFileBytes(map))) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("opening memory mapped file: "));
    EXPECT_TRUE(mLog.Contains("...file initialized"));
    EXPECT_EQ(mFile.GetQuadrantsPerRow(), 3);
    EXPECT_EQ(mFile.GetRows(), 3);
    // A quadrant has 64 cells of 16 units a side: 3 * 64 = 192 cells, and 192 * 16 = 3072 units.
    EXPECT_EQ(mFile.GetCellsPerRow(), 192);
    EXPECT_EQ(mFile.GetWorldWidth(), 3072.0f);
    EXPECT_EQ(mFile.GetTailWord(), 0xC0FFEEu);
    EXPECT_EQ(mFile.GetWaterLevel(), 104.0f);

    const QuadrantRecord* record = mFile.GetRecord(1, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mOriginX, 1024.0f);
    EXPECT_EQ(record->mOriginY, 2048.0f);
    // Column -5 is held at 0 and row 99 at 2, so both calls must return the same pointer.
    EXPECT_EQ(mFile.GetRecord(-5, 99), mFile.GetRecord(0, 2)) << "quadrants are clamped to the map";

    // Every sample height the function gave comes back, and the record holds it too.
    for (float y = 0.0f; y < 3072.0f; y += 16.0f * 7)
    {
        // Steps of 5 cells in x and 7 in y always land on a sample, so no interpolation takes
        // part, and they visit different sample positions in each quadrant.
        for (float x = 0.0f; x < 3072.0f; x += 16.0f * 5)
        {
            ASSERT_FLOAT_EQ(mFile.GetHeight(x, y), SteppedHeight(x, y)) << x << ", " << y;
            const QuadrantRecord* r =
                mFile.GetRecord(static_cast<int16_t>(x / 1024), static_cast<int16_t>(y / 1024));
            // Sample numbers count from the record's own origin: x = 1040 lies in column 1, whose
            // origin is 1024, so sx = 16 / 16 = 1.
            const int sx = static_cast<int>(x - r->mOriginX) / 16;
            const int sy = static_cast<int>(y - r->mOriginY) / 16;
            ASSERT_EQ(r->HeightAt(sx, sy), SteppedHeight(x, y));
        }
    }

    for (int q = 0; q < 9; ++q)
    {
        const std::vector<WaterPatch>* patches = mFile.GetWaterPatch(q);
        ASSERT_NE(patches, nullptr);
        // Quadrants are numbered row by row from the low corner: q = 5 is column 5 % 3 = 2, row 5
        // / 3 = 1.
        const std::vector<tools::WaterTile> expected = tools::WaterTilesOfQuadrant(map, q % 3, q / 3);
        ASSERT_EQ(patches->size(), expected.size()) << "quadrant " << q;
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_EQ((*patches)[k].mX, expected[k].x);
            EXPECT_EQ((*patches)[k].mY, expected[k].y);
        }
    }
    EXPECT_FALSE(mFile.GetWaterPatch(0)->empty()) << "the low corner lies below the water";
    // Unlike GetRecord, the water query does not clamp: numbers on either side of 0 to 8 give a
    // null pointer.
    EXPECT_EQ(mFile.GetWaterPatch(9), nullptr);
    EXPECT_EQ(mFile.GetWaterPatch(-1), nullptr);

    const auto lights = tools::DefaultLightDirections();
    const Vector3 light = mFile.GetLightDirection(2);
    EXPECT_EQ(light.x, lights[2][0]);
    EXPECT_EQ(light.y, lights[2][1]);
    EXPECT_EQ(light.z, lights[2][2]);
    // -1 and 8 lie just outside the valid light numbers, and the answer for them has z = 1.
    for (int outside : {-1, 8})
        EXPECT_EQ(mFile.GetLightDirection(outside).z, 1.0f);
}

// Checks interpolation inside a cell and the continuation of the edge cell's plane outside the
// map, on a slope where the expected values are easy to work out by hand.
TEST_F(QuadrantFileTest, QueriesBetweenSamplesAndOutsideTheMap)
{
    tools::QuadrantMap map;
    map.quadrantsPerSide = 3;
    // A slope in x only: 2 units a cell, so the triangles agree everywhere.
    map.height = [](float x, float) { return 20.0f + 2.0f * std::floor(x / 16.0f); };
    ASSERT_TRUE(OpenBytes(tools::QuadrantFileBytes(map)));

    struct Case
    {
        const char* what;
        float x;
        float y;
        float height;
    };
    // At x = 40 the cell runs from 32 to 48 with heights 24 and 26, so half way gives 25. At x =
    // 72 the cell from 64 to 80 has 28 and 30, giving 29. The height does not depend on y, so the
    // rows outside the map in y expect the same 25.
    const Case cases[] = {
        {"sample", 32.0f, 48.0f, 24.0f},
        {"between samples", 40.0f, 50.0f, 25.0f},
        {"on the diagonal", 72.0f, 8.0f, 29.0f},
        {"below the map, in the edge cell's plane", 40.0f, -10.0f, 25.0f},
        {"beyond the top, in the edge cell's plane", 40.0f, 9000.0f, 25.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(mFile.GetHeight(c.x, c.y), c.height) << c.what;

    // Both triangles slope the same way: the normal leans against +x.
    const Vector3 n = mFile.GetNormal(40.0f, 50.0f);
    // The ground rises 2 over 16 units, so the normal is (-2, 0, 16) divided by its length, the
    // root of 4 + 256.
    EXPECT_FLOAT_EQ(n.x, -2.0f / std::sqrt(4.0f + 256.0f));
    EXPECT_FLOAT_EQ(n.y, 0.0f);
}

// Shows which of a cell's two triangles answers. The cell is split from its low corner to its high
// corner, so the sample at (16, 0) belongs to the low-y triangle only.
TEST_F(QuadrantFileTest, FlatGroundAndTheDiagonal)
{
    tools::QuadrantMap map;
    map.quadrantsPerSide = 3;
    map.height = [](float x, float y)
    {
        // One raised sample at (1, 0) of the first cell: its two triangles differ.
        return (x == 16.0f && y == 0.0f) ? 70.0f : 50.0f;
    };
    ASSERT_TRUE(OpenBytes(tools::QuadrantFileBytes(map)));
    // This point is far from the raised sample, so all corners of its cell are 50 and the exact
    // comparisons hold.
    EXPECT_EQ(mFile.GetHeight(500.0f, 700.0f), 50.0f);
    const Vector3 flat = mFile.GetNormal(500.0f, 700.0f);
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.y, 0.0f);
    EXPECT_EQ(flat.z, 1.0f);

    // On the diagonal the low-y triangle's normal is taken; it leans away from the raised corner.
    const Vector3 onDiagonal = mFile.GetNormal(8.0f, 8.0f);
    EXPECT_LT(onDiagonal.x, 0.0f);
    // With x = 4 and y = 12 the point lies above the diagonal, in the triangle of the corners (0,
    // 0), (0, 16) and (16, 16), all at 50.
    const Vector3 highSide = mFile.GetNormal(4.0f, 12.0f);
    EXPECT_EQ(highSide.x, 0.0f) << "the high-y triangle does not touch the raised corner";
    EXPECT_EQ(mFile.GetHeight(8.0f, 8.0f), 50.0f) << "the diagonal's height is the same from both sides";
}

// Changes header fields from their defaults and checks which values stop the file from opening and
// what is logged for them.
TEST_F(QuadrantFileTest, HeaderChecks)
{
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so a case cannot refer
        // to local variables.
        void (*change)(tools::QuadrantHeader&);
        std::vector<std::string> lines;
        bool opens;
    };
    // Three quadrants per row are accepted and two are not, while 65 rows is one more than the
    // largest map that opens. A map of 3 by 4 does open: QuadrantFile itself does not ask for a
    // square map.
    const Case cases[] = {
        {"quadrant size 32",
         [](tools::QuadrantHeader& h) { h.quadrantCells = 32; },
         {"quadrant size has changed since this file was created"},
         false},
        {"record size and version",
         [](tools::QuadrantHeader& h)
         {
             h.recordBytes = 60000;
             h.version = 1.1f;
         },
         {"quadrant format has changed since this file was created",
          "this file was created from version number "},
         false},
        {"two per row",
         [](tools::QuadrantHeader& h) { h.quadrantsPerRow = 2; },
         {" this file has 2 quadrants per row "},
         false},
        {"65 rows", [](tools::QuadrantHeader& h) { h.rows = 65; }, {" this file has 65 rows"}, false},
        {"negative rows", [](tools::QuadrantHeader& h) { h.rows = -7; }, {" this file has -7 rows"}, false},
        {"not square", [](tools::QuadrantHeader& h) { h.rows = 4; }, {}, true},
    };
    for (const Case& c : cases)
    {
        tools::QuadrantHeader header;
        c.change(header);
        // The file gets as many records as its header promises, so a refusal comes from the header
        // value and not from missing bytes. Row counts that are negative or above 64 get no
        // records, which also keeps the file small.
        const int records = header.quadrantsPerRow > 0 && header.rows > 0 && header.rows < 65
                                ? header.quadrantsPerRow * header.rows
                                : 0;
        // Without the reset a line logged for an earlier case could satisfy a later one.
        mLog.Reset();
        EXPECT_EQ(OpenBytes(PlainFile(header, records, DryTail(records))), c.opens) << c.what;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(mLog.Contains(line)) << c.what << ": " << line << "\n" << mLog.Text();
        EXPECT_EQ(mFile.GetRecord(0, 0) != nullptr, c.opens) << c.what;
        // Each case writes map.tgf again, so the file is closed before the next write. The call is
        // also made after a refused Open.
        mFile.Close();
    }
}

// Opens a map at the upper limit of 64 quadrants a side without building all its records in
// memory.
TEST_F(QuadrantFileTest, LargestMapIsAccepted)
{
    // 64 x 64 quadrants: the records are left as a hole in the file.
    tools::QuadrantHeader header;
    header.quadrantsPerRow = 64;
    header.rows = 64;
    const std::string path = (mDir.Path() / "large.tgf").string();
    {
        // The inner scope closes the stream, so everything is on disk before Open looks at the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << tools::QuadrantHeaderBytes(header);
        // Seeking past the end and then writing makes the gap read as zeros, the same content
        // PlainFile gives its records. The LL factor makes the product at least 64 bits wide.
        out.seekp(static_cast<std::streamoff>(tools::kQuadrantHeaderBytes) +
                  4096LL * tools::kQuadrantRecordBytes);
        out << DryTail(4096);
    }
    ASSERT_TRUE(mFile.Open(Filename(path.c_str()))) << mLog.Text();
    EXPECT_EQ(mFile.GetWorldWidth(), 65536.0f);
    // Index 200 is held at 63, so this also reaches the record at the far corner.
    EXPECT_EQ(mFile.GetRecord(63, 63), mFile.GetRecord(200, 200));
}

// Cuts good files at chosen places. Every cut must give a refusal with its own log line and leave
// the object as if nothing had been opened.
TEST_F(QuadrantFileTest, ShortAndDamagedFilesAreRefused)
{
    tools::QuadrantHeader header;
    const std::string good = PlainFile(header, 9, DryTail(9));
    const std::size_t tailStart = tools::kQuadrantHeaderBytes + 9u * tools::kQuadrantRecordBytes;
    // Before the water lists the tail holds a 4 byte word, an empty obstacle set of two zero
    // counts (8), the water level (4) and a second empty set (8), 24 bytes in all.
    const std::size_t firstList = tailStart + 4 + 8 + 4 + 8;
    std::vector<tools::WaterTile> oneTile{{1.0f, 2.0f, 0}};
    tools::QuadrantTail cutTiles;
    cutTiles.waterTiles.assign(9, {});
    // The tile belongs to the last quadrant, so the file ends with its bytes and cutting 3 of them
    // leaves an incomplete tile.
    cutTiles.waterTiles[8] = oneTile;
    const std::string withTile = PlainFile(header, 9, tools::QuadrantTailBytes(cutTiles));

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* line;
    };
    // The cuts move forward through the layout: 8 of 9 records, no tail at all, 2 bytes into the
    // first obstacle set, 4 of the 9 water counts, and part of the last tile. An empty file counts
    // as one that cannot be opened, not as one too short.
    const Case cases[] = {
        {"empty file", "", "*** error opening file: "},
        {"header cut", good.substr(0, 100), "*** quadrant file is too short: "},
        {"records cut", good.substr(0, tools::kQuadrantHeaderBytes + 8u * tools::kQuadrantRecordBytes),
         "*** quadrant file is too short: "},
        {"no tail", good.substr(0, tailStart), "*** quadrant file tail is damaged: "},
        {"obstacle set cut", good.substr(0, tailStart + 6), "*** quadrant file tail is damaged: "},
        {"water lists missing", good.substr(0, firstList + 4 * 4), "*** quadrant file tail is damaged: "},
        {"water tile cut", withTile.substr(0, withTile.size() - 3), "*** quadrant file tail is damaged: "},
    };
    for (const Case& c : cases)
    {
        mLog.Reset();
        EXPECT_FALSE(OpenBytes(c.bytes)) << c.what;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.what << "\n" << mLog.Text();
        EXPECT_FALSE(mFile.IsOpen()) << c.what;
        EXPECT_EQ(mFile.GetRecord(0, 0), nullptr) << c.what;
        // With no file open the water level reads as -1.
        EXPECT_EQ(mFile.GetWaterLevel(), -1.0f) << c.what;
    }
}

// Puts counts into the tail that the bytes behind them cannot satisfy, one place at a time. Such a
// file must be refused, while negative counts are taken as empty lists.
TEST_F(QuadrantFileTest, HostileCountsInTheTail)
{
    tools::QuadrantHeader header;
    // Lays out a tail by hand: a word, the first obstacle set, water level 12, an empty second
    // set, then nine water counts of which only the first is chosen by the case.
    auto tail = [](const std::string& first, int32_t firstWaterCount)
    {
        std::string out;
        AppendU32(out, 7);
        out += first;
        AppendF32(out, 12.0f);
        out += tools::EmptyObstacleSetBytes();
        AppendI32(out, firstWaterCount);
        for (int q = 1; q < 9; ++q)
            AppendI32(out, 0);
        return out;
    };
    // A bare count with nothing behind it. Two in a row form a complete obstacle set when the
    // first is zero or negative: the outline count, then the region count.
    auto huge = [](int32_t count)
    {
        std::string out;
        AppendI32(out, count);
        return out;
    };
    const int32_t kHuge = 0x7FFFFFFF;
    struct Case
    {
        const char* what;
        std::string tail;
        bool opens;
    };
    // 0x40000000 points of 8 bytes make 0x200000000 bytes, whose low 32 bits are zero, so a size
    // worked out in 32 bits would look like no data at all. The other large counts use the highest
    // int32_t.
    const Case cases[] = {
        {"outline count", tail(huge(kHuge), 0), false},
        {"point count", tail(SetBytes({Outline(0x40000000, -1, {}, 0, 0)}, {}), 0), false},
        {"hole count", tail(SetBytes({Outline(3, kHuge, {}, 0, 0)}, {}), 0), false},
        {"node count", tail(SetBytes({Outline(3, -1, {}, kHuge, 0)}, {}), 0), false},
        {"link count", tail(SetBytes({Outline(3, -1, {}, 1, kHuge)}, {}), 0), false},
        {"region count", tail(huge(0) + huge(kHuge), 0), false},
        {"water tile count", tail(tools::EmptyObstacleSetBytes(), kHuge), false},
        {"negative counts", tail(huge(-4) + huge(-1), -9), true},
    };
    for (const Case& c : cases)
    {
        mLog.Reset();
        EXPECT_EQ(OpenBytes(PlainFile(header, 9, c.tail)), c.opens) << c.what << "\n" << mLog.Text();
        if (c.opens)
        {
            EXPECT_TRUE(mFile.GetWaterPatch(0)->empty());
            // Reading 12 here shows that the negatively counted set took up exactly its two words,
            // since the water level comes straight after it.
            EXPECT_EQ(mFile.GetWaterLevel(), 12.0f);
        }
        mFile.Close();
    }
}

// Checks where the obstacle sets begin and how long they are. The length can only be found by
// walking through the counts nested in them.
TEST_F(QuadrantFileTest, ObstacleSetsAreFoundInTheTail)
{
    tools::QuadrantHeader header;
    tools::QuadrantTail tail;
    // The first outline takes 104 bytes: 36 for its count and 4 points, 8 for the hole word and
    // one hole, 4 for the node count and 2 nodes of 28. The second takes 36. With the outline
    // count, the region count and one region the set is 152 bytes.
    tail.firstObstacles = SetBytes({Outline(4, 1, {1}, 2, 2), Outline(3, 0, {}, 0, 0)}, {0});
    tail.waterLevel = 30.0f;
    tail.waterTiles.assign(9, {});
    tail.waterTiles[4] = {{1500.0f, 1500.0f, 1}, {1600.0f, 1500.0f, 2}};
    ASSERT_TRUE(OpenBytes(PlainFile(header, 9, tools::QuadrantTailBytes(tail)))) << mLog.Text();
    const ObstacleSetExtent& first = mFile.GetObstacleSet(0);
    EXPECT_EQ(first.mOutlineCount, 2);
    EXPECT_EQ(first.mRegionCount, 1);
    // The offset counts from the start of the file, and the added 4 steps over the tail's first
    // word.
    EXPECT_EQ(first.mOffset, tools::kQuadrantHeaderBytes + 9u * tools::kQuadrantRecordBytes + 4);
    EXPECT_EQ(first.mSize, tail.firstObstacles.size());
    EXPECT_EQ(mFile.GetObstacleSet(1).mOutlineCount, 0);
    EXPECT_EQ(mFile.GetWaterLevel(), 30.0f);
    // Quadrant 4 is the middle one, column 1 and row 1, which spans 1024 to 2048 on both axes and
    // so contains both tiles.
    const std::vector<WaterPatch>& patches = *mFile.GetWaterPatch(4);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1].mX, 1600.0f);
    EXPECT_EQ(patches[1].mSizeClass, 2);
}

// Follows one object through its states: never opened, failed to open, open, opened again without
// Close, and closed.
TEST_F(QuadrantFileTest, MissingFileAndReopening)
{
    EXPECT_EQ(mFile.GetRecord(0, 0), nullptr) << "nothing before a file is open";
    EXPECT_EQ(mFile.GetHeight(10.0f, 10.0f), 0.0f);
    EXPECT_FALSE(mFile.Open(Filename((mDir.Path() / "none.tgf").string().c_str())));
    EXPECT_TRUE(mLog.Contains("*** error opening file: "));

    ASSERT_TRUE(OpenBytes(tools::QuadrantFileBytes(SteppedMap(3))));
    tools::QuadrantMap bigger = SteppedMap(4);
    // Stepped heights are never below 100, so a height of 8 can only come from the second file.
    // The point asked for, (3000, 3000), lies inside both maps.
    bigger.height = [](float, float) { return 8.0f; };
    ASSERT_TRUE(mFile.Open(Filename(WriteMap(mDir, "second.tgf", tools::QuadrantFileBytes(bigger)).c_str())));
    EXPECT_EQ(mFile.GetQuadrantsPerRow(), 4);
    EXPECT_EQ(mFile.GetHeight(3000.0f, 3000.0f), 8.0f);
    mFile.Close();
    EXPECT_EQ(mFile.GetRecord(0, 0), nullptr);
}

namespace
{
// Compares bit patterns because the walk includes a NaN, which is never equal to itself under ==.
// It also tells 0 from -0, so a kept answer must match a fresh one exactly.
bool SameBitsAs(const Vector3& a, const Vector3& b)
{
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// Every sample its own height, so that every cell's two triangles lean their own ways.
tools::QuadrantMap RuggedMap(int salt)
{
    tools::QuadrantMap map;
    map.quadrantsPerSide = 3;
    map.height = [salt](float x, float y)
    {
        // One cell further in x adds 7 and in y adds 13 before the remainder by 41, so
        // neighbouring samples along either axis always differ. Sample (32, 32) with salt 0 gives
        // 14 + 26 = 40, a height of 100.
        const int i = static_cast<int>(x) / 16 * 7 + static_cast<int>(y) / 16 * 13 + salt;
        return 20.0f + 2.0f * static_cast<float>(i % 41);
    };
    return map;
}
}  // namespace

// A walk that stays in squares, crosses diagonals, edges of cells and quadrants, and leaves the map: the
// kept cell answers exactly as a fresh query at every step.
TEST_F(QuadrantFileTest, KeptNormalCellAnswersAsAFreshQuery)
{
    ASSERT_TRUE(OpenBytes(tools::QuadrantFileBytes(RuggedMap(0))));
    struct Point
    {
        const char* what;
        float x;
        float y;
    };
    // The order matters, because each query meets the cell as the previous point left it.
    // Neighbouring entries fall on both sides of a diagonal, a cell edge, a quadrant edge or the
    // map's border, and a good point follows the NaN to show that it leaves nothing behind.
    const Point walk[] = {
        {"in a square", 40.0f, 35.0f},         {"the same square's other triangle", 34.0f, 45.0f},
        {"on its diagonal", 37.5f, 37.5f},      {"the next square's low edge", 48.0f, 37.5f},
        {"just short of it", 47.999f, 37.5f},   {"a quadrant's edge", 1024.0f, 1030.0f},
        {"just short of that", 1023.99f, 1030.0f}, {"the map's corner", 0.0f, 0.0f},
        {"below the map", 40.0f, -10.0f},       {"below it, further on", 41.0f, -20.0f},
        {"beyond the map's far edge", 3080.0f, 3000.0f}, {"back on its last square", 3071.0f, 3000.0f},
        {"the last square again", 3060.0f, 3070.0f},     {"in the middle", 1500.25f, 1733.5f},
        {"not a number", std::nanf(""), 20.0f}, {"after that", 1500.5f, 1733.0f},
    };
    // One cell is carried through the whole walk; a new one for each point would never be asked to
    // answer from what it kept.
    FileNormalCell cell;
    for (const Point& p : walk)
        EXPECT_TRUE(SameBitsAs(mFile.GetNormal(p.x, p.y, cell), mFile.GetNormal(p.x, p.y))) << p.what;
    // Asked again where it stands, the kept answer is the same too.
    EXPECT_TRUE(SameBitsAs(mFile.GetNormal(1500.5f, 1733.0f, cell), mFile.GetNormal(1500.5f, 1733.0f)));
}

// A cell kept from one file is not taken for another: the same file reopened on other heights, another
// file object, or the file closed.
TEST_F(QuadrantFileTest, KeptNormalCellBelongsToTheFileItCameFrom)
{
    const float x = 40.0f;
    const float y = 35.0f;
    ASSERT_TRUE(OpenBytes(tools::QuadrantFileBytes(RuggedMap(0))));
    FileNormalCell cell;
    const Vector3 first = mFile.GetNormal(x, y, cell);

    // Opened under another name, since map.tgf is still open. At (40, 35) the ground falls by 68
    // across the cell in x with salt 0, from 100 to 32, and rises by 14 with salt 5, from 28 to
    // 42, so the normals differ.
    ASSERT_TRUE(
        mFile.Open(Filename(WriteMap(mDir, "other.tgf", tools::QuadrantFileBytes(RuggedMap(5))).c_str())));
    const Vector3 reopened = mFile.GetNormal(x, y);
    ASSERT_FALSE(SameBitsAs(first, reopened)) << "the test needs other heights there";
    EXPECT_TRUE(SameBitsAs(mFile.GetNormal(x, y, cell), reopened));

    QuadrantFile another;
    ASSERT_TRUE(
        another.Open(Filename(WriteMap(mDir, "third.tgf", tools::QuadrantFileBytes(RuggedMap(11))).c_str())));
    EXPECT_TRUE(SameBitsAs(another.GetNormal(x, y, cell), another.GetNormal(x, y)));
    // Going back to the first object after the cell has served another must still give that
    // object's own answer.
    EXPECT_TRUE(SameBitsAs(mFile.GetNormal(x, y, cell), reopened));

    // The cell still holds what it kept, but a closed file answers straight up.
    mFile.Close();
    EXPECT_TRUE(SameBitsAs(mFile.GetNormal(x, y, cell), Vector3(0.0f, 0.0f, 1.0f)));
}

// Pins down the 16-bit code for a unit normal: 0 is straight up, otherwise 1 + 32 * steps round +
// steps up, each step being pi / 64.
TEST(QuadrantFileWriterTest, NormalCodes)
{
    const double step = 3.14159265358979323846 / 64.0;
    struct Case
    {
        const char* what;
        float x;
        float y;
        float z;
        uint16_t code;
    };
    // The last code is 1 + 32 * 127 + 31 = 4096. A direction below the horizon is held at
    // elevation 0: +y is 32 steps round, giving 1025. The nearly upright case stands at about 89.4
    // degrees, closer to straight up than to step 31 at about 87.2, so it becomes 0.
    const Case cases[] = {
        {"up", 0.0f, 0.0f, 1.0f, 0},
        {"along +x", 1.0f, 0.0f, 0.0f, 1},
        {"one step up from +x", static_cast<float>(std::cos(step)), 0.0f, static_cast<float>(std::sin(step)),
         2},
        {"one step round from +x", static_cast<float>(std::cos(step)), static_cast<float>(std::sin(step)),
         0.0f, 33},
        {"last code", static_cast<float>(std::cos(31 * step) * std::cos(127 * step)),
         static_cast<float>(std::cos(31 * step) * std::sin(127 * step)),
         static_cast<float>(std::sin(31 * step)), 4096},
        {"below the horizon", 0.0f, 1.0f, -0.5f, 1 + 32 * 32},
        {"nearly up", 0.01f, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools::EncodeUnitNormal(c.x, c.y, c.z), c.code) << c.what;
}

// Checks the error stored for each node of a record's tree, using a surface that is straight along
// both axes but curved across them.
TEST(QuadrantFileWriterTest, NodeErrorsShrinkDownTheTree)
{
    const std::string record = tools::QuadrantRecordBytes(
        0.0f, 0.0f, [](float x, float y) { return 0.01f * x * y / 16.0f; }, tools::DefaultLightDirections());
    ASSERT_EQ(record.size(), static_cast<std::size_t>(tools::kQuadrantRecordBytes));
    QuadrantRecord parsed;
    // Copying the bytes into a real record avoids reading them through a cast pointer, which could
    // be misaligned.
    std::memcpy(&parsed, record.data(), sizeof parsed);
    const float root = parsed.mNodes[0].mError;
    // The levels above the leaves hold 1 + 4 + 16 + 64 + 256 + 1024 = 1365 nodes, so index 1365 is
    // the first node that covers a single cell.
    const float leaf = parsed.mNodes[1365].mError;
    EXPECT_GT(root, parsed.mNodes[1].mError) << "a curved surface fits better in smaller pieces";
    EXPECT_EQ(leaf, 0.0f) << "a single cell has no samples inside";
    // The surface is 0 wherever x or y is 0 and rises from there, so the lowest height is 0.
    EXPECT_EQ(parsed.mHeightBase, 0.0f);
}
