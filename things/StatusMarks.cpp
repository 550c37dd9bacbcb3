/*
 * Keeps one shared pointer to the marks, without owning them, and turns hit points into a level
 * mark.
 */
#include "things/StatusMarks.h"

#include <algorithm>
#include <cmath>

namespace
{
const StatusMarks* gStatusMarks = nullptr;
}

const StatusMarks* GetStatusMarks()
{
    return gStatusMarks;
}

void SetStatusMarks(const StatusMarks* marks)
{
    gStatusMarks = marks;
}

int32_t LevelMarkIndex(int32_t hitPoints, int32_t maximum)
{
    if (maximum <= 0)
        return StatusMarks::kLevels - 1;
    const float left = std::clamp(static_cast<float>(hitPoints) / static_cast<float>(maximum), 0.0f, 1.0f);
    // Truncation keeps 0 for full health: 99 of 100 gives 13.86, so mark 1.
    return StatusMarks::kLevels - 1 - static_cast<int32_t>(std::trunc(14.0f * left));
}
