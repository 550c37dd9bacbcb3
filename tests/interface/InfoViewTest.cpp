// The information view's panes (the big map's zoom, fog and conversions, the lists' pages, the message
// log's following, the objectives' clock), the word wrap, and the 3D markers' geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "interface/InfoView.h"
#include "interface/MapGrid.h"
#include "interface/Pyramid.h"
#include "interface/ScreenMessageList.h"
#include "interface/WorldMarkers.h"
#include "server/ServerFacade.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/StubServer.h"
#include "things/Building.h"
#include "world/World.h"

namespace
{
using interfacetest::InterfaceFixture;

// Player 1 local and in use, with the buildings the test gives it.
class ListServer : public StubServer
{
public:
    int32_t GetLocalPlayerIndex() override { return 1; }
    bool IsPlayerInUse(int32_t player) override { return player == 1; }
    PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player) override
    {
        return player == 1 ? mObjects.begin() : mNone.begin();
    }
    PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player) override
    {
        return player == 1 ? mObjects.end() : mNone.end();
    }
    PlayerObjectList mObjects;
    PlayerObjectList mNone;
};

class InfoViewTest : public InterfaceFixture
{
protected:
    void SetUp() override
    {
        InterfaceFixture::SetUp();
        interfacetest::TestInterface().mWorld = &mWorld;
        InstallServerFacade();
        gServer = &mServer;
        // A map of 8 x 8 cells: (66560 - 2048) / 8 = 8064 map units.
        mGrid = std::make_unique<MapGrid>(kTerrain);
        mView = std::make_unique<InfoView>("", mGrid.get(), &mMessages);
    }

    void TearDown() override
    {
        mView.reset();
        gServer = nullptr;
        InterfaceFixture::TearDown();
        interfacetest::TestInterface().mWorld = nullptr;
    }

    BigMapPane& Map() const { return *static_cast<BigMapPane*>(mView->GetPane(0)); }

    static constexpr int kTerrain = 66560;
    World mWorld;
    ListServer mServer;
    ScreenMessageList mMessages;
    std::unique_ptr<MapGrid> mGrid;
    std::unique_ptr<InfoView> mView;
};

TEST_F(InfoViewTest, TheBigMapZoomsWithinOneUnitAPixelAndTheWholeMap)
{
    BigMapPane& map = Map();
    EXPECT_EQ(map.GetFullWidth(), 8064);
    EXPECT_EQ(map.GetVisibleWidth(), 8064);
    // Fully out: the pane's corner is the map's high-y, low-x corner.
    Vector3 world;
    ASSERT_TRUE(mView->ScreenToWorld(6, 6, world));
    EXPECT_FLOAT_EQ(world.x, 1024.0f);
    EXPECT_FLOAT_EQ(world.y, 8.0f * 8064 + 1024.0f);
    EXPECT_FALSE(map.ScreenToWorld(-1, 0, world));
    EXPECT_FALSE(map.ScreenToWorld(320, 0, world));
    // A step larger than what is visible stops at one map unit a pixel, centred on the zoom point.
    map.Zoom(100000, 160, 160);
    EXPECT_EQ(map.GetVisibleWidth(), 320);
    EXPECT_FLOAT_EQ(map.GetScale(), 8.0f);
    EXPECT_EQ(map.GetOffsetX(), 4032 - 160);
    // All the way out again shows the whole map from its corner.
    map.Zoom(-999999, -1, -1);
    EXPECT_EQ(map.GetVisibleWidth(), 8064);
    EXPECT_EQ(map.GetOffsetX(), 0);
    EXPECT_EQ(map.GetOffsetY(), 0);
    // Relative scrolls stay within the map.
    map.Zoom(4000, 0, 0);
    map.Scroll(-100000, 100000, true);
    EXPECT_EQ(map.GetOffsetX(), 0);
    EXPECT_EQ(map.GetOffsetY(), 8064 - map.GetVisibleWidth());
    EXPECT_FLOAT_EQ(mGrid->mVisibleRect[3], 1.0f);
    // Command 0 switches the sight circles.
    mView->Command(0);
    EXPECT_TRUE(map.IsOverlayOn());
    mView->Command(0);
    EXPECT_FALSE(map.IsOverlayOn());
}

TEST_F(InfoViewTest, FogTilesFollowTheExploredNeighbours)
{
    BigMapPane& map = Map();
    // Map cell (column, row), rows from the high-y edge, to its world centre.
    const auto explore = [&](int column, int row)
    { mGrid->MarkExplored(8.0f * (128 * column + 64) + 1024.0f, 8.0f * (8064 - (128 * row + 64)) + 1024.0f); };
    EXPECT_EQ(map.NeighbourMask(10, 10), 0);
    explore(10, 9);
    explore(11, 10);
    explore(10, 11);
    explore(9, 10);
    EXPECT_EQ(map.NeighbourMask(10, 10), 15);
    EXPECT_EQ(BigMapPane::kFogTile[15], 14);
    EXPECT_EQ(map.NeighbourMask(10, 8), 4);
    EXPECT_EQ(map.NeighbourMask(12, 10), 8);
    // Cells beyond the map count as unexplored.
    explore(0, 0);
    EXPECT_EQ(map.NeighbourMask(1, 0), 8);

    // With the fog of war off the strip is never scaled.
    interfacetest::TestInterface().mFlags |= kFlagMapViews;
    map.Refresh();
    EXPECT_EQ(map.GetFogTileSize(), 0);
    interfacetest::TestInterface().mFlags &= ~kFlagMapViews;
}

TEST_F(InfoViewTest, NineteenBuildingsMakeTwoPages)
{
    TheStringTable().Add("InfoViewPane2", "Structures");
    std::vector<Building*> buildings;
    for (int i = 0; i < 19; ++i)
    {
        auto* building = new Building();
        building->GameThing::s.mId = 100 + i;
        building->GameThing::s.mPlayerId = 1;
        mWorld.AddThing(building);
        mServer.mObjects.push_back(building);
    }
    mView->SetCurrentPane(2);
    auto& list = *static_cast<ListPane*>(mView->GetPane(2));
    list.Refresh();
    EXPECT_EQ(list.GetTitle(), "Structures 1/2");
    EXPECT_EQ(list.GetPageIds().size(), 18u);
    mView->Scroll(1, 1, true);
    list.Refresh();
    EXPECT_EQ(list.GetPage(), 1);
    EXPECT_EQ(list.GetPageIds().size(), 1u);
    EXPECT_EQ(list.GetTitle(), "Structures 2/2");
    mView->Scroll(1, 1, true);
    EXPECT_EQ(list.GetPage(), 1);
    // A click on the first row of the page finds its building.
    std::vector<uint32_t> found;
    EXPECT_TRUE(mView->OnClick(found, 20, 6 + 32 + 3, 20, 6 + 32 + 3));
    EXPECT_EQ(found, std::vector<uint32_t>{118});
    // Exactly 18 give no counter.
    mServer.mObjects.pop_back();
    mView->Scroll(0, 0, true);
    list.Refresh();
    EXPECT_EQ(list.GetTitle(), "Structures");
    // A player not in use.
    list.mPlayer = 4;
    list.Refresh();
    EXPECT_TRUE(list.GetPageIds().empty());
}

TEST_F(InfoViewTest, TheMessageLogFollowsTheEndUntilScrolledBack)
{
    auto& log = *static_cast<MessageLogPane*>(mView->GetPane(3));
    for (int i = 0; i < 30; ++i)
        mMessages.Add(("line " + std::to_string(i)).c_str(), 1);
    log.Refresh();
    EXPECT_EQ(log.GetLineCount(), 30);
    EXPECT_EQ(log.GetFirstLine(), 12);
    EXPECT_TRUE(log.IsFollowing());
    log.Scroll(0, 0, true);
    EXPECT_EQ(log.GetFirstLine(), 0);
    EXPECT_FALSE(log.IsFollowing());
    mMessages.Add("more", 1);
    log.Refresh();
    EXPECT_EQ(log.GetFirstLine(), 0);
    log.Scroll(1, 1, true);
    EXPECT_EQ(log.GetFirstLine(), 12);
    EXPECT_FALSE(log.IsFollowing());
    log.Scroll(1, 1, true);
    EXPECT_EQ(log.GetFirstLine(), 24);
    EXPECT_TRUE(log.IsFollowing());
}

// Once the history is full each new message forgets the oldest: the log drops its lines, keeps showing
// what the player scrolled back to while it is kept, and goes on laying out the new ones.
TEST_F(InfoViewTest, TheMessageLogGoesOnWhenTheHistoryForgetsItsOldestLines)
{
    constexpr int kMax = ScreenMessageList::kMaxHistory;
    auto& log = *static_cast<MessageLogPane*>(mView->GetPane(3));
    for (int i = 0; i < kMax; ++i)
        mMessages.Add(("line " + std::to_string(i)).c_str(), 1);
    log.Refresh();
    ASSERT_EQ(log.GetLineCount(), kMax);
    log.Scroll(0, 0, true);
    const int shown = log.GetFirstLine();
    ASSERT_EQ(log.GetLineText(shown), "line " + std::to_string(shown));

    for (int i = kMax; i < kMax + 20; ++i)
        mMessages.Add(("line " + std::to_string(i)).c_str(), 1);
    log.Refresh();
    ASSERT_EQ(log.GetLineCount(), kMax);
    EXPECT_EQ(log.GetLineText(0), "line 20");
    EXPECT_EQ(log.GetLineText(log.GetFirstLine()), "line " + std::to_string(shown)) << "the same lines stay shown";
    EXPECT_EQ(log.GetLineText(kMax - 1), "line " + std::to_string(kMax + 19));

    // Scrolled back past what is kept, the log shows its first line kept; at the end it follows again.
    for (int i = kMax + 20; i < 2 * kMax; ++i)
        mMessages.Add(("line " + std::to_string(i)).c_str(), 1);
    log.Refresh();
    EXPECT_EQ(log.GetFirstLine(), 0);
    EXPECT_EQ(log.GetLineText(0), "line " + std::to_string(kMax));
    while (!log.IsFollowing())
        log.Scroll(1, 1, true);
    mMessages.Add("newest", 1);
    log.Refresh();
    EXPECT_EQ(log.GetLineCount(), kMax);
    EXPECT_EQ(log.GetLineText(kMax - 1), "newest");
    EXPECT_GE(log.GetFirstLine() + MessageLogPane::kShownLines, kMax) << "the newest line is shown";
}

TEST_F(InfoViewTest, ObjectivesHaveADefaultAndAClock)
{
    TheStringTable().Add("InfoViewDefObj0", "Survive.");
    auto& objectives = *static_cast<ObjectivesPane*>(mView->GetPane(4));
    objectives.Refresh();
    EXPECT_EQ(objectives.GetObjectives(), std::vector<std::string>{"Survive."});
    EXPECT_EQ(ObjectivesPane::FormatClock(3725), "01:02:05");
    EXPECT_EQ(ObjectivesPane::FormatClock(0), "00:00:00");
}

TEST(InfoPaneText, TaskLabelsAndWrapping)
{
    EXPECT_STREQ(ListPane::TaskLabel(13), "InfoViewAttack");
    EXPECT_STREQ(ListPane::TaskLabel(17), "InfoViewMove");
    EXPECT_EQ(ListPane::TaskLabel(8), nullptr);
    EXPECT_EQ(ListPane::TaskLabel(25), nullptr);
}

TEST_F(InfoViewTest, WrappingBreaksAfterSpacesAndCutsLongWords)
{
    // Every glyph of the test fonts is a block two pixels wide, spaced.
    BitmapFont& font = *SmallFont;
    const int w = font.GetStringWidth("W");
    ASSERT_GT(w, 0);
    const auto lines = WrapText(font, "aaaa bbbb cccc", font.GetStringWidth("aaaa bbb"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::make_pair(0, 5));
    EXPECT_EQ(lines[1], std::make_pair(5, 5));
    EXPECT_EQ(lines[2], std::make_pair(10, 4));
    const auto cut = WrapText(font, "abcdefghijkl", font.GetStringWidth("abcd"));
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].second, 4);
    // Short enough in "W"s: one line.
    EXPECT_EQ(WrapText(font, "ab", 10 * w).size(), 1u);
}

TEST(PyramidMarker, VerticesAndColours)
{
    Pyramid pyramid;
    EXPECT_EQ(pyramid.GetCurrentColour(), Pyramid::kNoColour);
    const Direct3DLitVertex& v1 = pyramid.GetVertex(1);
    const Direct3DLitVertex& v2 = pyramid.GetVertex(2);
    const Direct3DLitVertex& v3 = pyramid.GetVertex(3);
    EXPECT_NEAR(v1.x - v2.x, 20.0f / 3.0f, 1e-5f);
    EXPECT_NEAR((v1.x + v2.x + v3.x) / 3.0f, 0.0f, 1e-5f);
    EXPECT_NEAR((v1.y + v2.y + v3.y) / 3.0f, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v1.z, 10.0f);
    const float side13 = std::hypot(v1.x - v3.x, v1.y - v3.y);
    EXPECT_NEAR(side13, 20.0f / 3.0f, 1e-4f);
    pyramid.SetColor(6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pyramid.GetVertex(i).color, 0xFFFFD200u) << i;
}

float Slope(float x, float y)
{
    return 0.5f * x + 0.25f * y;
}

TEST(GroundMarker, TurnsATenthOfARadianASecondAndFollowsTheGround)
{
    const float start = AdvanceGroundMarkerAngle(1000);
    const float later = AdvanceGroundMarkerAngle(11000);
    EXPECT_NEAR(std::fmod(later - start + 6.283185307f, 6.283185307f), 1.0f, 1e-4f);
    Vector3 corners[8];
    GroundMarkerCorners(Vector3(100.0f, 200.0f, 0.0f), 10.0f, 0.0f, Slope, corners);
    for (const Vector3& corner : corners)
    {
        EXPECT_NEAR(corner.z, Slope(corner.x, corner.y) + 4.0f, 1e-4f);
        EXPECT_NEAR(std::hypot(corner.x - 100.0f, corner.y - 200.0f), 10.0f, 1e-4f);
    }
    EXPECT_EQ(GroundMarkerColour(0), Color(255, 210, 0, 0).GetWord());
    EXPECT_EQ(GroundMarkerColour(2), Color(255, 0, 0, 0).GetWord());
}
}  // namespace
