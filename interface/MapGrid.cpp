#include "interface/MapGrid.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Debugger.h"

namespace
{
// Truncates a world coordinate; values beyond any map (and NaN) are held in range first.
int32_t TruncateCoordinate(float value)
{
    if (std::isnan(value))
        return 0;
    constexpr float kLimit = 1.0e9f;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}
}  // namespace

MapGrid::MapGrid(int terrainSize)
    : mTerrainSize(terrainSize)
{
    // Maps below three quadrants a side would have no cells; keep one so every lookup has a cell.
    mWidth = std::max(1, (terrainSize - 2 * kCellSize) / kCellSize);
    mHeight = mWidth;
    mCells.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), 0);
}

int MapGrid::ColumnOf(float x) const
{
    const int64_t column = (static_cast<int64_t>(TruncateCoordinate(x)) - kCellSize) / kCellSize;
    return static_cast<int>(std::clamp<int64_t>(column, 0, mWidth - 1));
}

int MapGrid::RowOf(float y) const
{
    const int64_t row =
        (static_cast<int64_t>(mTerrainSize) - TruncateCoordinate(y) - kCellSize) / kCellSize;
    return static_cast<int>(std::clamp<int64_t>(row, 0, mHeight - 1));
}

uint8_t MapGrid::GetCell(int column, int row) const
{
    if (column < 0 || column >= mWidth || row < 0 || row >= mHeight)
        return 0;
    return mCells[static_cast<size_t>(row) * mWidth + column];
}

bool MapGrid::IsExplored(float x, float y) const
{
    return GetCell(ColumnOf(x), RowOf(y)) != 0;
}

void MapGrid::MarkExplored(float x, float y)
{
    uint8_t& cell = mCells[static_cast<size_t>(RowOf(y)) * mWidth + ColumnOf(x)];
    if (cell == 0)
    {
        cell = 1;
        mbMiniMapRedraw = true;
        mbBigMapRedraw = true;
    }
}

bool MapGrid::Save(std::ostream& file) const
{
    binio::WriteU32(file, static_cast<uint32_t>(mKnown.size()));
    for (const auto& entry : mKnown)
        binio::WriteI32(file, entry.first);
    binio::WriteU32(file, static_cast<uint32_t>(mWidth));
    binio::WriteU32(file, static_cast<uint32_t>(mHeight));
    file.write(reinterpret_cast<const char*>(mCells.data()), static_cast<std::streamsize>(mCells.size()));
    if (!file)
    {
        LogLine("MapGrid: could not write the grid");
        return false;
    }
    return true;
}
