// Where a projectile is aimed: a fixed point, or a thing followed by id.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

class World;

class ProjectileTarget
{
public:
    void SetPoint(const Vector3& point);
    void SetThing(int32_t id);

    // The fixed point, or the world collision centre of the thing in the world; false when the thing
    // is gone (or there is no world).
    bool GetPosition(Vector3& position, const World* world) const;

    int32_t mbFixedPoint = 0;
    uint32_t mIdOrX = 0;  // the thing's id, or the bits of the point's x
    float mY = 0.0f;
    float mZ = 0.0f;
};
