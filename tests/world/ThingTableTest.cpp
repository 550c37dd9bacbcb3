/*
 * Checks the table that finds things by id and lists them newest first, and the grid that sorts
 * their ids into map cells for neighbourhood walks. The fixture owns the things and the table only
 * points to them. The grid is filled from the table by Rebuild, or by hand with Add, and does not
 * follow later changes in the table until it is rebuilt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/world/WorldFixtures.h"
#include "world/ThingGrid.h"
#include "world/ThingTable.h"

using namespace worldtest;

namespace
{
// Things owned by the test, put into a table.
class TableFixture : public testing::Test
{
protected:
    // The vector may move its unique_ptrs as it grows, but the things themselves stay put, so the
    // pointers in the table remain valid. Insert is expected to succeed even for id 0 and for an
    // id already in use.
    GameThing* Add(int32_t id, float x = 0.0f, float y = 0.0f)
    {
        mThings.emplace_back(MakeThing(id, x, y));
        EXPECT_TRUE(mTable.Insert(mThings.back().get()));
        return mThings.back().get();
    }

    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> ids;
        for (const GameThing* thing : mTable)
            ids.push_back(thing->GetId());
        return ids;
    }

    // Collects the ids in the cell and its eight neighbours, in the order the iterator visits
    // them.
    std::vector<int32_t> Walk(int x, int y) const
    {
        std::vector<int32_t> ids;
        ThingGridIterator it;
        for (mGrid.FirstInNeighbourhood(x, y, it); !it.AtEnd(); it.Next(mGrid))
            ids.push_back(it.GetId(mGrid));
        return ids;
    }

    // Declared before the table so that it is destroyed after it, and the table never outlives the
    // things it points to.
    std::vector<std::unique_ptr<GameThing>> mThings;
    ThingTable mTable;
    ThingGrid mGrid;
};
}  // namespace

TEST_F(TableFixture, FindsByIdWithSharedBuckets)
{
    EXPECT_EQ(ThingTable::BucketOf(8191), ThingTable::BucketOf(-8191));
    EXPECT_EQ(ThingTable::BucketOf(8191), ThingTable::BucketOf(0));
    // The magnitude of INT32_MIN does not fit in 32 bits, so the remainder is worked out in 64:
    // 2147483648 % 8191 is 32.
    EXPECT_EQ(ThingTable::BucketOf(INT32_MIN), static_cast<int>(2147483648LL % 8191));
    GameThing* zero = Add(0);
    GameThing* plus = Add(8191);
    GameThing* minus = Add(-8191);
    GameThing* far = Add(INT32_MIN);
    EXPECT_EQ(mTable.Find(0), nullptr) << "id 0 is never a thing";
    EXPECT_EQ(mTable.Find(8191), plus);
    EXPECT_EQ(mTable.Find(-8191), minus);
    // The same id held as unsigned, 4294959105, must lead to the same thing.
    EXPECT_EQ(mTable.Find(static_cast<uint32_t>(-8191)), minus);
    EXPECT_EQ(mTable.Find(INT32_MIN), far);
    EXPECT_EQ(mTable.Find(3), nullptr);
    EXPECT_EQ(mTable.GetCount(), 4);
    EXPECT_TRUE(mTable.Remove(zero)) << "a thing of id 0 can still leave";
}

TEST_F(TableFixture, ListOrderIsNewestFirst)
{
    Add(1);
    Add(2);
    Add(3);
    EXPECT_EQ(Order(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_TRUE(mTable.Remove(2));
    EXPECT_FALSE(mTable.Remove(2));
    EXPECT_EQ(Order(), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(mTable.GetCount(), 2);
    mTable.Clear();
    EXPECT_EQ(Order(), std::vector<int32_t>{});
    EXPECT_EQ(mTable.Find(1), nullptr);
}

// With a shared id, Find returns the newer thing. Removal by pointer must match the thing itself,
// so the second removal of the older one fails although an id 7 is still listed.
TEST_F(TableFixture, RemovingOneOfTwoThingsSharingAnId)
{
    GameThing* older = Add(7);
    GameThing* newer = Add(7);
    EXPECT_EQ(mTable.Find(7), newer);
    // The older one leaves: the newer stays findable and listed.
    EXPECT_TRUE(mTable.Remove(older));
    EXPECT_EQ(mTable.Find(7), newer);
    ASSERT_EQ(mTable.GetCount(), 1);
    EXPECT_EQ(*mTable.begin(), newer);
    EXPECT_FALSE(mTable.Remove(older));
}

TEST_F(TableFixture, RemovingAThingWhoseIdChanged)
{
    GameThing* thing = Add(5);
    Add(6);
    // Id 5 belongs in bucket 5 and id 9000 in bucket 809, so a removal that trusted the present id
    // would search the wrong bucket.
    thing->s.mId = 9000;
    EXPECT_TRUE(mTable.Remove(thing));
    EXPECT_EQ(Order(), std::vector<int32_t>{6});
}

// Past several blocks of nodes, with removals between: freed nodes are taken again, and every thing keeps
// its place in the list and its bucket, also after the table is cleared and filled again.
TEST_F(TableFixture, ManyThingsInAndOutKeepTheirOrderAndIds)
{
    std::vector<int32_t> expected;  // newest first
    const auto addAll = [&](int32_t first, int32_t last)
    {
        for (int32_t id = first; id <= last; ++id)
        {
            Add(id);
            expected.insert(expected.begin(), id);
        }
    };
    addAll(1, 600);
    for (int32_t id = 2; id <= 600; id += 2)
    {
        ASSERT_TRUE(mTable.Remove(id));
        expected.erase(std::find(expected.begin(), expected.end(), id));
    }
    addAll(601, 1000);
    EXPECT_EQ(Order(), expected);
    EXPECT_EQ(mTable.GetCount(), static_cast<int>(expected.size()));
    for (int32_t id = 1; id <= 1000; ++id)
    {
        // The even ids up to 600 were removed, which leaves 300 odd ones and the 400 added later.
        const bool in = id > 600 || id % 2 == 1;
        GameThing* found = mTable.Find(id);
        EXPECT_EQ(found != nullptr, in) << id;
        if (found)
        {
            EXPECT_EQ(found->GetId(), id);
        }
    }
    mTable.Clear();
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(mTable.Find(1), nullptr);
    expected.clear();
    addAll(2001, 2300);
    EXPECT_EQ(Order(), expected);
    EXPECT_EQ(mTable.Find(2150)->GetId(), 2150);
}

TEST_F(TableFixture, GridWalkOrderAndEdges)
{
    // One thing in the middle cell and in each neighbour, ids naming the offset.
    const int offsets[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    // Cells are 1024 units wide, and the extra 10 puts each thing just inside its cell. The
    // expected walk takes the middle first and then goes round the neighbours from (-1, -1).
    for (int i = 0; i < 9; ++i)
        Add(100 + i, (5 + offsets[i][0]) * 1024.0f + 10.0f, (5 + offsets[i][1]) * 1024.0f + 10.0f);
    Add(200, 5 * 1024.0f + 500.0f, 5 * 1024.0f + 500.0f);
    mGrid.Rebuild(mTable);
    // Within a cell the rebuild leaves the oldest first (each goes in at the head, newest first).
    EXPECT_EQ(Walk(5, 5), (std::vector<int32_t>{100, 200, 101, 102, 103, 104, 105, 106, 107, 108}));

    // At the map's corner the cells outside are skipped.
    mGrid.Clear();
    mGrid.Add(0, 0, 1);
    mGrid.Add(1, 1, 2);
    mGrid.Add(63, 63, 3);
    EXPECT_EQ(Walk(0, 0), (std::vector<int32_t>{1, 2}));
    // The starting cell may itself lie outside the map; its neighbour (0, 0) is still visited.
    EXPECT_EQ(Walk(-1, -1), (std::vector<int32_t>{1}));
    EXPECT_EQ(Walk(63, 63), (std::vector<int32_t>{3}));
    mGrid.SetQuadrantsPerSide(16);
    EXPECT_EQ(Walk(63, 63), std::vector<int32_t>{}) << "cells beyond the map's quadrants";
    EXPECT_EQ(mGrid.Cell(16, 0), -1);
    EXPECT_EQ(Walk(-1000, 40), std::vector<int32_t>{});
    // Ids outside the grid must be dropped. In a row-by-row array 64 cells wide, (64, 0) would
    // otherwise land on (0, 1), which the walk below visits.
    mGrid.Add(64, 0, 4);
    mGrid.Add(-1, 0, 4);
    EXPECT_EQ(Walk(0, 0), (std::vector<int32_t>{1, 2}));
}

TEST_F(TableFixture, GridCellsOfPositions)
{
    struct Case
    {
        float coordinate;
        int cell;
    };
    // Positions are rounded down, not towards zero: -0.5 belongs to cell -1, where plain
    // truncation would put it in cell 0.
    const Case cases[] = {{0.0f, 0}, {1023.9f, 0}, {1024.0f, 1}, {-0.5f, -1}, {65535.0f, 63}};
    for (const Case& c : cases)
        EXPECT_EQ(ThingGrid::CellIndex(c.coordinate), c.cell) << c.coordinate;
    // Converting NaN or 1e30 straight to an int is undefined, so such input needs a check first
    // and has to yield a negative, outside index.
    EXPECT_LT(ThingGrid::CellIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_LT(ThingGrid::CellIndex(1e30f), 0);
}

// The grid holds ids, not pointers, so a stale entry has to be looked up in the table, which no
// longer finds it.
TEST_F(TableFixture, GridKeepsStaleIdsUntilRebuilt)
{
    GameThing* gone = Add(1, 100.0f, 100.0f);
    Add(2, 200.0f, 100.0f);
    mGrid.Rebuild(mTable);
    mTable.Remove(gone);
    EXPECT_EQ(Walk(0, 0), (std::vector<int32_t>{1, 2})) << "the grid holds ids until its rebuild";
    mGrid.Rebuild(mTable);
    EXPECT_EQ(Walk(0, 0), std::vector<int32_t>{2});
}
