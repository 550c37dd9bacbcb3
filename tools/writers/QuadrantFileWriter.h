// Writes terrain quadrant files: the 31-word header, the quadrant records (heights, vertex normal codes,
// ground light, the level-of-detail quadtree with its triangle normals and errors) sampled from a height
// function, and the tail (tail word, two obstacle sets, water level, water tiles per quadrant). The piece
// helpers let fixtures build damaged files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
inline constexpr int kQuadrantCells = 64;
inline constexpr int kQuadrantSamples = 65;
inline constexpr int kQuadrantRecordBytes = 60604;
inline constexpr int kQuadrantHeaderBytes = 124;
inline constexpr int kQuadrantNodeCount = 5461;

// The header as written; every field may be set to anything to make a damaged file.
struct QuadrantHeader
{
    int32_t quadrantsPerRow = 3;
    int32_t rows = 3;
    int32_t quadrantCells = kQuadrantCells;
    int32_t recordBytes = kQuadrantRecordBytes;
    float version = 1.2f;
    std::array<uint32_t, 2> reserved{};
    // Light direction d belongs to bit d of the ground-light byte.
    std::array<std::array<float, 3>, 8> lightDirections{};
};
// The default light directions: eight suns around the sky, 30 degrees above the horizon.
std::array<std::array<float, 3>, 8> DefaultLightDirections();
std::string QuadrantHeaderBytes(const QuadrantHeader& header);

// The world height at a point (x, y in world units).
using HeightFunction = std::function<float(float x, float y)>;

// The normal code of a unit normal: 0 straight up, else 1 + 32 a + e for the nearest azimuth step a
// (0..127) and elevation step e (0..31) of pi / 64; a normal below the horizon gets elevation 0.
uint16_t EncodeUnitNormal(float x, float y, float z);

// One quadrant's 60604-byte record: origin (x, y), the height base (the lowest sample, rounded down to an
// even whole unit, so that the samples two quadrants share come out equal) and the samples of the height function (heights above the base beyond 510 are clamped);
// ground light bit d is set where the ground faces light direction d. Node errors are the largest height
// difference between the samples and the node's triangles, times 320.
std::string QuadrantRecordBytes(float originX, float originY, const HeightFunction& height,
                                const std::array<std::array<float, 3>, 8>& lightDirections);

// One water tile place of a quadrant: its low corner and size class (0: 128 units, 1: 64, 2: 32).
struct WaterTile
{
    float x = 0.0f;
    float y = 0.0f;
    uint8_t sizeClass = 0;
};

// An obstacle set with no outlines and no regions.
std::string EmptyObstacleSetBytes();

struct QuadrantTail
{
    uint32_t tailWord = 0;
    std::string firstObstacles = EmptyObstacleSetBytes();
    float waterLevel = -1.0f;
    std::string secondObstacles = EmptyObstacleSetBytes();
    // One list per quadrant in record order.
    std::vector<std::vector<WaterTile>> waterTiles;
};
std::string QuadrantTailBytes(const QuadrantTail& tail);

// A whole map. Water tiles (size class 0) are laid where any sample under a tile lies below a
// non-negative water level.
struct QuadrantMap
{
    int32_t quadrantsPerSide = 3;
    HeightFunction height = [](float, float) { return 0.0f; };
    float waterLevel = -1.0f;
    uint32_t tailWord = 0;
    std::array<std::array<float, 3>, 8> lightDirections = DefaultLightDirections();
};
// The water tiles of quadrant (qx, qy) for that height and water level.
std::vector<WaterTile> WaterTilesOfQuadrant(const QuadrantMap& map, int qx, int qy);
std::string QuadrantFileBytes(const QuadrantMap& map);
// The file written whole or not at all.
bool WriteQuadrantFile(std::string_view dosPath, const QuadrantMap& map);

// The demo map: rolling hills around a lake, for a map of that many quadrants per side; its water level
// is kDemoWaterLevel.
inline constexpr float kDemoWaterLevel = 40.0f;
float DemoTerrainHeight(float x, float y, int quadrantsPerSide);
QuadrantMap DemoQuadrantMap(int quadrantsPerSide);
}  // namespace tools
