/*
 * Loads the two generated scenarios, Kestrune.kst and hollowmere.kst, through LoadKstFile and
 * checks what ends up in the world, the terrain and the log. The fixture's constructor enters the
 * data folder, registers the thing classes, installs the server facade and points the shared
 * server context at its own settings and world, all before a test may load. Each test then loads
 * one scenario into the fixture's members and walks the thing table. The destructor frees the
 * loaded terrain and script and clears the context's pointers again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/Settings.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "terrain/Terrain.h"
#include "tests/support/ServerTestContext.h"
#include "tests/support/TempDir.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "world/ClassFactory.h"
#include "world/GameThing.h"
#include "world/ScenarioReader.h"
#include "world/World.h"

// The generated demo content: the default scenario as the game reads it, with the settings' own folders.
class DemoScenarioTest : public testing::Test
{
protected:
    // The data folder becomes current before the other members and the body run, since the
    // scenario names and the model paths in the tests are relative to it.
    DemoScenarioTest() : mCurrent(QUORRIN_DATA_DIR)
    {
        RegisterThingClasses();
        InstallServerFacade();
        mSettings = std::make_unique<Settings>();
        // The context is shared beyond one test and holds plain pointers into this fixture, so the
        // destructor must null them before the settings and the world are destroyed.
        ServerContext& game = testsupport::TestServerContext();
        game.mSettings = mSettings.get();
        game.mWorld = &mWorld;
        game.mSetup.mVictoryConditions = 3;
    }
    ~DemoScenarioTest() override
    {
        // LoadKstFile hands both objects back through raw pointers and the fixture owns them. They
        // go while mWorld still exists, since members are destroyed only after this body. After a
        // failed load they may still be null, which delete accepts.
        delete mTerrain;
        delete mScript;
        ServerContext& game = testsupport::TestServerContext();
        game.mSettings = nullptr;
        game.mWorld = nullptr;
        game.mSetup.mVictoryConditions = 3;
    }

    // Declared first and so destroyed last: the earlier folder comes back only after the world and
    // settings are gone.
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    std::unique_ptr<Settings> mSettings;
    World mWorld;
    Terrain* mTerrain = nullptr;
    ScenarioScript* mScript = nullptr;
};

TEST_F(DemoScenarioTest, DefaultScenarioLoadsWithEveryArmysAvatar)
{
    ASSERT_TRUE(LoadKstFile("Kestrune.kst", &mWorld, &mTerrain, &mScript, true, true)) << mLog.Text();
    ASSERT_NE(mTerrain, nullptr);
    const float side = mTerrain->GetWorldSide();
    EXPECT_EQ(side, tools::kDemoQuadrantsPerSide * 1024.0f);

    // Indexed by player number, which starts at 1, so one extra slot is needed and slot 0 stays
    // unused.
    int avatars[tools::kDemoArmies + 1] = {};
    int houses = 0;
    for (const GameThing* thing : mWorld.GetThingTable())
    {
        const Vector3& p = thing->s.mPosition;
        EXPECT_TRUE(p.x >= 0.0f && p.x <= side && p.y >= 0.0f && p.y <= side) << thing->mName;
        if (thing->IsKind(ThingKind::Spectre))
        {
            // These two must be ASSERTs: the player number indexes the array on the line after
            // them.
            ASSERT_GE(thing->s.mPlayerId, 1);
            ASSERT_LE(thing->s.mPlayerId, tools::kDemoArmies);
            ++avatars[thing->s.mPlayerId];
        }
        else if (thing->mName == String("StoneHouse"))
        {
            ++houses;
            EXPECT_GT(mTerrain->GetFileHeight(p.x, p.y), tools::kDemoWaterLevel)
                << "houses stand on dry ground";
        }
    }
    for (int player = 1; player <= tools::kDemoArmies; ++player)
        EXPECT_EQ(avatars[player], 1) << "player " << player;
    EXPECT_GT(houses, 0);
    EXPECT_NE(mWorld.FindPrototype("Waypoint"), nullptr) << "the console's marker";

    // A lake: water over part of the map, hills above it elsewhere.
    const QuadrantFile& file = *mTerrain->GetAtlas()->GetQuadrantFile();
    EXPECT_EQ(file.GetWaterLevel(), tools::kDemoWaterLevel);
    // Sample points are fractions of the side, so they keep their relative place if the map's size
    // changes.
    EXPECT_LT(mTerrain->GetFileHeight(0.55f * side, 0.45f * side), tools::kDemoWaterLevel);
    EXPECT_GT(mTerrain->GetFileHeight(0.1f * side, 0.1f * side), tools::kDemoWaterLevel + 50.0f);
    EXPECT_EQ(mTerrain->GetDayNightCycle()->GetKeyCount(), 21);
}

TEST_F(DemoScenarioTest, EveryClassOfUnitBuildingSceneryAndMarkerLivesInTheDefaultScenario)
{
    ASSERT_TRUE(LoadKstFile("Kestrune.kst", &mWorld, &mTerrain, &mScript, true, true)) << mLog.Text();
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
    {
        int instances = 0;
        // One bit per player seen: players 1 to 4 give 2 + 4 + 8 + 16 = 30, or 0x1E. A second unit
        // of the same player changes nothing, while one left with player 0 sets bit 0 and fails
        // the comparison.
        int armies = 0;
        for (const GameThing* thing : mWorld.GetThingTable())
        {
            if (thing->mName != String(unit.kst.name.c_str()))
                continue;
            ++instances;
            EXPECT_TRUE(NamesEqualIgnoringCase(thing->mParentName.CStr(), unit.kst.className.c_str()));
            if (unit.owned)
                armies |= 1 << thing->s.mPlayerId;
        }
        EXPECT_GE(instances, 1) << unit.kst.name;
        if (unit.owned)
        {
            EXPECT_EQ(armies, 0x1E) << unit.kst.name << ": one for each of the four armies";
        }
    }
    // The models and textures they draw are in the data folder.
    for (const tools::DemoModel& model : tools::DemoUnitModels())
    {
        EXPECT_TRUE(std::filesystem::exists(std::string("models/") + model.name + ".sob")) << model.name;
        EXPECT_TRUE(std::filesystem::exists(std::string("models/textures/") + model.name + ".bmp")) << model.name;
    }
}

// The maps (the mini map and the big map) show the map less its outer quadrant on every side; the skirmish's
// armies, their avatars and everything seen of their bases stand inside that area, not pinned to its edges.
TEST_F(DemoScenarioTest, TheSkirmishsArmiesStandInsideTheAreaTheMapsShow)
{
    ASSERT_TRUE(LoadKstFile("hollowmere.kst", &mWorld, &mTerrain, &mScript, true, true)) << mLog.Text();
    ASSERT_NE(mTerrain, nullptr);
    const float side = mTerrain->GetWorldSide();
    int owned = 0;
    for (const GameThing* thing : mWorld.GetThingTable())
    {
        // Player 0's things and those that are not a VObject are left out, as the rule covers only
        // what an army owns.
        if (thing->s.mPlayerId < 1 || !thing->IsKind(ThingKind::VObject))
            continue;
        ++owned;
        const Vector3& p = thing->s.mPosition;
        // A quadrant is 1024 units wide, so this leaves out the outer one on each side. The
        // comparison is strict: standing exactly on the border fails.
        EXPECT_TRUE(p.x > 1024.0f && p.x < side - 1024.0f && p.y > 1024.0f && p.y < side - 1024.0f)
            << thing->mName << " of player " << thing->s.mPlayerId << " at " << p.x << ", " << p.y;
    }
    EXPECT_GE(owned, 4 * 15) << "each army's avatar, buildings and creatures";
}

// The skirmish names the radar's class: the scenario loads, and each army has one.
TEST_F(DemoScenarioTest, TheSkirmishLoadsWithARadarForEachArmy)
{
    ASSERT_TRUE(LoadKstFile("hollowmere.kst", &mWorld, &mTerrain, &mScript, true, true)) << mLog.Text();
    // A load can return true and still have logged a class name it did not know, so the log is
    // searched as well.
    EXPECT_EQ(mLog.Text().find("not recognized"), std::string::npos) << mLog.Text();
    int armies = 0;
    for (const GameThing* thing : mWorld.GetThingTable())
    {
        if (!thing->IsKind(ThingKind::RadarBuilding))
            continue;
        EXPECT_TRUE(NamesEqualIgnoringCase(thing->mParentName.CStr(), "RadarBuilding"));
        EXPECT_TRUE(thing->IsKind(ThingKind::Building));
        armies |= 1 << thing->s.mPlayerId;
    }
    EXPECT_EQ(armies, 0x1E) << "one for each of the four armies";
}
