/*
 * Checks how a MapGrid keeps its known things in step with the world the running game points at.
 * The fixture's mWorld stands in the interface context before a test starts, and the tests put
 * things into it by id. Most then build the bytes of a saved section, load them into a fresh 6 x 6
 * grid so that those ids become known, change the world, and tick the grid to see what a refresh
 * keeps, drops or recolours. The order matters: a thing that is not in the world when the section
 * loads never becomes known. The last test feeds in damaged sections and expects Load to refuse
 * each with a log line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "interface/MapGrid.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/TempDir.h"
#include "world/Fountain.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
// Sections meant to load must say 6 x 6, because Load refuses a size other than the grid's own.
constexpr int kSide = 8 * 1024;  // 6 x 6 cells

// A world the game points at, with things placed by id.
class MapGridWorld : public testing::Test
{
protected:
    void SetUp() override { interfacetest::TestInterface().mWorld = &mWorld; }
    void TearDown() override
    {
        // The context is shared between tests while mWorld belongs to one, so the pointer must not
        // outlive it. The flags go back to 0 because the fog test sets one.
        interfacetest::TestInterface().mWorld = nullptr;
        interfacetest::TestInterface().mFlags = 0;
    }

    GameThing* Add(int32_t id, float x, float y, int32_t owner, uint32_t kind = 0)
    {
        auto* thing = new GameThing();
        thing->s.mId = id;
        thing->s.mPlayerId = owner;
        // Added to the bits the constructor set, not put in their place.
        thing->mKind |= kind;
        thing->SetPosition(Vector3(x, y, 0.0f));
        mWorld.AddThing(thing);
        return thing;
    }

    // A saved grid section: known ids, size, cells.
    static std::string Section(const std::vector<int32_t>& ids, uint32_t width, uint32_t height,
                               const std::string& cells)
    {
        // Four bytes each for the count, every id, the width and the height, then the cells: two
        // ids put the cells at byte 20. Nothing checks that the cells fit the size, so a test can
        // build a section that contradicts itself.
        std::ostringstream out;
        binio::WriteU32(out, static_cast<uint32_t>(ids.size()));
        for (int32_t id : ids)
            binio::WriteI32(out, id);
        binio::WriteU32(out, width);
        binio::WriteU32(out, height);
        out << cells;
        return out.str();
    }

    static bool Load(MapGrid& grid, const std::string& bytes)
    {
        std::istringstream in(bytes);
        return grid.Load(in);
    }

    World mWorld;
};

TEST_F(MapGridWorld, TheFirstTickRefreshesThenEveryOneAndAHalfSeconds)
{
    MapGrid grid(kSide);
    const uint8_t start = grid.GetStamp();
    const struct
    {
        float seconds;
        bool refreshed;
        float timerAfter;
    } ticks[] = {
        {0.0f, true, 0.0f},  // starts at 1.5
        {1.0f, false, 1.0f}, {0.4f, false, 1.4f},
        {0.2f, true, 0.1f},  {5.0f, true, 0.0f},  // a long frame does not queue refreshes
        {1.5f, true, 0.0f},
    };
    // The timer carries over between rows: 1.0 + 0.4 = 1.4 is short of 1.5, and 0.2 more makes
    // 1.6, which refreshes and leaves 0.1. The 5.0 that follows refreshes once and leaves 0.
    // Reaching exactly 1.5 is enough.
    uint8_t stamp = start;
    for (const auto& t : ticks)
    {
        SCOPED_TRACE(t.seconds);
        grid.Tick(t.seconds);
        // A refresh shows only as a changed stamp. The stamp is eight bits wide and can wrap, so
        // it is compared for difference, not for order.
        EXPECT_EQ(grid.GetStamp() != stamp, t.refreshed);
        EXPECT_NEAR(grid.GetTimer(), t.timerAfter, 1e-5f);
        stamp = grid.GetStamp();
    }
}

TEST_F(MapGridWorld, LoadRemakesKnownThingsFromTheWorldAndForgetsThoseGone)
{
    Add(7, 3000.0f, 4000.0f, 2);
    Add(9, 5000.0f, 1500.0f, 0);
    MapGrid grid(kSide);
    // Cells run row by row, so index 35 = 5 * 6 + 5 is column 5, row 5.
    const std::string cells = std::string(35, '\0') + "\x01";
    // Id 12 is not in the world and is dropped. The ids are out of order so that the save below
    // shows them sorted.
    ASSERT_TRUE(Load(grid, Section({9, 12, 7}, 6, 6, cells)));
    const auto& known = grid.GetKnown();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_FLOAT_EQ(known.at(7).mX, 3000.0f);
    EXPECT_FLOAT_EQ(known.at(7).mY, 4000.0f);
    EXPECT_EQ(known.at(7).mColourIndex, 2u);
    EXPECT_EQ(known.at(7).mBlinkMs, 0);
    EXPECT_EQ(known.at(9).mColourIndex, 0u);
    EXPECT_EQ(grid.GetCell(5, 5), 1);
    EXPECT_EQ(grid.GetCell(0, 0), 0);

    // Saved again: the ids that are known, in id order, and the same cells.
    std::ostringstream out;
    ASSERT_TRUE(grid.Save(out));
    EXPECT_EQ(out.str(), Section({7, 9}, 6, 6, cells));
}

TEST_F(MapGridWorld, RefreshFollowsOwnersAndDropsThingsThatLeftTheWorld)
{
    GameThing* kept = Add(7, 3000.0f, 4000.0f, 2);
    GameThing* leaving = Add(9, 5000.0f, 1500.0f, 1);
    MapGrid grid(kSide);
    ASSERT_TRUE(Load(grid, Section({7, 9}, 6, 6, std::string(36, '\0'))));
    // The records were made at the load, so they still hold owner 2 and thing 9 until the next
    // refresh.
    kept->s.mPlayerId = 3;
    mWorld.RemoveThing(leaving);
    mWorld.Update(0.0f);
    // No time need pass: a new grid's first tick refreshes at once.
    grid.Tick(0.0f);
    ASSERT_EQ(grid.GetKnown().size(), 1u);
    EXPECT_EQ(grid.GetKnown().at(7).mColourIndex, 3u);
}

// A fountain that has sunk (state 1) leaves the map of known things; in its other states it stays and
// keeps its anima's colour.
TEST_F(MapGridWorld, AnEmptiedFountainLeavesTheKnownMap)
{
    const int32_t states[] = {Fountain::Flowing, Fountain::Sunk, Fountain::Rising, Fountain::Sinking};
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 4; ++i)
    {
        auto* fountain = new Fountain();
        fountain->GameThing::s.mId = 20 + i;
        fountain->mAnimaColour = 2;
        fountain->SetPosition(Vector3(1500.0f + 1000.0f * static_cast<float>(i), 2000.0f, 0.0f));
        mWorld.AddThing(fountain);
        ids.push_back(20 + i);
    }
    MapGrid grid(kSide);
    ASSERT_TRUE(Load(grid, Section(ids, 6, 6, std::string(36, '\0'))));
    ASSERT_EQ(grid.GetKnown().size(), 4u);
    // The states change only after the load, so it is the refresh that drops id 21, the second in
    // the list, and not the load.
    for (int32_t i = 0; i < 4; ++i)
        static_cast<Fountain*>(mWorld.FindThing(20 + i))->mState = states[i];
    grid.Tick(0.0f);
    const auto& known = grid.GetKnown();
    EXPECT_EQ(known.size(), 3u);
    EXPECT_EQ(known.count(21), 0u) << "the sunk fountain is forgotten";
    for (int32_t id : {20, 22, 23})
        EXPECT_EQ(known.at(id).mColourIndex, 2u) << id;
}

TEST_F(MapGridWorld, AnAlertBlinksAKnownThingAndIgnoresOneNeverSeen)
{
    Add(7, 3000.0f, 4000.0f, 2);
    MapGrid grid(kSide);
    ASSERT_TRUE(Load(grid, Section({7}, 6, 6, std::string(36, '\0'))));
    // Id 8 has no record, and an alert must not make one for it.
    grid.Alert(8);
    grid.Alert(7);
    EXPECT_EQ(grid.GetKnown().at(7).mBlinkMs, MapGrid::kBlinkMs);
    EXPECT_EQ(grid.GetKnown().size(), 1u);
    EXPECT_TRUE(grid.GetSeen().empty());
}

TEST_F(MapGridWorld, WithTheFogOfWarOffARefreshAsksBothMapsToRedraw)
{
    MapGrid grid(kSide);
    // Uses up the refresh a new grid has waiting. With both redraw flags then cleared, only the
    // refresh at 1.5 seconds can set them again.
    grid.Tick(0.0f);
    grid.mbMiniMapRedraw = false;
    grid.mbBigMapRedraw = false;
    interfacetest::TestInterface().mFlags |= kFlagMapViews;
    grid.Tick(1.5f);
    EXPECT_TRUE(grid.mbMiniMapRedraw);
    EXPECT_TRUE(grid.mbBigMapRedraw);
}

TEST_F(MapGridWorld, DamagedSectionsFailWithALogLine)
{
    const std::string cells(36, '\x01');
    // Each row breaks one thing. The false count has only 44 bytes behind it, 10 bytes end halfway
    // through the second id, and 9 bytes end one byte into the height. The 7 x 6 section carries
    // its full 42 cells, so the width alone is wrong.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* log;
    } cases[] = {
        {"empty", "", "count"},
        {"count beyond the data", Section({}, 6, 6, cells).replace(0, 4, std::string("\xff\xff\x00\x00", 4)),
         "count"},
        {"ids cut short", Section({1, 2}, 6, 6, "").substr(0, 10), "known things"},
        {"size cut short", Section({}, 6, 6, "").substr(0, 9), "size"},
        {"another width", Section({}, 7, 6, cells + "\x01\x01\x01\x01\x01\x01"), "7 x 6"},
        {"another height", Section({}, 6, 5, cells), "6 x 5"},
        {"cells cut short", Section({}, 6, 6, cells.substr(0, 35)), "cells"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each row, made before the load, so a line logged by an earlier row
        // cannot satisfy this one.
        testsupport::LogCapture log;
        MapGrid grid(kSide);
        EXPECT_FALSE(Load(grid, c.bytes));
        EXPECT_TRUE(log.Contains("MapGrid")) << log.Text();
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
    }
}
}  // namespace
