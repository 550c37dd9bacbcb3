// Where each of several units ordered to one ground point goes: laid out round the point as a line,
// column, square, wedge or circle, turned to face the way the local avatar looks.
#pragma once

#include <cstdint>
#include <vector>

#include "common/math/Vector3.h"

enum Formation : int
{
    kFormationLine = 0,
    kFormationColumn = 1,
    kFormationSquare = 2,
    kFormationWedge = 3,
    kFormationCircle = 4,
};

// One destination per radius, in order, for units of those collision radii sent to `target` with the
// avatar's heading; empty for an unknown formation. A square grows past 15 a side rather than leave
// units without a place.
std::vector<Vector3> FormationPositions(int formation, const std::vector<float>& radii, float heading,
                                        const Vector3& target);

struct FormationPlace
{
    uint32_t id = 0;
    Vector3 position;
};

// The ids that are creatures of the game's world, each with its destination in the formation.
std::vector<FormationPlace> LayOutFormation(int formation, const uint32_t* ids, int count, const Vector3& target,
                                            float heading);
