// The mini map: its size rule, world-to-map pixels, pings and alerts over the game clock, clicks that
// move the avatar, and what a draw puts on the screen (explored ground, dots, the avatar's wedge).
#include <gtest/gtest.h>

#include <cmath>

#include "interface/MapGrid.h"
#include "interface/MapView.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/interface/InterfaceTestContext.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
using interfacetest::InterfaceFixture;

// Adds a game clock under the test's control to the headless interface. Ages of pings and alerts
// change only when a test calls AdvanceMs.
class MapViewTest : public InterfaceFixture
{
protected:
    void SetUp() override
    {
        InterfaceFixture::SetUp();
        interfacetest::TestInterface().mClock.SetElapsedMs(100000);
    }
    // The worlds made inside the test bodies are gone by now, so the context's pointers are
    // cleared before the base class takes down the interface and the renderer.
    void TearDown() override
    {
        interfacetest::TestInterface().mClock.SetElapsedMs(0);
        interfacetest::TestInterface().mSpectre = nullptr;
        interfacetest::TestInterface().mWorld = nullptr;
        interfacetest::TestInterface().mFlags = 0;
        InterfaceFixture::TearDown();
    }

    static void AdvanceMs(uint32_t ms)
    {
        GameClock& clock = interfacetest::TestInterface().mClock;
        clock.SetElapsedMs(clock.GetElapsedMs() + ms);
    }

    // Draws the map on a cleared back buffer at (502, 342).
    void DrawAt(MapView& view)
    {
        // Cleared first, so that the pixels a test reads come from this draw and not from the one
        // before.
        ClearBack();
        view.Draw(Back(), 502, 342);
    }
};

TEST_F(MapViewTest, OnlyTheTwoMapSizesAreMade)
{
    const struct
    {
        int width;
        bool made;
    } cases[] = {{128, true}, {64, true}, {100, false}, {0, false}, {256, false}};
    for (const auto& c : cases)
    {
        MapView view;
        EXPECT_EQ(view.Create({10, 10, 10 + c.width, 10 + c.width}), c.made) << c.width;
        if (c.made)
        {
            EXPECT_EQ(view.GetMapSize(), c.width);
            EXPECT_EQ(view.mUserWord, 1u);
        }
    }
    MapView view;
    EXPECT_STREQ(view.GetKey(), "CTRL_MapView");
}

TEST_F(MapViewTest, WorldPointsMapToClampedPixelsWithYUpwards)
{
    MapView view;
    ASSERT_TRUE(view.Create({0, 0, 128, 128}));
    MapGrid grid(66560);
    view.SetMapGrid(&grid);
    // The map less its border, spread over the pixels: (66560 - 2048) / 128 = 504 world units a
    // pixel.
    EXPECT_FLOAT_EQ(view.GetScale(), 504.0f);
    // The column is (x - 1024) / 504 cut to a whole number, and the row is 128 less the same for
    // y, both held to 0..127. So y = 1024 gives 128, held to 127, and y = 65535 gives 127.998, cut
    // to 127, hence row 1. The points at 0, 70000 and 66000 fall off an edge and are held to it.
    const struct
    {
        float x, y;
        int mx, my;
    } cases[] = {{1024, 1024, 0, 127}, {33280, 33280, 64, 64}, {0, 70000, 0, 0}, {66000, 1600, 127, 127},
                 {1528, 65535, 1, 1}};
    for (const auto& c : cases)
    {
        int mx = -1, my = -1;
        view.WorldToMap(c.x, c.y, mx, my);
        EXPECT_EQ(mx, c.mx) << c.x << "," << c.y;
        EXPECT_EQ(my, c.my) << c.x << "," << c.y;
    }
}

TEST_F(MapViewTest, AlertsMergeNearbyHitsAndFadeTwentySecondsAfterTheLast)
{
    MakeInterface(66560);
    MapView view;
    ASSERT_TRUE(view.Create({0, 0, 128, 128}));
    MapGrid grid(66560);
    view.SetMapGrid(&grid);
    view.AddAlert(10000.0f, 10000.0f);
    ASSERT_EQ(view.GetAlerts().size(), 1u);
    // The pointer leads into the list itself, so it is asked for again whenever the list has
    // changed.
    EXPECT_EQ(view.GetLastAlert(), &view.GetAlerts()[0]);
    AdvanceMs(5000);
    // 999 units away joins the first alert and renews its time. The alert stays where it was made:
    // the next hit, at 11001, is only 2 units from this one but 1001 from 10000, and so makes a
    // second alert.
    view.AddAlert(10999.0f, 10000.0f);
    ASSERT_EQ(view.GetAlerts().size(), 1u);
    EXPECT_EQ(view.GetAlerts()[0].raised, view.GetAlerts()[0].made + 5000);
    view.AddAlert(11001.0f, 10000.0f);  // 1001 from the first
    ASSERT_EQ(view.GetAlerts().size(), 2u);
    EXPECT_EQ(view.GetLastAlert(), &view.GetAlerts()[1]);

    // 20 s after the first one's last hit it is still there; just after, it is gone.
    AdvanceMs(20000);
    DrawAt(view);
    EXPECT_EQ(view.GetAlerts().size(), 2u);
    // Both alerts were last hit at the same moment, so they go together. An age of exactly 20000
    // ms still counts as alive.
    AdvanceMs(1);
    DrawAt(view);
    ASSERT_EQ(view.GetAlerts().size(), 0u);
    EXPECT_EQ(view.GetLastAlert(), nullptr);
}

TEST_F(MapViewTest, PingsShrinkForOneSecond)
{
    MakeInterface(66560);
    MapView view;
    ASSERT_TRUE(view.Create({0, 0, 128, 128}));
    MapGrid grid(66560);
    view.SetMapGrid(&grid);
    // A ping is kept as a map pixel, (33280 - 1024) / 504 = 64, so the view needs its grid and
    // scale before one is added.
    view.AddPing(Vector3(33280.0f, 33280.0f, 0.0f));
    ASSERT_EQ(view.GetPings().size(), 1u);
    EXPECT_EQ(view.GetPings()[0].x, 64);
    // Age 0: the bright square of half-side 25 round (64, 64).
    DrawAt(view);
    // The bright square's left edge is at 64 - 25 = 39 on the map. The pixel just outside it has a
    // darker green.
    EXPECT_EQ(Pixel(502 + 64 - 25, 342 + 64), Value(0x00FF00));
    EXPECT_EQ(Pixel(502 + 64 - 26, 342 + 64), Value(0x00BE00));
    AdvanceMs(999);
    DrawAt(view);
    EXPECT_EQ(view.GetPings().size(), 1u);
    // At 1000 ms the ping is gone, whereas an alert outlasts its final millisecond.
    AdvanceMs(1);
    DrawAt(view);
    EXPECT_EQ(view.GetPings().size(), 0u);
}

TEST_F(MapViewTest, ADrawShowsExploredGroundThingsAndTheAvatarsWedge)
{
    GameInterface& gi = MakeInterface(8 * 1024 + 2048);
    World world;
    interfacetest::TestInterface().mWorld = &world;
    MapView& view = *gi.GetMapView();
    MapGrid& grid = *gi.GetMapGrid();
    // The side is 10240, so (10240 - 2048) / 128 = 64 units a pixel.
    EXPECT_FLOAT_EQ(view.GetScale(), 64.0f);
    // Cells are 1024 units: 16 map pixels of the 8 x 8 (plus edge) grid.
    grid.MarkExplored(1024.0f + 10.0f, 8192.0f + 1024.0f + 1000.0f);  // the top-left cell
    grid.mbMiniMapRedraw = true;

    Spectre* spectre = new Spectre();
    spectre->GameThing::s.mId = 1;
    world.AddThing(spectre);
    interfacetest::TestInterface().mSpectre = spectre;
    // 64 pixels of 64 units in from the border, which is the middle of the map both ways.
    spectre->SetPosition(Vector3(1024.0f + 64.0f * 64.0f, 1024.0f + 64.0f * 64.0f, 100.0f));
    // Facing +y: the x axis turned a quarter about z.
    spectre->VObject::s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), 1.5707963f);
    // 1280 units, or 20 map pixels at this scale.
    spectre->Actor::s.mSightRange = 64.0f * 20.0f;
    spectre->Actor::s.mTimeOfDayFactor = 1.0f;

    ClearBack();
    gi.Draw();
    const uint32_t fog = Value(0x0F0F0F);
    // The explored cell covers map pixels 0 to 15 each way, so the corner and (5, 5) both lie in
    // it and must show this colour. (100, 100) lies in a cell never marked and must differ.
    EXPECT_EQ(Pixel(502, 342), fog);
    EXPECT_EQ(Pixel(502 + 5, 342 + 5), fog);
    EXPECT_NE(Pixel(502 + 100, 342 + 100), fog);
    // The wedge opens upwards from the avatar at map (64, 64).
    const uint32_t white = Value(0xFFFFFF);
    EXPECT_EQ(Pixel(502 + 64, 342 + 64), white);
    int above = 0, below = 0;
    for (int y = 342; y < 342 + 128; ++y)
        for (int x = 502; x < 502 + 128; ++x)
            if (Pixel(x, y) == white)
            {
                // Screen rows grow downwards while world y grows upwards, so facing +y means
                // smaller rows. The avatar's own row, 342 + 64, counts on neither side.
                above += y < 342 + 64 ? 1 : 0;
                below += y > 342 + 64 ? 1 : 0;
            }
    EXPECT_GT(above, 20);
    EXPECT_EQ(below, 0);
    // Cleared here because the world is local and ends with this body, before TearDown runs.
    interfacetest::TestInterface().mSpectre = nullptr;
}

TEST_F(MapViewTest, AClickMovesTheAvatarOnlyWithThereYaGo)
{
    MapView view;
    ASSERT_TRUE(view.Create({0, 0, 128, 128}));
    MapGrid grid(8 * 1024 + 2048);
    view.SetMapGrid(&grid);
    World world;
    interfacetest::TestInterface().mWorld = &world;
    Spectre* spectre = new Spectre();
    spectre->GameThing::s.mId = 1;
    world.AddThing(spectre);
    interfacetest::TestInterface().mSpectre = spectre;
    spectre->SetPosition(Vector3(5000.0f, 5000.0f, 100.0f));
    interfacetest::TestInterface().mFlags = kFlagMapViews;  // no fog: the avatar goes anywhere
    // The click is reported as taken even though the avatar stays put, so the return value does
    // not tell whether it moved.
    EXPECT_TRUE(view.OnLeftClick(32, 96));
    EXPECT_FLOAT_EQ(spectre->GetPosition().x, 5000.0f);
    // Two flags whose names differ by one letter: kFlagMapViews lifts the fog, and kFlagMapView
    // lets a click move the avatar.
    interfacetest::TestInterface().mFlags = kFlagMapViews | kFlagMapView;
    EXPECT_TRUE(view.OnLeftClick(200, 10));  // outside: taken, nothing moves
    EXPECT_FLOAT_EQ(spectre->GetPosition().x, 5000.0f);
    // At 64 units a pixel, column 32 lies near x = 1024 + 32 * 64 = 3072, well away from 5000, so
    // a move is sure to show.
    EXPECT_TRUE(view.OnLeftClick(32, 96));
    EXPECT_NE(spectre->GetPosition().x, 5000.0f);
    interfacetest::TestInterface().mSpectre = nullptr;
}
}  // namespace

namespace
{
// With the fog on, a jump aimed at an unexplored cell lands on the centre of an explored one
// instead. The expected centre is worked out here from the cell's column and row.
TEST_F(MapViewTest, AJumpIntoTheFogGoesToTheNearestExploredCellLookingTowardsThePoint)
{
    World world;
    interfacetest::TestInterface().mWorld = &world;
    Spectre* spectre = new Spectre();
    spectre->GameThing::s.mId = 1;
    world.AddThing(spectre);
    interfacetest::TestInterface().mSpectre = spectre;
    spectre->SetPosition(Vector3(3000.0f, 3000.0f, 100.0f));
    MapGrid grid(8 * 1024 + 2048);

    // Nothing explored: nothing happens.
    grid.JumpToMapPoint(9000.0f, 9000.0f, 10.0f);
    EXPECT_FLOAT_EQ(spectre->GetPosition().x, 3000.0f);

    // Two explored cells; the nearer centre to the point wins.
    grid.MarkExplored(1500.0f, 1500.0f);
    // x = 4596 falls in column 3, while the cell marked before it is column 0 of the same row.
    grid.MarkExplored(1024.0f + 3 * 1024 + 500.0f, 1500.0f);
    // Column 3 has its centre at 1024 * 3.5 + 1024 = 4608. y = 1500 is in row 7, counted from the
    // high edge, so that centre is 10240 - (1024 * 7.5 + 1024) = 1536.
    const float centreX = 1024.0f * 3.5f + 1024.0f;
    const float centreY = static_cast<float>(grid.GetTerrainSize()) - (1024.0f * (grid.RowOf(1500.0f) + 0.5f) + 1024.0f);
    // The target shares the cells' centre y, so the distances are 4392 from column 3 and 7464 from
    // column 0, and the view from the landing place to the target runs straight along +x.
    grid.JumpToMapPoint(9000.0f, centreY, 10.0f);
    EXPECT_FLOAT_EQ(spectre->GetPosition().x, centreX);
    EXPECT_FLOAT_EQ(spectre->GetPosition().y, centreY);
    // The avatar looks along its own x axis, so turning (1, 0, 0) by its orientation gives the
    // direction it faces.
    const Vector3 forward = spectre->VObject::s.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
    interfacetest::TestInterface().mSpectre = nullptr;
}
}  // namespace
