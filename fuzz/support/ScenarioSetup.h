// A game set up far enough for scenario files and saved games to be read: its settings and folders,
// the terrain files the seed scenarios name, and the objects one read fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/GameInterface.h"
#include "tools/writers/KstWriter.h"
#include "world/GameThing.h"
#include "world/World.h"

class ScenarioScript;
class Terrain;

namespace fuzz
{
// The small map every scenario seed of ours uses besides the demo's.
inline constexpr const char* kSmallTerrain = "small.tgf";
inline constexpr int kSmallQuadrants = 3;  // the smallest map the terrain takes

// The demo scenario (its templates, script and layers) over the small map.
tools::KstScenario SmallDemoScenario();
// The skirmish (every class of thing, four armies, its script) over the demo's map.
tools::KstScenario SkirmishScenario();

// Once per process, after Prepare: the game's settings and folders and both terrain files.
void PrepareScenarioFolders();

// From now on the terrain of a scenario read is kept when its LoadedScenario ends: the next read of the
// same terrain section (the same bytes over the same quadrant file) takes it again instead of building
// the ground anew. The sections themselves are still read in full.
void KeepTerrains();

// Where a scenario file's terrain section lies: from its quadrant file's name to the signature after
// its grid. Empty (0, 0) when the file ends first or a count is out of range.
struct ByteRange
{
    std::size_t begin = 0;
    std::size_t end = 0;
};
ByteRange KstTerrainSectionOf(const uint8_t* data, std::size_t size);

// The world, terrain, script and interface of one read, handed to the game while alive.
class LoadedScenario
{
public:
    LoadedScenario();
    ~LoadedScenario();
    LoadedScenario(const LoadedScenario&) = delete;
    LoadedScenario& operator=(const LoadedScenario&) = delete;

    // Reads "scenarios\<name>" as a game start does (without the layers when resuming).
    bool Load(const char* name, bool readLayers);
    // The things' first ticks, as the first frames of play give them.
    void Tick(int frames);

    // Keeps what Load made (templates, things, the script's, terrain's and interface's states), so
    // that Restore brings it back for the next input without reading the map again.
    bool Keep();
    bool Restore();

    World mWorld;
    Terrain* mTerrain = nullptr;
    ScenarioScript* mScript = nullptr;
    GameInterface mInterface;

private:
    std::vector<std::unique_ptr<GameThing>> mKeptTemplates;
    std::string mKeptThings;
    std::string mKeptScript;
    std::string mKeptTerrain;
    std::string mKeptInterface;
};
// A scenario read once for a whole run and kept (LoadedScenario::Keep); the game lets go of it at exit
// before its own end. Null when it cannot be read.
LoadedScenario* LoadForTheRun(const char* name, bool readLayers);
}  // namespace fuzz
