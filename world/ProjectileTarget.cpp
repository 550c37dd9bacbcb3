/*
 * Stores an aim in one of two forms sharing mIdOrX, with mbFixedPoint telling which one
 * GetPosition must decode.
 */
#include "world/ProjectileTarget.h"

#include <bit>

#include "world/GameThing.h"
#include "world/World.h"

void ProjectileTarget::SetPoint(const Vector3& point)
{
    mbFixedPoint = 1;
    mIdOrX = std::bit_cast<uint32_t>(point.x);
    mY = point.y;
    mZ = point.z;
}

void ProjectileTarget::SetThing(int32_t id)
{
    mbFixedPoint = 0;
    mIdOrX = static_cast<uint32_t>(id);
}

bool ProjectileTarget::GetPosition(Vector3& position, const World* world) const
{
    if (mbFixedPoint)
    {
        position = Vector3(std::bit_cast<float>(mIdOrX), mY, mZ);
        return true;
    }
    // Looked up on each call, so the aim follows a moving thing; position is left untouched on
    // failure.
    const GameThing* thing = world ? world->FindThing(static_cast<int32_t>(mIdOrX)) : nullptr;
    if (!thing)
        return false;
    position = thing->GetWorldCollisionCenter();
    return true;
}
