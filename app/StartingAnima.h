// The anima every player gets on top of the scenario's at the start of a game that is not a
// campaign mission, by the anima level chosen (0..3).
#pragma once

#include <array>
#include <cstdint>

// The amounts of the three anima kinds for a level; nothing for level 0 or a level out of range.
std::array<float, 3> StartingAnima(int32_t level);
