/*
 * Sends a message, or damage that fades with distance, to the world's things around a point. Both
 * methods first scan the thing table and note ids, then look each id up again and post, so a thing
 * that has gone in between is passed over. Without a world both do nothing.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "world/GameThing.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
bool SpheresOverlap(const Vector3& a, float ra, const Vector3& b, float rb)
{
    const float reach = ra + rb;
    return (a - b).LengthSquared() < reach * reach;
}
}  // namespace

void RealServer::SendToObjectsInRadiusEverywhere(const Vector3& centre, float radius, uint32_t message,
                                                 intptr_t payload, intptr_t extra)
{
    if (!mWorld)
        return;
    // Collected first: a message may remove things or spawn new ones.
    std::vector<int32_t> ids;
    for (GameThing* thing : mWorld->GetThingTable())
        if (thing &&
            SpheresOverlap(thing->GetWorldCollisionCenter(), thing->GetCollisionRadius(), centre, radius))
            ids.push_back(thing->GetId());
    for (int32_t id : ids)
        if (GameThing* thing = mWorld->FindThing(id))
            PostThingMessage(thing, message, payload, extra);
}

void RealServer::SendScaledDamageToObjects(const Vector3& centre, float innerRadius, float outerRadius,
                                           int32_t damage, uint32_t attackerId, uint8_t includeAttacker)
{
    if (!mWorld)
        return;
    struct Hit
    {
        int32_t id;
        int32_t amount;
    };
    std::vector<Hit> hits;
    // The low byte is the damage type and the rest the amount: 0x1403 is type 3 with 20 points.
    const int32_t type = damage & 0xFF;
    const float full = static_cast<float>(damage >> 8);
    for (GameThing* thing : mWorld->GetThingTable())
    {
        if (!thing)
            continue;
        if (static_cast<uint32_t>(thing->GetId()) == attackerId && !includeAttacker)
            continue;
        const float r = thing->GetCollisionRadius();
        if (!SpheresOverlap(thing->GetPosition(), r, centre, outerRadius))
            continue;
        const float distance = (thing->GetPosition() - centre).Length();
        float d = distance - r;
        // Distance counts to the thing's surface; a centre inside its sphere, or nearer than
        // innerRadius, gives full damage.
        if (d < innerRadius || distance < r)
            d = innerRadius;
        if (d >= outerRadius || outerRadius <= innerRadius)
            continue;
        // Falls evenly to nothing at outerRadius: radii 10 and 30, full 20 and d 25 give 5 / 20 *
        // 20 = 5.
        const float scaled = (outerRadius - d) / (outerRadius - innerRadius) * full;
        // 8388607 is the largest amount that still fits a signed 32-bit word once shifted left by
        // 8.
        const int32_t amount = static_cast<int32_t>(std::min(scaled, 8388607.0f));
        if (amount > 0)
            hits.push_back({thing->GetId(), amount});
    }
    for (const Hit& hit : hits)
        if (GameThing* thing = mWorld->FindThing(hit.id))
            PostThingMessage(thing, ThingMsgDamage, (hit.amount << 8) | type,
                             static_cast<int32_t>(attackerId));
}
