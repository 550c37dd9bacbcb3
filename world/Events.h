// What a thing tells its brain: the event's code and, for some codes, a thing id or a point.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

enum EventCode : int32_t
{
    WaypointReachedEvt = 0,
    CollisionEvt = 2,
    AttackedEvt = 3,
    BuildCompleteEvt = 4,
    GuardedAttackedEvt = 5,
    DeathEvt = 6,
    DeathToInfidels = 8,
    DamageDone = 9,
    WhereTheHellAmI = 10,  // carries a point: the unit was moved there
    AnimationFinished = 11,
    AnimationTrigger = 12,
};

struct EventMsg
{
    int32_t code = 0;
    int32_t id = 0;  // the other thing, the attacker; the motion of animation events
    Vector3 position{0.0f, 0.0f, 0.0f};

    int32_t GetType() const { return code; }
};
