/*
 * Builds small scenarios in memory, writes them as KST files into a temporary folder and checks
 * what the reader makes of them: terrain, world, script, log lines and return value. A scenario
 * goes from the helper that fills it, through a writer, to LoadKstFile, ReadKstFileAside or
 * ReadKstTerrainName, and several tests change a field or cut the bytes on the way. The fixture
 * owns the folder, world, terrain and script and points the shared interface context at its own
 * settings and world, so the context must be set before a load and put back after it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/LoadingProgress.h"
#include "core/Settings.h"
#include "interface/GameInterface.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/Terrain.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/TempDir.h"
#include "tools/writers/HuffmanWriter.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "tools/writers/ThingRecordWriters.h"
#include "tools/writers/UnitRecordWriters.h"
#include "world/GameThing.h"
#include "world/ScenarioReader.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
constexpr int kQuadrants = 4;
// A quadrant is 1024 units wide, so the side is 4096. The expected y values below are this side
// minus the stored y.
constexpr float kSide = kQuadrants * 1024.0f;

std::string ThingRecord(int32_t id, int32_t player, float x, float y)
{
    tools::GameThingRecord record;
    record.id = id;
    record.playerId = player;
    // The height of 55 is there to be ignored: WholeScenarioIsRead expects the loaded thing at z =
    // 0, which a record written with 0 could not show.
    record.position = {x, y, 55.0f};
    std::string bytes;
    tools::AppendGameThingRecord(bytes, record);
    return bytes;
}

std::string SpectreRecord(int32_t id, int32_t player, float x, float y)
{
    tools::SpectreClassRecord record;
    record.thing.id = id;
    record.thing.playerId = player;
    record.thing.position = {x, y, 0.0f};
    record.visual.numRsrc = 0;
    return tools::SpectreClassRecordBytes(record);
}

// A scenario over the folder's map: two marker templates, the avatar's, and a layer of three things
// (one written with a lower-case class name).
tools::KstScenario SmallScenario()
{
    // The quadrant count must match the map the fixture writes under the same name, small.tgf.
    tools::KstScenario scenario = tools::BuildDemoScenario("small.tgf", kQuadrants);
    scenario.environmentName = "Testland";
    // With a period of 600, the start time 150 becomes 0.25 of a day and the sunset time 120
    // becomes 0.2. The values that follow are nearly all different, so a field read into the wrong
    // place shows up in EnvironmentReachesTheTerrainAndTheGame.
    scenario.environment.startTime = 150;
    scenario.environment.dayPeriod = 600;
    scenario.environment.sunsetTime = 120;
    scenario.environment.skyTexture = "clouds";
    scenario.environment.skyScale = 3.0f;
    scenario.environment.skyOffset = {0.25f, 0.5f};
    scenario.environment.skyHeight = 900.0f;
    scenario.environment.skyScroll = {0.1f, 0.2f};
    scenario.environment.skyFurther = 7.0f;
    scenario.environment.waterLayerFirst = {1.5f, 2.5f, 3.5f};
    scenario.environment.waterLayerSecond = {4.5f, 5.5f, 6.5f};
    scenario.environment.waterSettings = {11, 12, 13};
    // The first and the last of the sixteen values are set, so a copy that stops short or starts
    // late is noticed.
    scenario.environment.ambientSound[0] = 0xA1B2C3D4u;
    scenario.environment.ambientSound[15] = 77u;
    scenario.templates.push_back(tools::DemoSpectreTemplate());
    // The demo's own layers are dropped so that the tests can count on exactly three things.
    scenario.layers.clear();
    tools::KstLayer layer{"Things", {}};
    // Template indices run 0, 2, 1 and ids 7, 9, 4, so neither can be mistaken for the position in
    // the layer.
    layer.instances.push_back({0, "GameThing", ThingRecord(7, 0, 300.0f, 100.0f)});
    layer.instances.push_back({2, "spectre", SpectreRecord(9, 1, 1000.0f, 2000.0f)});
    layer.instances.push_back({1, "gamething", ThingRecord(4, 2, 50.0f, 4000.0f)});
    scenario.layers.push_back(layer);
    return scenario;
}

class ScenarioReaderTest : public testing::Test
{
protected:
    // The temporary folder becomes the current directory before the body runs, so the relative
    // paths given to the writers land inside it. The map is written here because SmallScenario
    // names it and a load fails without it. Victory condition 3 stands for none chosen yet, which
    // lets a load fill it in.
    ScenarioReaderTest() : mCurrent(mDir.Path())
    {
        std::filesystem::create_directories(mDir.Path() / "scenarios");
        std::filesystem::create_directories(mDir.Path() / "temp");
        std::filesystem::create_directories(mDir.Path() / "terrain");
        tools::QuadrantMap map;
        map.quadrantsPerSide = kQuadrants;
        map.height = [](float x, float y) { return 10.0f + 0.01f * (x + y); };
        // An ASSERT macro returns from the function it stands in, which a constructor does not
        // allow, so a failed write is only recorded here.
        EXPECT_TRUE(tools::WriteQuadrantFile("terrain\\small.tgf", map));
        InstallServerFacade();
        InterfaceContext& game = interfacetest::TestInterface();
        mSettings = std::make_unique<Settings>();
        game.mSettings = mSettings.get();
        game.mSetup.mVictoryConditions = 3;
        game.mSetup.mbCampaign = 0;
        game.mNetworkGame = 0;
        game.mWorld = &mWorld;
    }
    // Frees what the last load left, then clears the shared context. The body runs before the
    // members are destroyed, so the context never points at a Settings or World that is already
    // gone.
    ~ScenarioReaderTest() override
    {
        delete mTerrain;
        delete mScript;
        InterfaceContext& game = interfacetest::TestInterface();
        game.mSettings = nullptr;
        game.mSetup.mVictoryConditions = 3;
        game.mSetup.mbCampaign = 0;
        game.mNetworkGame = 0;
        game.mWorld = nullptr;
        game.mInterface = nullptr;
    }

    // Overwrites test.kst and loads it into the fixture's members, so a test may call it more than
    // once. A test that does must free mTerrain and mScript first, or the earlier objects are lost
    // when the pointers are written again.
    bool Load(const tools::KstScenario& scenario, bool readLayers = true, bool readScript = true)
    {
        EXPECT_TRUE(tools::WriteKstFile("scenarios\\test.kst", scenario));
        return LoadKst("test.kst", readLayers, readScript);
    }
    bool LoadBytes(const std::string& bytes)
    {
        mDir.Write("scenarios/test.kst", bytes);
        return LoadKst("test.kst", true, true);
    }
    bool LoadKst(const char* name, bool readLayers, bool readScript)
    {
        return LoadKstFile(name, &mWorld, &mTerrain, &mScript, readLayers, readScript);
    }

    // The first live thing with that id.
    GameThing* Thing(int32_t id) const { return mWorld.FindThing(id); }

    // mDir has to be declared before mCurrent: members are built in this order and mCurrent takes
    // the folder's path. They are destroyed in reverse, so mCurrent goes while the folder object
    // still exists.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    std::unique_ptr<Settings> mSettings;
    World mWorld;
    // Null until a load makes a terrain. A load that fails later still leaves it here, and the
    // destructor deletes it.
    Terrain* mTerrain = nullptr;
    ScenarioScript* mScript = nullptr;
};
}  // namespace

TEST_F(ScenarioReaderTest, WholeScenarioIsRead)
{
    ASSERT_TRUE(Load(SmallScenario())) << mLog.Text();
    for (const char* line :
         {"Reading KST file test.kst", "reading Testland", "reading ground", "Initializing terrain engine.",
          "Reading KST templates...", "Reading KST layers..."})
        EXPECT_TRUE(mLog.Contains(line)) << line;

    ASSERT_NE(mTerrain, nullptr);
    EXPECT_EQ(mTerrain->GetWorldSide(), kSide);
    EXPECT_EQ(mWorld.GetWorldSide(), kSide);
    EXPECT_EQ(mTerrain->GetTextureSetCount(), 1);
    EXPECT_TRUE(mTerrain->GetAtlas()->IsResident(1, 1)) << "the quadrants around the first eye are resident";
    EXPECT_NE(mScript, nullptr);

    // Two marker templates and the spectre that SmallScenario adds behind them, at index 2.
    ASSERT_EQ(mWorld.GetPrototypeCount(), 3);
    EXPECT_EQ(mWorld.GetPrototype(2)->mName, String("Spectre"));
    EXPECT_TRUE(mWorld.GetPrototype(2)->IsKind(ThingKind::Spectre));

    ASSERT_EQ(mWorld.mThingTable.GetCount(), 3);
    struct Expected
    {
        int32_t id;
        int32_t player;
        float x;
        float y;
        const char* templateName;
        const char* className;
        bool spectre;
    };
    // The stored y of 100, 2000 and 4000 comes out as 3996, 2096 and 96. The name is that of the
    // template the instance points to, while the parent name keeps the class name as the instance
    // spells it, lower case included.
    const Expected expected[] = {
        {7, 0, 300.0f, kSide - 100.0f, "StartMarker", "GameThing", false},
        {9, 1, 1000.0f, kSide - 2000.0f, "Spectre", "spectre", true},
        {4, 2, 50.0f, kSide - 4000.0f, "Waypoint", "gamething", false},
    };
    for (const Expected& e : expected)
    {
        const GameThing* thing = Thing(e.id);
        ASSERT_NE(thing, nullptr) << e.id;
        EXPECT_EQ(thing->s.mPlayerId, e.player) << e.id;
        EXPECT_EQ(thing->s.mPosition.x, e.x) << e.id;
        EXPECT_EQ(thing->s.mPosition.y, e.y) << e.id << ": y is stored flipped";
        EXPECT_EQ(thing->mName, String(e.templateName)) << e.id;
        EXPECT_EQ(thing->mParentName, String(e.className)) << e.id;
        EXPECT_EQ(thing->IsKind(ThingKind::Spectre), e.spectre) << e.id;
    }
    EXPECT_EQ(Thing(7)->s.mPosition.z, 0.0f) << "instances start on z = 0";
    // One more than the highest id read, 9, although the last instance has id 4.
    EXPECT_EQ(mWorld.GetWorldCounter(), 10);
}

TEST_F(ScenarioReaderTest, AnIdUsedTwiceKeepsTheFirstThingOnly)
{
    tools::KstScenario scenario = SmallScenario();
    tools::KstLayer second{"More", {}};
    // The repeats sit in two places: id 4 comes again within the first layer, id 7 in the second.
    // Each has another player than the first thing of that id, so the player tells which of the
    // two was kept.
    second.instances.push_back({1, "GameThing", ThingRecord(7, 3, 600.0f, 600.0f)});
    second.instances.push_back({1, "GameThing", ThingRecord(12, 3, 700.0f, 700.0f)});
    scenario.layers.front().instances.push_back({0, "GameThing", ThingRecord(4, 5, 800.0f, 800.0f)});
    scenario.layers.push_back(second);
    ASSERT_TRUE(Load(scenario)) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("Object id 4 is used twice: the later instance is left out"));
    EXPECT_TRUE(mLog.Contains("Object id 7 is used twice: the later instance is left out"));
    // Six instances are read and two refused, which leaves ids 7, 9, 4 and 12.
    ASSERT_EQ(mWorld.mThingTable.GetCount(), 4);
    EXPECT_EQ(Thing(4)->s.mPlayerId, 2);
    EXPECT_EQ(Thing(7)->s.mPlayerId, 0);
    EXPECT_NE(Thing(12), nullptr) << "the load goes on after a refused instance";
}

TEST_F(ScenarioReaderTest, EnvironmentReachesTheTerrainAndTheGame)
{
    ASSERT_TRUE(Load(SmallScenario())) << mLog.Text();
    const DayNightCycle& cycle = *mTerrain->GetDayNightCycle();
    EXPECT_EQ(cycle.GetKeyCount(), 21);
    EXPECT_EQ(cycle.GetPeriod(), 600.0f);
    // The quotients are compared with a tolerance, since 120 / 600 has no exact float. The values
    // that are only copied are compared exactly.
    EXPECT_FLOAT_EQ(cycle.GetSunsetTime(), 0.2f);
    EXPECT_FLOAT_EQ(cycle.GetTime(), 0.25f) << "start time / period";
    EXPECT_EQ(mTerrain->GetSkyTextureScale(), 3.0f);
    EXPECT_EQ(mTerrain->GetSkyOffsetU(), 0.25f);
    EXPECT_EQ(mTerrain->GetSkyOffsetV(), 0.5f);
    EXPECT_EQ(mTerrain->GetSkyScrollU(), 0.1f);
    EXPECT_EQ(mTerrain->GetSkyScrollV(), 0.2f);
    EXPECT_EQ(mTerrain->GetSkyHeight(), 900.0f);
    EXPECT_EQ(mTerrain->GetSkyExtraValue(), 7.0f);
    EXPECT_EQ(mTerrain->GetWaterTextureValue(), 11);
    EXPECT_EQ(mTerrain->GetWaterValue2(), 12);
    EXPECT_EQ(mTerrain->GetWaterValue3(), 13);
    // Pairs a, b, c take one value from each half.
    EXPECT_EQ(mTerrain->GetWaterAmplitudes()[0], 1.5f);
    EXPECT_EQ(mTerrain->GetWaterAmplitudes()[1], 4.5f);
    EXPECT_EQ(mTerrain->GetWaterFrequencies()[0], 2.5f);
    EXPECT_EQ(mTerrain->GetWaterFrequencies()[1], 5.5f);
    EXPECT_EQ(mTerrain->GetWaterPhases()[0], 3.5f);
    EXPECT_EQ(mTerrain->GetWaterPhases()[1], 6.5f);
    EXPECT_EQ(mTerrain->GetWaterMaterialCount(), 3);
    uint32_t ambient[16];
    // Copies sizeof ambient, 64 bytes, out of the world's array so that it can be looked at as
    // sixteen 32-bit values.
    std::memcpy(ambient, mWorld.mAmbientSound.data(), sizeof ambient);
    EXPECT_EQ(ambient[0], 0xA1B2C3D4u);
    EXPECT_EQ(ambient[15], 77u);
    EXPECT_EQ(interfacetest::TestInterface().mSetup.mVictoryConditions, 2)
        << "outside a network game the script decides";
}

// Covers how the game's own choice, the network flag and the stored value combine. A choice other
// than 3 is kept whatever the file says. With 3 outside a network game the result is 2; in one, a
// stored 0, 1 or 2 is taken and anything else, such as 9 or -1, gives 2.
TEST_F(ScenarioReaderTest, VictoryConditionIsTakenOnlyWhenTheGameHasNone)
{
    struct Case
    {
        int32_t before;
        uint32_t network;
        int32_t stored;
        int32_t after;
    };
    const Case cases[] = {
        {3, 0, 0, 2}, {3, 0, 1, 2},  {3, 1, 0, 0}, {3, 1, 1, 1}, {3, 1, 2, 2},
        {3, 1, 9, 2}, {3, 1, -1, 2}, {1, 1, 0, 1}, {0, 0, 1, 0}, {2, 1, 1, 2},
    };
    for (const Case& c : cases)
    {
        tools::KstScenario scenario = SmallScenario();
        scenario.victoryCondition = c.stored;
        tools::WriteKstFile("scenarios\\test.kst", scenario);
        World world;
        Terrain* terrain = nullptr;
        interfacetest::TestInterface().mSetup.mVictoryConditions = c.before;
        interfacetest::TestInterface().mNetworkGame = c.network;
        // Neither layers nor script are asked for, so no place for the script is needed. A fresh
        // world and terrain keep the cases apart.
        EXPECT_TRUE(LoadKstFile("test.kst", &world, &terrain, nullptr, false, false));
        EXPECT_EQ(interfacetest::TestInterface().mSetup.mVictoryConditions, c.after)
            << "before " << c.before << ", network " << c.network << ", stored " << c.stored;
        delete terrain;
    }
}

// A terrain maker that records the section it is given and makes the terrain as the reader would, or
// fails after making it.
struct RecordingMaker
{
    // The state is static because Make is installed as a plain function with no object behind it.
    // It outlives a test, so a test that installs Make has to set fail itself.
    static inline KstTerrainSection seen;
    static inline std::vector<uint8_t> grid;
    static inline bool fail = false;
    static bool Make(KstTerrainSection& section, Terrain** terrainOut)
    {
        // Copied before MakeKstTerrain runs, as that takes the section by non-const reference and
        // is free to change it. The grid goes into its own vector, and the textureIndexGrid of
        // seen is left alone.
        seen.quadrantPath = section.quadrantPath;
        seen.textureSetCount = section.textureSetCount;
        seen.textureSets = section.textureSets;
        seen.textureIndexGridBytes = section.textureIndexGridBytes;
        grid.assign(section.textureIndexGrid.get(), section.textureIndexGrid.get() + section.textureIndexGridBytes);
        const bool made = MakeKstTerrain(section, terrainOut);
        // The terrain is made even when fail is set, so the caller gets both a failure and an
        // object to delete.
        return made && !fail;
    }
};

TEST_F(ScenarioReaderTest, TheTerrainMakerGetsTheWholeSection)
{
    tools::KstScenario scenario = SmallScenario();
    // The second set starts as a copy of the first and then gets one other texture name, so
    // handing over the first record twice would fail the comparison. The changes to the grid, one
    // near its start and one at its very end, do the same for a grid cut short.
    scenario.terrain.textureSets.push_back(scenario.terrain.textureSets.front());
    scenario.terrain.textureSets.back().textures[11] = "last";
    scenario.terrain.textureIndexGrid[5] = 9;
    scenario.terrain.textureIndexGrid.back() = 7;
    const std::string section = tools::KstTerrainBytes(scenario.terrain);
    SetKstTerrainMaker(RecordingMaker::Make);
    RecordingMaker::fail = false;
    const bool loaded = Load(scenario);
    // Taken out before the assertion, which would leave the test on failure and keep the maker
    // installed for later tests.
    SetKstTerrainMaker(nullptr);
    ASSERT_TRUE(loaded) << mLog.Text();

    EXPECT_EQ(RecordingMaker::seen.quadrantPath, std::string(mSettings->TerrainPath) + "small.tgf");
    EXPECT_EQ(RecordingMaker::seen.textureSetCount, 2);
    ASSERT_EQ(RecordingMaker::seen.textureSets.size(), 2u * Terrain::kTextureRecordBytes);
    // Each record follows its 32-byte name in the file.
    const std::size_t firstRecord = 256 + 8 + 4 + 32;
    EXPECT_EQ(std::memcmp(RecordingMaker::seen.textureSets.data(), section.data() + firstRecord,
                          Terrain::kTextureRecordBytes), 0);
    EXPECT_EQ(std::memcmp(RecordingMaker::seen.textureSets.data() + Terrain::kTextureRecordBytes,
                          section.data() + firstRecord + Terrain::kTextureRecordBytes + 32, Terrain::kTextureRecordBytes),
              0);
    EXPECT_EQ(RecordingMaker::grid, scenario.terrain.textureIndexGrid);
    EXPECT_EQ(mWorld.GetWorldSide(), kSide) << "the world takes the side of the maker's terrain";
    EXPECT_EQ(mWorld.mThingTable.GetCount(), 3) << "the rest of the file is read after it";

    // Without a maker set again, the reader makes its own terrain.
    RecordingMaker::seen = {};
    delete mTerrain;
    delete mScript;
    // Nulled so that the destructor does not delete the same objects twice if the next load stops
    // before it makes new ones.
    mTerrain = nullptr;
    mScript = nullptr;
    mWorld.DeleteAllThings();
    ASSERT_TRUE(Load(scenario)) << mLog.Text();
    EXPECT_TRUE(RecordingMaker::seen.quadrantPath.empty());
}

TEST_F(ScenarioReaderTest, ATerrainMakerThatFailsEndsTheLoad)
{
    SetKstTerrainMaker(RecordingMaker::Make);
    RecordingMaker::fail = true;
    const bool loaded = Load(SmallScenario());
    SetKstTerrainMaker(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_NE(mTerrain, nullptr) << "what the maker made is the caller's to delete";
    EXPECT_TRUE(mLog.Contains("*** couldn't read elevation layer!"));
    // Terrain comes before the layers in the file, so a load that ends here has made no things.
    EXPECT_EQ(mWorld.mThingTable.GetCount(), 0);
}

// Runs damaged files through a full load and through a read aside. A case passes when the load
// returns false and logs its line, and when the read aside fails too, unless the damage lies in
// the layers, which that read does not reach.
TEST_F(ScenarioReaderTest, FailuresEndTheLoad)
{
    const std::string whole = tools::KstFileBytes(SmallScenario());
    // Damages a scenario through its fields, with the writer keeping the rest of the file well
    // formed. Cases that cut or patch the written bytes work on whole instead.
    auto scenarioWith = [](auto change)
    {
        tools::KstScenario scenario = SmallScenario();
        change(scenario);
        return tools::KstFileBytes(scenario);
    };
    // Where the environment starts and the terrain section's grid ends.
    const std::size_t environment = 4 + 4 + 32 + 4;
    // The 396-byte environment, the victory condition, a second signature, the 256-byte map name
    // and 8 bytes come in between, which gives byte 712.
    const std::size_t setCount = environment + 396 + 4 + 4 + 256 + 8;
    // The search starts past the signatures at bytes 0 and 444, so it finds the one that follows
    // the terrain section. The template count comes right after it, at this offset.
    const std::size_t templates = whole.find("KST ", setCount) + 4;
    struct Case
    {
        const char* what;
        std::string bytes;
        // Must appear in the log, so a case cannot pass by failing at some other step.
        const char* line;
        bool inLayers = false;  // past what a read aside reads
    };
    // The cases follow the order of the file for the most part. Patched counts are little-endian:
    // ff ff ff 7f is the largest positive int and fe ff ff ff is -2. The strings get an explicit
    // length because one holds zero bytes, which would otherwise end it at once. A cut signature
    // is told from a wrong one by its message: the layer signature case leaves two bytes of four
    // and expects "couldn't read", not "incorrect".
    const Case cases[] = {
        {"empty", "", "*** couldn't read KST signature!"},
        {"bad signature", "KSX " + whole.substr(4), ".KST file signature is incorrect!"},
        {"no version", whole.substr(0, 6), "*** couldn't read KST version number."},
        {"other version", scenarioWith([](tools::KstScenario& s) { s.version = 7; }),
         ".KST file version is incorrect!"},
        {"short environment", whole.substr(0, environment + 200), "*** couldn't read environment info!"},
        {"no victory condition", whole.substr(0, environment + 396 + 2),
         "*** couldn't read environment info!"},
        {"second signature", whole.substr(0, environment + 400) + "XXXX" + whole.substr(environment + 404),
         ".KST file signature is incorrect!"},
        {"missing quadrant file",
         scenarioWith([](tools::KstScenario& s) { s.terrain.quadrantFile = "nowhere.tgf"; }),
         "*** couldn't read elevation layer!"},
        {"no terrain named", scenarioWith([](tools::KstScenario& s) { s.terrain.quadrantFile.clear(); }),
         "*** couldn't read elevation layer!"},
        {"terrain cut", whole.substr(0, templates - 100), "*** couldn't read elevation layer!"},
        {"hostile texture set count",
         std::string(whole).replace(setCount, 4, std::string("\xff\xff\xff\x7f", 4)),
         "*** couldn't read elevation layer!"},
        {"negative texture set count",
         std::string(whole).replace(setCount, 4, std::string("\xfe\xff\xff\xff", 4)),
         "*** couldn't read elevation layer!"},
        {"hostile grid size", scenarioWith([](tools::KstScenario& s) { s.terrain.gridA = 0x7FFFFFFF; }),
         "*** couldn't read elevation layer!"},
        {"negative grid size", scenarioWith([](tools::KstScenario& s) { s.terrain.gridB = -64; }),
         "*** couldn't read elevation layer!"},
        {"sunset after midnight", scenarioWith([](tools::KstScenario& s) { s.environment.sunsetTime = 400; }),
         "*** couldn't set up the day/night cycle"},
        {"no day", scenarioWith([](tools::KstScenario& s) { s.environment.dayPeriod = 0; }),
         "*** couldn't set up the day/night cycle"},
        {"unknown template class",
         scenarioWith([](tools::KstScenario& s) { s.templates[1].className = "Dragon"; }),
         "Template class name : Dragon not recognized!"},
        {"template count beyond the file",
         scenarioWith([](tools::KstScenario& s) { s.templates.resize(1); })
             .replace(templates, 4, std::string("\x00\x00\x00\x40", 4)),
         "*** error reading templates"},
        {"unknown instance class",
         scenarioWith([](tools::KstScenario& s) { s.layers[0].instances[1].className = "Dragon"; }),
         "Error reading instance information. Aborting with load incomplete! ", true},
        {"template index out of range",
         scenarioWith([](tools::KstScenario& s) { s.layers[0].instances[2].templateIndex = 3; }),
         "Error reading instance information. Aborting with load incomplete! ", true},
        {"negative template index",
         scenarioWith([](tools::KstScenario& s) { s.layers[0].instances[0].templateIndex = -1; }),
         "*** error reading instances", true},
        {"no layer count", scenarioWith([](tools::KstScenario& s) { s.writeLayers = false; }),
         "*** error reading numlayers from kst file", true},
        {"layer signature", whole.substr(0, whole.size() - 4) + "KS", "*** couldn't read KST signature!",
         true},
        {"light colour above 255",
         scenarioWith([](tools::KstScenario& s) { s.environment.lightColors[2][1] = 256; }),
         "*** environment colour out of range"},
        {"huge background colour",
         scenarioWith([](tools::KstScenario& s) { s.environment.backgroundColors[0][0] = 0x7FFFFFFF; }),
         "*** environment colour out of range"},
        {"negative background colour",
         scenarioWith([](tools::KstScenario& s) { s.environment.backgroundColors[3][2] = -0x7FFFFFFF; }),
         "*** environment colour out of range"},
        {"intensity not a number",
         scenarioWith([](tools::KstScenario& s)
                      { s.environment.intensity[2][0] = std::numeric_limits<float>::quiet_NaN(); }),
         "*** environment intensity out of range"},
        {"infinite colour scale",
         scenarioWith([](tools::KstScenario& s)
                      { s.environment.intensity[0][1] = std::numeric_limits<float>::infinity(); }),
         "*** environment intensity out of range"},
        {"bad script section",
         scenarioWith([](tools::KstScenario& s) { s.scriptSection = std::string("\xfe\xff\xff\xff", 4); }),
         "*** error reading the script section"},
        {"cut in a layer name", whole.substr(0, whole.rfind("Things") + 3), "*** error reading a layer name",
         true},
    };
    for (const Case& c : cases)
    {
        mLog.Reset();
        World world;
        // The shared context follows the world of the case, and goes back to mWorld before this
        // one is destroyed at the end of the round.
        interfacetest::TestInterface().mWorld = &world;
        Terrain* terrain = nullptr;
        ScenarioScript* script = nullptr;
        mDir.Write("scenarios/test.kst", c.bytes);
        EXPECT_FALSE(LoadKstFile("test.kst", &world, &terrain, &script, true, true)) << c.what;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.what << "\n" << mLog.Text();
        delete terrain;
        delete script;
        interfacetest::TestInterface().mWorld = &mWorld;

        // Read aside, the scenario fails where the load does before its layers.
        mLog.Reset();
        ScenarioScript* asideScript = nullptr;
        int32_t worldSize = 0;
        // Damage in the layers goes unseen here, so those cases are expected to succeed.
        EXPECT_EQ(ReadKstFileAside("test.kst", false, &asideScript, worldSize), c.inLayers) << c.what;
        if (!c.inLayers)
        {
            EXPECT_TRUE(mLog.Contains(c.line)) << c.what << "\n" << mLog.Text();
        }
        delete asideScript;
    }
}

// The map a scenario names is read from the file's head alone, without a log line; a file that is no
// scenario of this version, or ends before the name, names none.
TEST_F(ScenarioReaderTest, TheMapAScenarioNamesIsReadFromItsHead)
{
    const std::string whole = tools::KstFileBytes(SmallScenario());
    // The name field ends at byte 704. It is needed in full: a file one byte shorter names no map,
    // although small.tgf fills only the first few of the 256 bytes.
    const std::size_t nameEnd = 4 + 4 + 32 + 4 + 396 + 4 + 4 + 256;
    tools::KstScenario otherVersion = SmallScenario();
    otherVersion.version = 7;
    tools::KstScenario noTerrain = SmallScenario();
    noTerrain.terrain.quadrantFile.clear();
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string map;
    };
    const Case cases[] = {
        {"whole", whole, "small.tgf"},
        {"the head alone", whole.substr(0, nameEnd), "small.tgf"},
        {"cut in the name", whole.substr(0, nameEnd - 1), ""},
        {"bad signature", "KSX " + whole.substr(4), ""},
        {"bad second signature", whole.substr(0, nameEnd - 260) + "XXXX" + whole.substr(nameEnd - 256), ""},
        {"other version", tools::KstFileBytes(otherVersion), ""},
        {"no terrain named", tools::KstFileBytes(noTerrain), ""},
    };
    for (const Case& c : cases)
    {
        mDir.Write("scenarios/head.kst", c.bytes);
        mLog.Reset();
        // The folder is part of the argument here, unlike with LoadKstFile, and its letter case
        // differs from the file on disk on purpose.
        EXPECT_EQ(ReadKstTerrainName("Scenarios\\Head.kst"), c.map) << c.what;
        EXPECT_EQ(mLog.Text(), "") << c.what;
    }
    EXPECT_EQ(ReadKstTerrainName("scenarios\\none.kst"), "");
}

TEST_F(ScenarioReaderTest, MissingScenarioFile)
{
    EXPECT_FALSE(LoadKst("absent.kst", true, true));
    // The message gives the name as it was passed in, without the scenario folder.
    EXPECT_TRUE(mLog.Contains("Cannot open .KST file absent.kst"));
    EXPECT_EQ(mTerrain, nullptr);
    EXPECT_EQ(mScript, nullptr);
}

TEST_F(ScenarioReaderTest, ThingsReadBeforeAFailureStayInTheWorld)
{
    tools::KstScenario scenario = SmallScenario();
    // The third instance fails, so ids 7 and 9 have already been added by then. A failed load does
    // not take them out again.
    scenario.layers[0].instances[2].className = "Dragon";
    EXPECT_FALSE(Load(scenario));
    EXPECT_EQ(mWorld.mThingTable.GetCount(), 2);
    EXPECT_NE(mTerrain, nullptr) << "the terrain stays with the caller";
}

TEST_F(ScenarioReaderTest, WithoutLayersTheFileMayEndAfterTheScript)
{
    tools::KstScenario scenario = SmallScenario();
    scenario.writeLayers = false;
    EXPECT_TRUE(Load(scenario, false, true)) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("Reading KST layers..."));
    EXPECT_EQ(mWorld.mThingTable.GetCount(), 0);
    // The templates stand before the script section, so they are read even when the layers are
    // not.
    EXPECT_EQ(mWorld.GetPrototypeCount(), 3);

    // Without the script either, the script section is never looked at.
    scenario.scriptSection = "garbage that is no script";
    World world;
    Terrain* terrain = nullptr;
    ScenarioScript* script = nullptr;
    EXPECT_TRUE(tools::WriteKstFile("scenarios\\test.kst", scenario));
    EXPECT_TRUE(LoadKstFile("test.kst", &world, &terrain, &script, false, false));
    EXPECT_EQ(script, nullptr);
    delete terrain;
}

TEST_F(ScenarioReaderTest, ScriptSectionIsHandedToTheScript)
{
    tools::ScriptSectionSpec section;
    section.globalTypes = {ScriptValue::kInt, ScriptValue::kFloat};
    tools::KstScenario scenario = SmallScenario();
    scenario.scriptSection = tools::ScriptSectionBytes(section);
    ASSERT_TRUE(Load(scenario)) << mLog.Text();
    ASSERT_NE(mScript, nullptr);
    EXPECT_EQ(mScript->GetGlobalCount(), 2);
    EXPECT_EQ(mWorld.mThingTable.GetCount(), 3) << "the layers follow the script section";
}

TEST_F(ScenarioReaderTest, NoLayersStillHandTheMapOver)
{
    GameInterface interface;
    interfacetest::TestInterface().mInterface = &interface;
    tools::KstScenario scenario = SmallScenario();
    // No things are left to load, yet the interface must still get its map: the grid, and a bitmap
    // name formed from the scenario's file name with .bmp in place of the extension.
    scenario.layers.clear();
    EXPECT_TRUE(tools::WriteKstFile("scenarios\\Valley.KST", scenario));
    EXPECT_TRUE(LoadKst("Valley.KST", true, true)) << mLog.Text();
    EXPECT_EQ(mWorld.mThingTable.GetCount(), 0);
    EXPECT_EQ(interface.GetMapBitmapName(), "Valley.bmp");
    EXPECT_NE(interface.GetMapGrid(), nullptr);
    // The interface is a local and dies at the end of the test, before the fixture's destructor
    // would clear the pointer.
    interfacetest::TestInterface().mInterface = nullptr;
}

TEST_F(ScenarioReaderTest, CampaignScenariosComeFromTheCampaignFolder)
{
    // The setting is spelled with a capital while the folder made below is lower case, so the load
    // also depends on the path being matched without regard to case. The scenario is written only
    // there, so finding it shows which folder was used.
    std::strcpy(mSettings->CampaignPath, ".\\Missions\\");
    std::filesystem::create_directories(mDir.Path() / "missions");
    EXPECT_TRUE(tools::WriteKstFile("missions\\first.kst", SmallScenario()));
    interfacetest::TestInterface().mSetup.mbCampaign = 1;
    EXPECT_TRUE(LoadKst("first.kst", true, true)) << mLog.Text();
    interfacetest::TestInterface().mSetup.mbCampaign = 0;
}

namespace
{
// The templates of a scenario read aside hold the cues and the ids of things in play.
tools::KstScenario ScenarioWithSoundingTemplates()
{
    tools::KstScenario scenario = SmallScenario();
    tools::GameThingRecord thing;
    thing.id = 41;
    tools::SceneryRecord scenery;
    scenery.ambientSound = "wind.wav";
    scenery.selectSound = "rustle.wav";
    scenario.templates.push_back({"Tree", "Scenery", tools::SceneryClassRecordBytes(thing, {}, scenery)});
    thing.id = 42;
    tools::FountainRecord fountain;
    fountain.eruptSound = "erupt.wav";
    scenario.templates.push_back(
        {"Geyser", "Fountain",
         tools::SceneryClassRecordBytes(thing, {}, scenery, tools::FountainRecordBytes(fountain))});
    tools::ScriptSectionSpec section;
    section.globalTypes = {ScriptValue::kInt, ScriptValue::kString};
    scenario.scriptSection = tools::ScriptSectionBytes(section);
    return scenario;
}

// Counts calls of CountProgress; a read aside should leave it at 0.
int gProgressReports = 0;

void CountProgress(int, float)
{
    ++gProgressReports;
}
}  // namespace

TEST_F(ScenarioReaderTest, AScenarioReadAsideTellsItsScriptAndMapAndChangesNothingOfTheGame)
{
    ASSERT_TRUE(tools::WriteKstFile("scenarios\\test.kst", ScenarioWithSoundingTemplates()));
    // The game in play: its things hold the cues the templates name, and two quake.
    SoundSettings settings;
    SoundManager sounds(settings);
    ASSERT_TRUE(sounds.Init(nullptr));
    InterfaceContext& game = interfacetest::TestInterface();
    game.mSoundManager = &sounds;
    // Only wind.wav is registered. The other cues the templates name are left out, so that a read
    // which registered them would be noticed. Two holds are taken so that one released by mistake
    // would show as a count of 1.
    const SoundCueId wind = sounds.RegisterCue("wind.wav");
    sounds.AcquireCue(wind);
    sounds.AcquireCue(wind);
    // The same ids as in the two added templates: destroying a template must not strike the game's
    // things of that id off the list.
    AddAvoidedThing(41);
    AddAvoidedThing(42);
    GameInterface interface;
    game.mInterface = &interface;
    InstallLoadingProgress(CountProgress, nullptr);
    gProgressReports = 0;

    ScenarioScript* script = nullptr;
    int32_t worldSize = 0;
    const bool read = ReadKstFileAside("test.kst", false, &script, worldSize);
    // Takes ownership before the first assertion that can leave the test, so the script is freed
    // either way.
    const std::unique_ptr<ScenarioScript> owned(script);
    InstallLoadingProgress(nullptr, nullptr);
    EXPECT_TRUE(read) << mLog.Text();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetGlobalCount(), 2);
    // 4 quadrants of 1024 units, 4096, handed back through the argument while the game's own world
    // keeps a side of 0.
    EXPECT_EQ(worldSize, kQuadrants * 1024);

    EXPECT_EQ(sounds.GetCue(wind)->refCount, 2u) << "the templates let go of no cue they did not hold";
    EXPECT_EQ(sounds.GetCue(wind + 1), nullptr) << "nor registered any";
    EXPECT_EQ(GetAvoidedThings(), (std::vector<int32_t>{41, 42}));
    EXPECT_EQ(gProgressReports, 0);
    EXPECT_EQ(game.mSetup.mVictoryConditions, 3);
    // Still all zero, although the scenario stores two ambient values that are not.
    EXPECT_EQ(sounds.mAmbientSettings, (std::array<uint32_t, 16>{}));
    EXPECT_EQ(interface.GetMapGrid(), nullptr);
    EXPECT_EQ(mWorld.GetPrototypeCount(), 0);
    EXPECT_EQ(mWorld.GetWorldSide(), 0.0f);

    // The avoided list and the context outlive the test, while the sound manager and the interface
    // are locals, so both pointers are cleared before those go.
    ClearAvoidedThings();
    game.mInterface = nullptr;
    game.mSoundManager = nullptr;
}

TEST_F(ScenarioReaderTest, AMapKeptOnlyCompressedLeavesItsSideUntoldAside)
{
    ASSERT_TRUE(tools::WriteKstFile("scenarios\\test.kst", SmallScenario()));
    const std::filesystem::path map = mDir.Path() / "terrain" / "small.tgf";
    std::ifstream in(map, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Closed before the file is removed below, because Windows does not normally delete a file
    // that is still open.
    in.close();
    ASSERT_TRUE(tools::WriteHuffmanFile(
        "terrain\\small.tgz",
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    // From here on only the compressed copy is left. The read aside still succeeds, but reports a
    // size of 0 for the map.
    std::filesystem::remove(map);

    ScenarioScript* script = nullptr;
    // Starts at -1 so that the 0 expected below must have been written by the read.
    int32_t worldSize = -1;
    EXPECT_TRUE(ReadKstFileAside("test.kst", false, &script, worldSize)) << mLog.Text();
    EXPECT_EQ(worldSize, 0);
    delete script;
}
