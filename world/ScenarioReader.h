// Reads a scenario file (".kst") into a world: the environment, the terrain, the templates, the script
// and the layers of instances. Every step logs its failure and ends the load; what was built so far
// stays with its owner (the terrain and script with the caller, things with the world).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class ScenarioScript;
class Terrain;
class World;

inline constexpr int kKstVersion = 8;
inline constexpr int kKstEnvironmentBytes = 396;
// Scenario files larger than this are refused.
inline constexpr std::size_t kMaxKstFileBytes = std::size_t(256) << 20;

using KstEnvironmentRecord = std::array<uint8_t, kKstEnvironmentBytes>;

// Reads the scenario `name` from the settings' scenario folder (the campaign folder for a campaign
// game). The terrain is made and stored in *terrainOut; with readScript a new script is stored in
// *scriptOut and reads the script section; with readLayers the instances are read into the world.
// True when everything asked for was read.
bool LoadKstFile(const char* name, World* world, Terrain** terrainOut, ScenarioScript** scriptOut,
                 bool readLayers, bool readScript);

// The name of the quadrant file that the scenario file at `path` (a path as it stands, no folder
// added) gives its terrain, as the file writes it; empty when the file cannot be read that far, is not a
// scenario of this version or names none. Nothing is logged.
std::string ReadKstTerrainName(const std::string& path);

// What a saved game over the scenario `name` is read against, told from the scenario file alone with
// nothing of the game in play built or changed: the script section (into a new script stored in
// *scriptOut, the caller's) and the side of the map in world units (0 when only the compressed form of
// its quadrant file is there). The templates are read into a world of their own and let go of; no
// loading progress is reported. `campaign` picks the campaign folder. False, with the reader's log
// line, where LoadKstFile would fail before the layers.
bool ReadKstFileAside(const char* name, bool campaign, ScenarioScript** scriptOut, int32_t& worldSize);

// Four bytes "KST "; logs why not.
bool CheckKstSignature(std::istream& file);
// The environment's name, the script value, the 396-byte record and the victory condition, which
// becomes the game's when the game has none yet.
bool ReadKstEnvironment(std::istream& file, KstEnvironmentRecord& record, int32_t& scriptValue);
// The terrain section: texture sets and the texture-index grid, then a new terrain over the quadrant
// file of the settings' terrain folder (made by the terrain maker), stored in *terrainOut.
bool LoadKstTerrain(std::istream& file, Terrain** terrainOut, World* world);

// What a terrain section read: the path of its quadrant file, its texture records and its grid.
struct KstTerrainSection
{
    std::string quadrantPath;
    int32_t textureSetCount = 0;
    std::vector<uint8_t> textureSets;  // textureSetCount records of Terrain::kTextureRecordBytes
    std::unique_ptr<uint8_t[]> textureIndexGrid;
    std::size_t textureIndexGridBytes = 0;
};
// Makes the terrain of a section (taking over its grid): a new terrain loaded over the quadrant file and
// brought to the start view, stored in *terrainOut (the caller's even when it did not load). True when
// it loaded.
bool MakeKstTerrain(KstTerrainSection& section, Terrain** terrainOut);
// How LoadKstTerrain makes its terrain: MakeKstTerrain unless another maker is set (null sets it back).
// A program that reads many scenarios over the same ground may keep the terrains it made.
using KstTerrainMaker = bool (*)(KstTerrainSection& section, Terrain** terrainOut);
void SetKstTerrainMaker(KstTerrainMaker maker);
