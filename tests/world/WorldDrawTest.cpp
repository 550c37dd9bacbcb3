#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Settings.h"
#include "tests/world/ThingFixtures.h"
#include "tests/world/WorldTestContext.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldDraw.h"

namespace
{
// A drawable thing that notes each of its draws in a shared journal ("D<id>" drawn, "O<id>" overlay).
class NotedThing : public VObject
{
public:
    NotedThing(std::vector<std::string>& journal, int32_t id, float x, float y)
        : mJournal(journal)
    {
        GameThing::s.mId = id;
        GameThing::s.mRsrcType = 3;
        mbVisible = 1;
        SetPosition(Vector3(x, y, 0.0f));
    }
    void Draw() override { mJournal.push_back("D" + std::to_string(GetId())); }
    void DrawOverlay() override { mJournal.push_back("O" + std::to_string(GetId())); }

    std::vector<std::string>& mJournal;
};

// A world whose things are drawn around the draw eye; the grid built as the first update builds it.
class WorldDrawTest : public testing::Test
{
protected:
    WorldDrawTest()
    {
        mWorld.SetWorldSide(4096.0f);
        worldtest::TestWorld().mSettings = &mSettings;
        mSettings.ModelShadowsOn = 1;
        SetDrawEye(Vector3(1500.0f, 1500.0f, 100.0f));  // cell (1, 1)
    }
    ~WorldDrawTest() override { worldtest::TestWorld().mSettings = nullptr; }

    NotedThing* Add(int32_t id, float x, float y)
    {
        auto* thing = new NotedThing(mJournal, id, x, y);
        mWorld.AddThing(thing);
        return thing;
    }

    std::vector<std::string> Pass(void (*run)(World&))
    {
        mJournal.clear();
        run(mWorld);
        return mJournal;
    }

    std::vector<std::string> mJournal;
    Settings mSettings;
    World mWorld;
};

TEST_F(WorldDrawTest, TheOpaquePassSkipsLateHiddenAndModelessThingsWhichTheLatePassDraws)
{
    Add(1, 1500, 1500);
    Add(2, 1600, 1400)->mViewFlags = 0x20;  // drawn late
    Add(3, 1700, 1300)->mKind |= 0x400000;  // a projectile: late
    Add(4, 1200, 1100)->mbVisible = 0;
    Add(5, 1100, 1800)->GameThing::s.mRsrcType = 0;
    Add(6, 1300, 1600);
    mWorld.Update(0.0f);

    ThingGridIterator iterator;
    mJournal.clear();
    mWorld.DrawThingOverlays(iterator);
    const std::vector<std::string> overlays = mJournal;
    mJournal.clear();
    mWorld.DrawCellThings(iterator);
    const std::vector<std::string> opaque = mJournal;
    mJournal.clear();
    mWorld.DrawCellThingsLate(iterator);
    const std::vector<std::string> late = mJournal;

    // A rebuilt cell lists its things oldest first.
    EXPECT_EQ(overlays, (std::vector<std::string>{"O1", "O2", "O3", "O6"}));
    EXPECT_EQ(opaque, (std::vector<std::string>{"D1", "D6"}));
    EXPECT_EQ(late, (std::vector<std::string>{"D2", "D3"}));
    EXPECT_TRUE(iterator.AtEnd()) << "the late pass walks the handed-out iterator itself";

    mSettings.ModelShadowsOn = 0;
    EXPECT_TRUE(Pass([](World& w)
                     {
                         ThingGridIterator it;
                         w.DrawThingOverlays(it);
                     })
                    .empty());
    EXPECT_EQ(Pass([](World& w) { w.DrawNearbyThings(); }),
              (std::vector<std::string>{"D1", "D6", "D2", "D3"}));
}

TEST_F(WorldDrawTest, OnlyTheNineCellsAroundTheViewerAreDrawnAndRemovedThingsNever)
{
    Add(1, 500, 500);     // cell (0, 0): a neighbour
    Add(2, 2900, 2900);   // cell (2, 2): a neighbour
    Add(3, 3100, 1500);   // cell (3, 1): too far
    Add(4, 1500, 3500);   // cell (1, 3): too far
    NotedThing* gone = Add(5, 1500, 1500);
    mWorld.Update(0.0f);
    mWorld.RemoveThing(gone);
    mWorld.Update(0.0f);  // deleted; its id stays in the grid until the next rebuild
    EXPECT_EQ(Pass([](World& w) { w.DrawNearbyThings(); }), (std::vector<std::string>{"D1", "D2"}));

    // At the map's corner the walk keeps to the cells on the map.
    SetDrawEye(Vector3(10.0f, 10.0f, 0.0f));
    EXPECT_EQ(Pass([](World& w) { w.DrawNearbyThings(); }), (std::vector<std::string>{"D1"}));
    SetDrawEye(Vector3(9000.0f, 9000.0f, 0.0f));
    EXPECT_TRUE(Pass([](World& w) { w.DrawNearbyThings(); }).empty());
}
}  // namespace
