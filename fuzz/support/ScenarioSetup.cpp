#include "fuzz/support/ScenarioSetup.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/Game.h"
#include "core/Settings.h"
#include "server/ScenarioScript.h"
#include "terrain/Terrain.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/SkirmishScenario.h"
#include "world/CollisionDetector.h"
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

tools::KstScenario SkirmishScenario()
{
    return tools::BuildHollowmereScenario().kst;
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

bool LoadedScenario::Keep()
{
    mKeptTemplates.clear();
    for (ThingList::Iterator it(mWorld.mTemplates); it.Value(); it.Next())
        mKeptTemplates.emplace_back((*it.Value())->Clone());
    std::ostringstream things(std::ios::binary), script(std::ios::binary), terrain(std::ios::binary),
        shown(std::ios::binary);
    const bool kept = mWorld.SaveThings(things) && (!mScript || mScript->SaveState(script)) &&
                      (!mTerrain || mTerrain->WriteState(terrain)) && mInterface.Save(shown);
    mKeptThings = things.str();
    mKeptScript = script.str();
    mKeptTerrain = terrain.str();
    mKeptInterface = shown.str();
    return kept;
}

bool LoadedScenario::Restore()
{
    mWorld.DeleteAllThings();
    // The broad phase still lists the things just deleted until it is built again.
    if (CollisionDetector* collision = mWorld.GetCollisionDetector())
        collision->ClearBuilt();
    for (const std::unique_ptr<GameThing>& kept : mKeptTemplates)
        mWorld.mTemplates.AddTail(kept->Clone());
    std::istringstream things(mKeptThings, std::ios::binary), script(mKeptScript, std::ios::binary),
        terrain(mKeptTerrain, std::ios::binary), shown(mKeptInterface, std::ios::binary);
    return mWorld.LoadThings(things) && (!mScript || mScript->Load(script)) &&
           (!mTerrain || mTerrain->ReadState(terrain)) && mInterface.Load(shown);
}

namespace
{
LoadedScenario* gRunScenario = nullptr;

// The scenario stays (held here) to the end: only the game lets go of it, so that its own end does not
// delete what it was lent. Deleting it at exit would meet statics of the things already gone.
void ForgetRunScenario()
{
    Game& game = TheGame();
    game.mWorld = nullptr;
    game.mInterface = nullptr;
    game.mTerrain = nullptr;
    game.mScript = nullptr;
    game.mSpectre = nullptr;
}
}  // namespace

LoadedScenario* LoadForTheRun(const char* name, bool readLayers)
{
    if (gRunScenario)
        return nullptr;
    auto scenario = std::make_unique<LoadedScenario>();
    if (!scenario->Load(name, readLayers))
        return nullptr;
    scenario->mInterface.CreateMapGrid("run.bmp");
    if (!scenario->Keep())
        return nullptr;
    gRunScenario = scenario.release();
    std::atexit(ForgetRunScenario);
    return gRunScenario;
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
