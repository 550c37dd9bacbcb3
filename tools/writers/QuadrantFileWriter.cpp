/*
 * Builds a terrain file in memory: a header, one fixed-size record per quadrant in row order, then
 * a tail with obstacle sets and water tiles. Each record starts as zeros and is filled in by
 * offset from a RecordBuilder, which samples the height function once and derives the node tree
 * and normals from the quantised heights. Water tiles sample the height function directly instead.
 * The finished string is written in one atomic step, and a demo map supplies ready input.
 */
#include "tools/writers/QuadrantFileWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
constexpr int kLevels = 7;
// The first entry of each level when a level holds four times the nodes of the one above: 1, then
// 1 + 4 = 5, then 5 + 16 = 21. The 5461 nodes of 8 bytes end at 12 + 43688 = 43700, where the
// heights begin.
constexpr int kLevelStart[kLevels] = {0, 1, 5, 21, 85, 341, 1365};
constexpr std::size_t kNodesOffset = 12;
constexpr std::size_t kHeightsOffset = 43700;
constexpr std::size_t kNormalsOffset = 47926;
constexpr std::size_t kLightOffset = 56376;
// Node errors are stored in units of 1/kErrorScale of a world unit: the terrain compares the error over the
// distance with its detail value (0 to 32), so this makes that value roughly a tolerance in pixels.
constexpr float kErrorScale = 320.0f;

// Overwrites two bytes in place, low byte first; the string must already reach past the offset.
void PutU16At(std::string& out, std::size_t offset, uint16_t value)
{
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>(value >> 8);
}

void PutF32At(std::string& out, std::size_t offset, float value)
{
    StoreU32(out, offset, std::bit_cast<uint32_t>(value));
}

struct Normal
{
    float x;
    float y;
    float z;
};

Normal Normalized(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length <= 0.0f)
        return {0.0f, 0.0f, 1.0f};
    return {x / length, y / length, z / length};
}

// The quantised samples of one quadrant, and the tree and normals made from them.
class RecordBuilder
{
public:
    RecordBuilder(float originX, float originY, const HeightFunction& height)
    {
        // The first sample replaces this zero, so terrain lying wholly above 0 still gets its own
        // lowest height.
        float lowest = 0.0f;
        for (int y = 0; y < kQuadrantSamples; ++y)
        {
            for (int x = 0; x < kQuadrantSamples; ++x)
            {
                const float h = height(originX + 16.0f * x, originY + 16.0f * y);
                mSamples[y * kQuadrantSamples + x] = h;
                lowest = (x == 0 && y == 0) ? h : std::min(lowest, h);
            }
        }
        // An even base quantises the samples that neighbouring quadrants share to the same height.
        mBase = 2.0f * std::floor(lowest * 0.5f);
        for (int k = 0; k < kQuadrantSamples * kQuadrantSamples; ++k)
        {
            const float steps = std::round((mSamples[k] - mBase) * 0.5f);
            // One byte of two-unit steps reaches 510 above the base; higher ground is flattened to
            // that.
            mBytes[k] = static_cast<uint8_t>(std::clamp(steps, 0.0f, 255.0f));
        }
    }

    float Base() const { return mBase; }
    uint8_t Byte(int x, int y) const { return mBytes[y * kQuadrantSamples + x]; }
    // Returns the quantised height, not the sample, so normals and errors describe the surface
    // that the stored bytes give.
    float Height(int x, int y) const { return mBase + 2.0f * Byte(x, y); }

    // Central differences inside the quadrant, one-sided at its edges.
    Normal VertexNormal(int x, int y) const
    {
        const int x0 = std::max(x - 1, 0);
        const int x1 = std::min(x + 1, kQuadrantCells);
        const int y0 = std::max(y - 1, 0);
        const int y1 = std::min(y + 1, kQuadrantCells);
        // The divisor follows the actual span: 32 units between two neighbours, 16 at an edge
        // where one side is missing.
        const float dzdx = (Height(x1, y) - Height(x0, y)) / (16.0f * static_cast<float>(x1 - x0));
        const float dzdy = (Height(x, y1) - Height(x, y0)) / (16.0f * static_cast<float>(y1 - y0));
        return Normalized(-dzdx, -dzdy, 1.0f);
    }

    // Fills the node entries of node `index` of `level` covering cells x0..x0+size, y0..y0+size, and
    // of its children.
    void BuildNode(std::string& out, int level, int index, int x0, int y0, int size) const
    {
        const int x1 = x0 + size;
        const int y1 = y0 + size;
        const float s = 16.0f * static_cast<float>(size);
        const float h0 = Height(x0, y0);
        const float h1 = Height(x1, y0);
        const float h2 = Height(x1, y1);
        const float h3 = Height(x0, y1);
        // (corner 0, corner 2, corner 3) and (corner 0, corner 1, corner 2).
        const Normal upper = Normalized(s * (h3 - h2), -s * (h3 - h0), s * s);
        const Normal lower = Normalized(-s * (h1 - h0), -s * (h2 - h1), s * s);

        // The error: how far the samples inside stand off the node's two triangles.
        float error = 0.0f;
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                const float fx = static_cast<float>(x - x0) / static_cast<float>(size);
                const float fy = static_cast<float>(y - y0) / static_cast<float>(size);
                // The diagonal from corner 0 to corner 2 splits the square, and both formulas
                // agree on it. At the last level every sample is a corner, so the error there is
                // 0.
                const float plane =
                    fx > fy ? h0 + fx * (h1 - h0) + fy * (h2 - h1) : h0 + fy * (h3 - h0) + fx * (h2 - h3);
                error = std::max(error, std::fabs(Height(x, y) - plane));
            }
        }

        // Eight bytes per node: two normals, then the error. Node 2 of level 1 is entry 3, and its
        // children are nodes 8 to 11 of level 2, entries 13 to 16.
        const std::size_t entry = kNodesOffset + 8u * static_cast<std::size_t>(kLevelStart[level] + index);
        PutU16At(out, entry, EncodeUnitNormal(upper.x, upper.y, upper.z));
        PutU16At(out, entry + 2, EncodeUnitNormal(lower.x, lower.y, lower.z));
        PutF32At(out, entry + 4, error * kErrorScale);
        if (level + 1 >= kLevels)
            return;
        const int half = size / 2;
        BuildNode(out, level + 1, 4 * index + 0, x0, y0, half);
        BuildNode(out, level + 1, 4 * index + 1, x0 + half, y0, half);
        BuildNode(out, level + 1, 4 * index + 2, x0 + half, y0 + half, half);
        BuildNode(out, level + 1, 4 * index + 3, x0, y0 + half, half);
    }

private:
    float mSamples[kQuadrantSamples * kQuadrantSamples];
    uint8_t mBytes[kQuadrantSamples * kQuadrantSamples];
    float mBase = 0.0f;
};
}  // namespace

// Eight unit vectors 45 degrees apart, all 30 degrees above the horizon, so each has z = 0.5.
std::array<std::array<float, 3>, 8> DefaultLightDirections()
{
    std::array<std::array<float, 3>, 8> directions{};
    const double elevation = std::numbers::pi / 6.0;
    for (int d = 0; d < 8; ++d)
    {
        const double azimuth = d * std::numbers::pi / 4.0;
        directions[d] = {static_cast<float>(std::cos(elevation) * std::cos(azimuth)),
                         static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
                         static_cast<float>(std::sin(elevation))};
    }
    return directions;
}

std::string QuadrantHeaderBytes(const QuadrantHeader& header)
{
    std::string out;
    AppendI32(out, header.quadrantsPerRow);
    AppendI32(out, header.rows);
    AppendI32(out, header.quadrantCells);
    AppendI32(out, header.recordBytes);
    AppendF32(out, header.version);
    for (uint32_t word : header.reserved)
        AppendU32(out, word);
    for (const auto& direction : header.lightDirections)
        for (float value : direction)
            AppendF32(out, value);
    return out;
}

// Packs a direction into a code from 0 to 4096 in steps of 2.8125 degrees; its length does not
// matter. (1,0,1) has elevation step 16 and azimuth 0, giving 17, and (0,1,0) gives 1 + 32 * 32 =
// 1025. Directions below the horizon are clamped to it.
uint16_t EncodeUnitNormal(float x, float y, float z)
{
    const double step = std::numbers::pi / 64.0;
    const double horizontal = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    const double elevation = std::atan2(static_cast<double>(z), horizontal);
    const long e = std::max(0L, std::lround(elevation / step));
    // Within half a step of straight up the azimuth means nothing, so all such normals share code
    // 0.
    if (e >= 32)
        return 0;
    double azimuth = std::atan2(static_cast<double>(y), static_cast<double>(x));
    if (azimuth < 0.0)
        azimuth += 2.0 * std::numbers::pi;
    // An azimuth just short of a full turn rounds to 128 and must wrap to 0, or the code would
    // leave its range.
    const long a = std::lround(azimuth / step) % 128;
    return static_cast<uint16_t>(1 + 32 * a + e);
}

std::string QuadrantRecordBytes(float originX, float originY, const HeightFunction& height,
                                const std::array<std::array<float, 3>, 8>& lightDirections)
{
    // Bytes not written below, such as the one between the heights and the normals, stay zero.
    std::string out(kQuadrantRecordBytes, '\0');
    // The builder holds all samples in member arrays, so it is kept on the heap rather than the
    // stack.
    const auto builder = std::make_unique<RecordBuilder>(originX, originY, height);
    PutF32At(out, 0, originX);
    PutF32At(out, 4, originY);
    PutF32At(out, 8, builder->Base());
    builder->BuildNode(out, 0, 0, 0, 0, kQuadrantCells);
    for (int y = 0; y < kQuadrantSamples; ++y)
    {
        for (int x = 0; x < kQuadrantSamples; ++x)
        {
            const std::size_t k = static_cast<std::size_t>(y * kQuadrantSamples + x);
            out[kHeightsOffset + k] = static_cast<char>(builder->Byte(x, y));
            const Normal n = builder->VertexNormal(x, y);
            PutU16At(out, kNormalsOffset + 2 * k, EncodeUnitNormal(n.x, n.y, n.z));
            uint8_t light = 0;
            for (int d = 0; d < 8; ++d)
            {
                const auto& l = lightDirections[d];
                // Bit d is set when the vertex faces light d by more than 0.1. Flat ground scores
                // 0.5 against each default direction and gets all eight bits.
                if (n.x * l[0] + n.y * l[1] + n.z * l[2] > 0.1f)
                    light = static_cast<uint8_t>(light | (1u << d));
            }
            out[kLightOffset + k] = static_cast<char>(light);
        }
    }
    return out;
}

std::string EmptyObstacleSetBytes()
{
    std::string out;
    AppendI32(out, 0);  // outlines
    AppendI32(out, 0);  // regions
    return out;
}

// The obstacle strings are appended untouched, so they must already be in stream form with their
// own counts. The number of tile lists is not written either: the reader has to know it from the
// quadrant count.
std::string QuadrantTailBytes(const QuadrantTail& tail)
{
    std::string out;
    AppendU32(out, tail.tailWord);
    out += tail.firstObstacles;
    AppendF32(out, tail.waterLevel);
    out += tail.secondObstacles;
    for (const std::vector<WaterTile>& tiles : tail.waterTiles)
    {
        AppendI32(out, static_cast<int32_t>(tiles.size()));
        for (const WaterTile& tile : tiles)
        {
            AppendF32(out, tile.x);
            AppendF32(out, tile.y);
            out.push_back(static_cast<char>(tile.sizeClass));
        }
    }
    return out;
}

std::vector<WaterTile> WaterTilesOfQuadrant(const QuadrantMap& map, int qx, int qy)
{
    std::vector<WaterTile> tiles;
    if (map.waterLevel < 0.0f)
        return tiles;
    constexpr int kTileCells = 8;
    const float originX = 1024.0f * static_cast<float>(qx);
    const float originY = 1024.0f * static_cast<float>(qy);
    for (int ty = 0; ty < kQuadrantCells / kTileCells; ++ty)
    {
        for (int tx = 0; tx < kQuadrantCells / kTileCells; ++tx)
        {
            bool wet = false;
            // Both borders are included, 9 by 9 samples, so water on a shared border gives a tile
            // on either side. The search stops at the first wet sample.
            for (int y = 0; y <= kTileCells && !wet; ++y)
            {
                for (int x = 0; x <= kTileCells && !wet; ++x)
                {
                    const float px = originX + 16.0f * static_cast<float>(tx * kTileCells + x);
                    const float py = originY + 16.0f * static_cast<float>(ty * kTileCells + y);
                    wet = map.height(px, py) < map.waterLevel;
                }
            }
            if (wet)
                tiles.push_back({originX + 128.0f * static_cast<float>(tx),
                                 originY + 128.0f * static_cast<float>(ty), 0});
        }
    }
    return tiles;
}

std::string QuadrantFileBytes(const QuadrantMap& map)
{
    QuadrantHeader header;
    header.quadrantsPerRow = map.quadrantsPerSide;
    header.rows = map.quadrantsPerSide;
    header.lightDirections = map.lightDirections;
    std::string out = QuadrantHeaderBytes(header);
    // A negative count would turn into an enormous size in the reserve below; as zero it leaves
    // just the header and tail.
    const int n = std::max(map.quadrantsPerSide, 0);
    out.reserve(out.size() + static_cast<std::size_t>(n) * n * kQuadrantRecordBytes);
    QuadrantTail tail;
    tail.tailWord = map.tailWord;
    tail.waterLevel = map.waterLevel;
    for (int qy = 0; qy < n; ++qy)
    {
        for (int qx = 0; qx < n; ++qx)
        {
            out += QuadrantRecordBytes(1024.0f * static_cast<float>(qx), 1024.0f * static_cast<float>(qy),
                                       map.height, map.lightDirections);
            // Filled in the same loop as the records, so tile lists and quadrants share one order.
            tail.waterTiles.push_back(WaterTilesOfQuadrant(map, qx, qy));
        }
    }
    return out + QuadrantTailBytes(tail);
}

bool WriteQuadrantFile(std::string_view dosPath, const QuadrantMap& map)
{
    return platform::WriteFileAtomically(dosPath, QuadrantFileBytes(map));
}

// Works in fractions of the map's side, so the landscape stretches with the map. The number of
// quadrants must not be zero.
float DemoTerrainHeight(float x, float y, int quadrantsPerSide)
{
    const float side = 1024.0f * static_cast<float>(quadrantsPerSide);
    const float u = x / side;
    const float v = y / side;
    // Rolling hills, higher towards the map's edges.
    const float hills = 60.0f + 35.0f * std::sin(u * 9.0f) * std::cos(v * 7.0f) +
                        25.0f * std::sin((u + v) * 13.0f) +
                        120.0f * ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
    // A round lake a little off the centre, its bed 30 units below the water.
    const float dx = u - 0.55f;
    const float dy = v - 0.45f;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float lakeRadius = 0.16f;
    if (distance >= lakeRadius)
        return hills;
    const float depth = 1.0f - distance / lakeRadius;
    const float bed = kDemoWaterLevel - 30.0f;
    // Depth runs from 0 at the shore to 1 at the centre, and doubling it reaches the flat bed
    // halfway in. At distance 0.12 depth is 0.25 and the ground lies midway between hills and bed;
    // at the shore the blend is 0, so no step appears.
    const float blend = std::min(1.0f, depth * 2.0f);
    return hills + (bed - hills) * blend;
}

QuadrantMap DemoQuadrantMap(int quadrantsPerSide)
{
    QuadrantMap map;
    map.quadrantsPerSide = quadrantsPerSide;
    // The count is captured by value, because the function outlives this call.
    map.height = [quadrantsPerSide](float x, float y) { return DemoTerrainHeight(x, y, quadrantsPerSide); };
    map.waterLevel = kDemoWaterLevel;
    return map;
}
}  // namespace tools
