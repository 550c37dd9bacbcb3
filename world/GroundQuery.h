// What the moving things ask of the ground under them: heights, normals and the water level. The
// running game hands the terrain's answers over through SetGroundQuery; without one, the steps that
// follow the ground are skipped.
#pragma once

#include "common/math/Vector3.h"

class GroundQuery
{
public:
    virtual ~GroundQuery() = default;
    // Height of the drawn ground at (x, y).
    virtual float GetHeight(float x, float y) const = 0;
    // Height and unit normal of the ground as the quadrant file stores it.
    virtual float GetFileHeight(float x, float y) const = 0;
    virtual Vector3 GetFileNormal(float x, float y) const = 0;
    virtual float GetWaterLevel() const = 0;
};

// The ground of the running game (not owned); null outside a game.
GroundQuery* GetGroundQuery();
void SetGroundQuery(GroundQuery* ground);
