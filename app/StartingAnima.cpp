/*
 * Looks up a level's three starting amounts in a fixed table of four rows.
 */
#include "app/StartingAnima.h"

namespace
{
constexpr std::array<std::array<float, 3>, 4> kStartingAnima = {{
    {0, 0, 0},
    {1000, 500, 250},
    {500, 250, 0},
    {250, 0, 0},
}};
}  // namespace

std::array<float, 3> StartingAnima(int32_t level)
{
    // The bounds check comes before the index, so -1 or 4 gives zeros instead of reading outside
    // the table.
    if (level < 0 || level >= static_cast<int32_t>(kStartingAnima.size()))
        return {0, 0, 0};
    return kStartingAnima[level];
}
