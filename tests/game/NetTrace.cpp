/*
 * Picks one second's thing lines out of a log by text search and parses them into a map by id.
 */
#include "tests/game/NetTrace.h"

#include <cstdio>

namespace gametest
{
std::map<int, TracedThing> TracedThings(const std::string& log, int second)
{
    std::map<int, TracedThing> things;
    // The leading "At " keeps second 5 from matching "At 15 s thing ".
    const std::string mark = "At " + std::to_string(second) + " s thing ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    {
        int id = 0, x = 0, y = 0, z = 0;
        TracedThing thing;
        char name[64] = {};
        // A name over 63 characters fails at the closing bracket, so its line is skipped.
        if (std::sscanf(log.c_str() + at + mark.size(), "%d (%63[^)]) of player %d at %d %d %d hp %d", &id,
                        name, &thing.player, &x, &y, &z, &thing.hitPoints) != 7)
            continue;
        thing.name = name;
        thing.at = Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        // A repeated id keeps its last line.
        things[id] = thing;
    }
    return things;
}
}  // namespace gametest
