#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core/BinaryStream.h"
#include "interface/MapGrid.h"
#include "world/Fountain.h"
#include "world/VObject.h"

namespace
{
// A map of 8 quadrants a side: 6 x 6 cells inside a 1024-unit border.
constexpr int kSide = 8 * 1024;

// A known thing's record carries its map symbol (the record's kill kind) and, for a fountain, its anima's
// colour in place of its owner.
TEST(MapGridRecords, KnownRecordsCarryTheMapSymbolAndTheColour)
{
    VObject house;
    house.GameThing::s.mPlayerId = 2;
    house.VObject::s.mKillKind = 1;
    house.SetPosition(Vector3(10.0f, 20.0f, 0.0f));
    const MapGrid::KnownThing record = MapGrid::MakeKnownRecord(house);
    EXPECT_EQ(record.mMarkerKind, 1u);
    EXPECT_EQ(record.mColourIndex, 2u);
    EXPECT_FLOAT_EQ(record.mY, 20.0f);
    Fountain fountain;
    fountain.GameThing::s.mPlayerId = 0;
    fountain.VObject::s.mKillKind = 5;
    fountain.mAnimaColour = 2;
    const MapGrid::KnownThing flowing = MapGrid::MakeKnownRecord(fountain);
    EXPECT_EQ(flowing.mMarkerKind, 5u);
    EXPECT_EQ(flowing.mColourIndex, 2u);
}

TEST(MapGridCells, SizeIsTheMapLessItsBorder)
{
    const struct
    {
        int side;
        int cells;
    } cases[] = {{8 * 1024, 6},
                 {3 * 1024, 1},
                 {3 * 1024 + 1023, 1},
                 {64 * 1024, 62},
                 // Too small for a cell inside the border: one cell all the same.
                 {2 * 1024, 1},
                 {0, 1},
                 {-5000, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        MapGrid grid(c.side);
        EXPECT_EQ(grid.GetWidth(), c.cells);
        EXPECT_EQ(grid.GetHeight(), c.cells);
        EXPECT_EQ(grid.GetCell(0, 0), 0);
        EXPECT_EQ(grid.GetCell(c.cells - 1, c.cells - 1), 0);
    }
}

TEST(MapGridCells, WorldPointsFallInTheirCellsAndTheBorderInTheOuterOnes)
{
    MapGrid grid(kSide);
    const struct
    {
        float x, y;
        int column, row;
    } cases[] = {
        {1024.0f, kSide - 1024.0f, 0, 0},  // the inner corner of row 0 at the high-y edge
        {2047.9f, kSide - 1024.5f, 0, 0},
        {2048.0f, kSide - 2048.0f, 1, 1},
        {5000.0f, 3000.0f, 3, 4},
        {0.0f, static_cast<float>(kSide), 0, 0},  // inside the border
        {500.0f, 100.0f, 0, 5},
        {kSide - 1.0f, 0.0f, 5, 5},
        {kSide + 5000.0f, -9000.0f, 5, 5},  // beyond the map
        {-1.0e30f, 1.0e30f, 0, 0},          // far beyond any map
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(grid.ColumnOf(c.x), c.column);
        EXPECT_EQ(grid.RowOf(c.y), c.row);
    }
}

TEST(MapGridCells, MarkingACellSetsBothRedrawFlagsOnlyWhenItIsNew)
{
    MapGrid grid(kSide);
    grid.mbMiniMapRedraw = false;
    grid.mbBigMapRedraw = false;
    EXPECT_FALSE(grid.IsExplored(5000.0f, 3000.0f));
    grid.MarkExplored(5000.0f, 3000.0f);
    EXPECT_TRUE(grid.IsExplored(5000.0f, 3000.0f));
    EXPECT_EQ(grid.GetCell(3, 4), 1);
    EXPECT_TRUE(grid.mbMiniMapRedraw);
    EXPECT_TRUE(grid.mbBigMapRedraw);

    grid.mbMiniMapRedraw = false;
    grid.mbBigMapRedraw = false;
    grid.MarkExplored(4500.0f, 2500.0f);  // the same cell
    EXPECT_FALSE(grid.mbMiniMapRedraw);
    EXPECT_FALSE(grid.mbBigMapRedraw);
    // Only that cell.
    int explored = 0;
    for (int row = 0; row < grid.GetHeight(); ++row)
        for (int column = 0; column < grid.GetWidth(); ++column)
            explored += grid.GetCell(column, row);
    EXPECT_EQ(explored, 1);
    EXPECT_EQ(grid.GetCell(-1, 0), 0);
    EXPECT_EQ(grid.GetCell(0, 6), 0);
}

TEST(MapGridCells, SavedSectionHoldsTheSizeAndTheCellsInRowOrder)
{
    MapGrid grid(5 * 1024);                          // 3 x 3
    grid.MarkExplored(1100.0f, 5 * 1024 - 1100.0f);  // column 0, row 0
    grid.MarkExplored(3100.0f, 1100.0f);             // column 2, row 2
    std::ostringstream out;
    ASSERT_TRUE(grid.Save(out));
    std::ostringstream expected;
    binio::WriteU32(expected, 0);  // no known things
    binio::WriteU32(expected, 3);
    binio::WriteU32(expected, 3);
    expected.write("\x01\0\0\0\0\0\0\0\x01", 9);
    EXPECT_EQ(out.str(), expected.str());
}
}  // namespace
