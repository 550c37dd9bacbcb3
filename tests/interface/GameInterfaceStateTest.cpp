/*
 * Checks the state a GameInterface keeps apart from drawing: the explored map grid and the message
 * list. Both come into being with CreateMapGrid, so messages, saving and loading depend on that
 * call having been made first. Save and Load pass this state through a stream, and Load needs a
 * grid of the same size as the saved one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "interface/GameInterface.h"
#include "interface/MapGrid.h"
#include "interface/ScreenMessageList.h"
#include "platform/sys/Clock.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/TempDir.h"
#include "world/World.h"

namespace
{
constexpr int kSide = 8 * 1024;

class GameInterfaceState : public testing::Test
{
protected:
    // Runs even when a fatal check ends a test early, so neither a pointer to a test's local world
    // nor the fixed clock reaches the next test.
    void TearDown() override
    {
        interfacetest::TestInterface().mWorld = nullptr;
        platform::UseRealClock();
    }
};

TEST_F(GameInterfaceState, SavedSectionBringsBackTheGridAndTheMessageHistory)
{
    platform::UseFixedClock(1, 1000);
    GameInterface saved;
    saved.CreateMapGrid("demo.bmp", kSide);
    saved.GetMapGrid()->MarkExplored(3000.0f, 4000.0f);
    saved.GetMapGrid()->MarkExplored(7000.0f, 100.0f);
    saved.AddScreenMessage("hello", 2);
    saved.AddScreenMessage("there", -1);
    std::stringstream file;
    ASSERT_TRUE(saved.Save(file));
    // Stands in the stream right behind the saved section, to show that Load reads neither too
    // little nor too much.
    file << "next section";

    GameInterface loaded;
    loaded.CreateMapGrid("demo.bmp", kSide);
    ASSERT_TRUE(loaded.Load(file));
    // The reader stops at the end of its section.
    std::string rest;
    std::getline(file, rest);
    EXPECT_EQ(rest, "next section");

    // A side of 8 * 1024 gives 6 x 6 cells, so this compares the whole grid.
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(loaded.GetMapGrid()->GetCell(column, row), saved.GetMapGrid()->GetCell(column, row));
    ScreenMessageList& messages = *loaded.GetMessages();
    // Loaded messages return as history: two are stored, none is on screen.
    EXPECT_EQ(messages.GetVisibleCount(), 0);
    ASSERT_EQ(messages.GetCount(), 2);
    uint32_t colour = 0;
    EXPECT_STREQ(messages.Get(0, colour), "hello");
    EXPECT_EQ(colour, 2u);
    EXPECT_STREQ(messages.Get(1, colour), "there");
    // The second argument receives the player number, not an RGB value; -1 comes back as an
    // unsigned 0xFFFFFFFF and is cast to compare.
    EXPECT_EQ(static_cast<int32_t>(colour), -1);
}

TEST_F(GameInterfaceState, SaveAndLoadFailWithoutTheGridOrOnAnotherMap)
{
    testsupport::LogCapture log;
    GameInterface bare;
    std::stringstream file;
    EXPECT_FALSE(bare.Save(file));
    EXPECT_FALSE(bare.Load(file));
    EXPECT_TRUE(log.Contains("GameInterface")) << log.Text();

    GameInterface small;
    // A side of 5 * 1024 against 8 * 1024 gives grids that do not match, so the load is refused.
    small.CreateMapGrid("a.bmp", 5 * 1024);
    ASSERT_TRUE(small.Save(file));
    GameInterface large;
    large.CreateMapGrid("b.bmp", kSide);
    EXPECT_FALSE(large.Load(file));
    EXPECT_TRUE(log.Contains("MapGrid")) << log.Text();
}

TEST_F(GameInterfaceState, NoMessagesBeforeTheMapGridExists)
{
    GameInterface gi;
    // With no list yet the text is dropped, and the call does not create one.
    gi.AddScreenMessage("lost", 1);
    EXPECT_EQ(gi.GetMessages(), nullptr);
    gi.TickMapGrid(1.0f);
    EXPECT_EQ(gi.GetMapGrid(), nullptr);
}

TEST_F(GameInterfaceState, TheGridIsSizedFromTheWorldsMapSide)
{
    World world;
    interfacetest::TestInterface().mWorld = &world;
    const struct
    {
        float side;
        bool made;
        // Sides of zero, below zero or far beyond the range of an int (1.0e30) make neither grid
        // nor message list.
        int cells;
    } cases[] = {{8 * 1024.0f, true, 6}, {0.0f, false, 0}, {-1024.0f, false, 0}, {1.0e30f, false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        // A new capture for each case, so a log line from an earlier side cannot satisfy a later
        // check.
        testsupport::LogCapture log;
        world.SetWorldSide(c.side);
        GameInterface gi;
        gi.CreateMapGrid("scenario.bmp");
        // Fatal, since the grid is dereferenced below when one is expected.
        ASSERT_EQ(gi.GetMapGrid() != nullptr, c.made);
        EXPECT_EQ(gi.GetMessages() != nullptr, c.made);
        if (c.made)
        {
            EXPECT_EQ(gi.GetMapGrid()->GetWidth(), c.cells);
            EXPECT_EQ(gi.GetMapBitmapName(), "scenario.bmp");
        }
        else
            EXPECT_TRUE(log.Contains("map grid")) << log.Text();
    }
}
}  // namespace
