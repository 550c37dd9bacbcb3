// Reading the trace network play writes with QUORRIN_NET_TRACE=1.
#pragma once

#include <map>
#include <string>

#include "common/math/Vector3.h"

namespace gametest
{
// A creature or building as the trace of network play logged it at one second of play.
struct TracedThing
{
    std::string name;
    int player = 0;
    Vector3 at;
    int hitPoints = 0;
};

// Every creature and building the trace logged at that second, by id.
std::map<int, TracedThing> TracedThings(const std::string& log, int second);
}  // namespace gametest
