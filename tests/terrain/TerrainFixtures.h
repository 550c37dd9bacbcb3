// Quadrant files for the terrain's tests: written into a fresh folder from the quadrant file writer; and the
// record of the running game the terrain reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "terrain/TerrainContext.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestContext.h"
#include "tools/writers/QuadrantFileWriter.h"

namespace terraintest
{
inline TerrainContext& TestTerrain()
{
    return testsupport::TestContext<TerrainContext, InstallTerrainContext, TheTerrainContext>();
}

// Heights that the file stores exactly: 100 plus an even step that changes along both axes.
inline float SteppedHeight(float x, float y)
{
    const int cx = static_cast<int>(x / 16.0f);
    const int cy = static_cast<int>(y / 16.0f);
    return 100.0f + 2.0f * static_cast<float>((cx + 3 * cy) % 40);
}

inline tools::QuadrantMap SteppedMap(int quadrantsPerSide, float waterLevel = -1.0f)
{
    tools::QuadrantMap map;
    map.quadrantsPerSide = quadrantsPerSide;
    map.height = SteppedHeight;
    map.waterLevel = waterLevel;
    map.tailWord = 0xC0FFEEu;
    return map;
}

// The bytes written into the folder under that name; the whole path.
inline std::string WriteMap(const testsupport::TempDir& dir, const std::string& name,
                            const std::string& bytes)
{
    return dir.Write(name, bytes).string();
}

// Header, records of zeros and the given tail: a file of any shape, quickly.
inline std::string PlainFile(const tools::QuadrantHeader& header, int records, const std::string& tail)
{
    std::string bytes = tools::QuadrantHeaderBytes(header);
    bytes.append(static_cast<std::size_t>(records) * tools::kQuadrantRecordBytes, '\0');
    return bytes + tail;
}

// A tail without water for a map of that many records.
inline std::string DryTail(int records)
{
    tools::QuadrantTail tail;
    tail.waterTiles.resize(static_cast<std::size_t>(records));
    return tools::QuadrantTailBytes(tail);
}
}  // namespace terraintest
