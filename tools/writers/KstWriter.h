// Writes scenario files (".kst"): signature and version, the environment record, the terrain section,
// the templates with their class records, the script section's bytes and the layers of instances. The
// piece helpers let fixtures build damaged files; BuildDemoScenario makes the demo content's scenario.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteOrder.h"

namespace tools
{
// A char[size] text field: at most size - 1 characters, then NUL padding.
void AppendFixedText(std::string& out, std::string_view text, std::size_t size);

// The 396-byte environment record.
struct KstEnvironment
{
    uint32_t startTime = 0;
    uint32_t dayPeriod = 600;
    uint32_t sunsetTime = 60;
    // Intensity and colour scale for day, sunset, night and sunrise.
    std::array<std::array<float, 2>, 4> intensity{{{1.0f, 1.0f}, {0.8f, 0.9f}, {0.4f, 0.6f}, {0.8f, 0.9f}}};
    std::array<std::array<int32_t, 3>, 4> lightColors{
        {{255, 255, 240}, {255, 180, 120}, {80, 80, 160}, {255, 200, 160}}};
    std::array<std::array<int32_t, 3>, 4> backgroundColors{
        {{100, 140, 220}, {220, 120, 80}, {10, 10, 40}, {200, 140, 120}}};
    std::string skyTexture = "sky";
    float skyFurther = 0.0f;
    float skyScale = 1.0f;
    std::array<float, 2> skyOffset{0.0f, 0.0f};
    float skyHeight = 2000.0f;
    std::array<float, 2> skyScroll{0.01f, 0.0f};
    std::array<std::string, 3> waterMaterials{"water1", "water2", "water3"};
    // The first and second halves of the water layer pairs a, b and c (amplitudes, frequencies, phases).
    std::array<float, 3> waterLayerFirst{1.0f, 2.9f, 0.0f};
    std::array<float, 3> waterLayerSecond{1.0f, 1.5f, 0.0f};
    std::array<int32_t, 3> waterSettings{};
    std::array<uint32_t, 16> ambientSound{};
};
std::string KstEnvironmentBytes(const KstEnvironment& environment);

struct KstTextureSet
{
    std::string name;
    int32_t unused = 0;
    std::array<std::string, 12> textures;
};

struct KstTerrain
{
    std::string quadrantFile;  // empty: the section ends after A and B
    int32_t gridA = 0;
    int32_t gridB = 0;
    std::vector<KstTextureSet> textureSets;
    // A x B / 4 bytes; written as given.
    std::vector<uint8_t> textureIndexGrid;
};
// The terrain section with its closing signature (none when the name is empty).
std::string KstTerrainBytes(const KstTerrain& terrain);

// GameThing's part of a class record (92 bytes).
struct GameThingRecord
{
    int32_t id = 0;
    int32_t playerId = 0;
    int32_t scriptIndex = -1;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    uint32_t collisionType = 0;
    float collisionRadius = 0.0f;
    std::array<float, 3> collisionCenter{0.0f, 0.0f, 0.0f};
    int32_t rsrcType = 0;
    std::string rsrcName;
    float duration = 0.0f;
    int32_t targetable = 0;
    int32_t preload = 0;
};
void AppendGameThingRecord(std::string& out, const GameThingRecord& record);

struct KstTemplate
{
    std::string name;
    std::string className;
    std::string record;  // the class record: the parts of its classes from GameThing down
};

struct KstInstance
{
    int32_t templateIndex = 0;
    std::string className;
    std::string record;
};

struct KstLayer
{
    std::string name;
    std::vector<KstInstance> instances;
};

struct KstScenario
{
    int32_t version = 8;
    std::string environmentName = "environment";
    int32_t scriptValue = 0;
    KstEnvironment environment;
    int32_t victoryCondition = 0;
    KstTerrain terrain;
    std::vector<KstTemplate> templates;
    // The script section's bytes, as given; by default an empty script (no globals, groups or functions).
    std::string scriptSection = std::string(12, '\0');
    bool writeLayers = true;    // false: the file ends after the script section
    std::vector<KstLayer> layers;
};

inline constexpr std::string_view kKstSignature = "KST ";

// The template count and the templates.
std::string KstTemplatesBytes(const std::vector<KstTemplate>& templates);
// One layer's instance count and instances (without its name and closing signature).
std::string KstInstancesBytes(const std::vector<KstInstance>& instances);

std::string KstFileBytes(const KstScenario& scenario);
// The file written whole or not at all.
bool WriteKstFile(std::string_view dosPath, const KstScenario& scenario);

// The demo scenario over a terrain of that quadrant file and size: markers and scenery-less things of
// the base class in two layers. Callers add the templates of further classes (the avatar's) to it.
KstScenario BuildDemoScenario(std::string_view quadrantFile, int quadrantsPerSide);
}  // namespace tools
