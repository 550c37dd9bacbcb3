#include "fuzz/support/ScenarioSetup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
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

namespace
{
// The terrain lent to the scenario being read, and those kept from earlier reads (the latest first),
// each with the section bytes it was made of.
struct KeptTerrain
{
    Terrain* terrain = nullptr;
    std::string key;
};
struct KeptTerrains
{
    KeptTerrain lent;
    std::vector<KeptTerrain> kept;
};
constexpr std::size_t kKeptTerrains = 4;

// Never destroyed, like the run's scenario (deleting terrains at exit would meet statics already gone);
// what it keeps stays reachable, so no leak is reported.
KeptTerrains& Terrains()
{
    static auto* terrains = new KeptTerrains();
    return *terrains;
}

std::string SectionKey(const KstTerrainSection& section)
{
    std::string key = section.quadrantPath;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&section.textureSetCount), sizeof section.textureSetCount);
    key.append(reinterpret_cast<const char*>(section.textureSets.data()), section.textureSets.size());
    key.append(reinterpret_cast<const char*>(&section.textureIndexGridBytes), sizeof section.textureIndexGridBytes);
    if (section.textureIndexGrid)
        key.append(reinterpret_cast<const char*>(section.textureIndexGrid.get()), section.textureIndexGridBytes);
    return key;
}

bool MakeOrTakeTerrain(KstTerrainSection& section, Terrain** terrainOut)
{
    std::string key = SectionKey(section);
    std::vector<KeptTerrain>& kept = Terrains().kept;
    const auto found =
        std::find_if(kept.begin(), kept.end(), [&](const KeptTerrain& terrain) { return terrain.key == key; });
    if (found != kept.end())
    {
        *terrainOut = found->terrain;
        kept.erase(found);
    }
    else if (!MakeKstTerrain(section, terrainOut))
    {
        return false;
    }
    Terrains().lent = {*terrainOut, std::move(key)};
    return true;
}

// A terrain lent by MakeOrTakeTerrain is kept (the least recently used one let go when there are too
// many); any other is deleted.
void ReturnTerrain(Terrain* terrain)
{
    KeptTerrains& terrains = Terrains();
    if (!terrain || terrain != terrains.lent.terrain)
    {
        delete terrain;
        return;
    }
    terrains.kept.insert(terrains.kept.begin(), std::move(terrains.lent));
    terrains.lent = {};
    if (terrains.kept.size() > kKeptTerrains)
    {
        delete terrains.kept.back().terrain;
        terrains.kept.pop_back();
    }
}
}  // namespace

void KeepTerrains()
{
    SetKstTerrainMaker(MakeOrTakeTerrain);
}

ByteRange KstTerrainSectionOf(const uint8_t* data, std::size_t size)
{
    // Signature, version, environment name, script value, record, victory condition, signature.
    constexpr std::size_t kBegin = 4 + 4 + 32 + 4 + kKstEnvironmentBytes + 4 + 4;
    constexpr std::size_t kNameBytes = 256;
    auto i32 = [&](std::size_t at) {
        int32_t value = 0;
        std::memcpy(&value, data + at, sizeof value);
        return value;
    };
    std::size_t at = kBegin + kNameBytes + 8;
    if (size < at + 4)
        return {};
    const int64_t gridBytes = int64_t{i32(kBegin + kNameBytes)} * i32(kBegin + kNameBytes + 4) / 4;
    const int64_t sets = i32(at);
    const uint64_t setBytes = 32 + Terrain::kTextureRecordBytes;
    if (gridBytes < 0 || sets < 0 || static_cast<uint64_t>(sets) * setBytes + static_cast<uint64_t>(gridBytes) > size)
        return {};
    at += 4 + static_cast<std::size_t>(sets) * setBytes + 4 + static_cast<std::size_t>(gridBytes);
    if (at > size)
        return {};
    return {kBegin, at};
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
    ReturnTerrain(mTerrain);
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
    for (const std::unique_ptr<GameThing>& kept : mKeptTemplates)
        mWorld.mTemplates.AddTail(kept->Clone());
    // The templates' links to one another (a shot's impact, a mine's remains) go to the new copies, as
    // when they were read.
    mWorld.SendAfterLoad(ThingMsgAfterLoad, nullptr, 0);
    // A new map grid and message list, as a game start makes them: loading adds to the messages there.
    const std::string mapName = mInterface.GetMapBitmapName();
    mInterface.CreateMapGrid(mapName.c_str());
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
