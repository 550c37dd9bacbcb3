#include "fuzz/support/ScenarioSetup.h"

#include <filesystem>

#include "app/Game.h"
#include "app/Settings.h"
#include "server/ScenarioScript.h"
#include "terrain/Terrain.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "world/ScenarioReader.h"
#include "world/ThingMessage.h"

namespace fuzz
{
tools::KstScenario SmallDemoScenario()
{
    tools::KstScenario scenario = tools::BuildKestruneScenario();
    scenario.terrain = tools::BuildDemoScenario(kSmallTerrain, kSmallQuadrants).terrain;
    return scenario;
}

void PrepareScenarioFolders()
{
    for (const char* folder : {"scenarios", "terrain", "temp"})
        std::filesystem::create_directories(folder);
    tools::WriteQuadrantFile(std::string("terrain\\") + kSmallTerrain, tools::DemoQuadrantMap(kSmallQuadrants));
    tools::WriteQuadrantFile(std::string("terrain\\") + std::string(tools::kDemoTerrainFile),
                             tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide));
    Game& game = TheGame();
    if (!game.mSettings)
        game.mSettings = new Settings();  // the game's own, deleted with it
    game.mSetup.mVictoryConditions = 3;
    RegisterThingClasses();  // the scenarios' templates name the game's classes
}

LoadedScenario::LoadedScenario()
{
    Game& game = TheGame();
    game.mWorld = &mWorld;
    game.mInterface = &mInterface;
}

LoadedScenario::~LoadedScenario()
{
    Game& game = TheGame();
    game.mWorld = nullptr;
    game.mInterface = nullptr;
    game.mTerrain = nullptr;
    game.mScript = nullptr;
    mWorld.DeleteAllThings();
    delete mScript;
    delete mTerrain;
}

bool LoadedScenario::Load(const char* name, bool readLayers)
{
    const bool loaded = LoadKstFile(name, &mWorld, &mTerrain, &mScript, readLayers, true);
    Game& game = TheGame();
    game.mTerrain = mTerrain;
    game.mScript = mScript;
    return loaded;
}

void LoadedScenario::Tick(int frames)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        float seconds = 0.033f;
        mWorld.BroadcastMessage(ThingMsgTick, &seconds, 0);
        mWorld.Update(seconds);
    }
}
}  // namespace fuzz
