// Whether a building or start place fits at a point, random places near a point, and which thing a ray
// or a beam meets.
#include <cmath>

#include "core/Random.h"
#include "terrain/PathFinding.h"
#include "terrain/Terrain.h"
#include "world/CollisionDetector.h"
#include "world/Contact.h"
#include "world/GameThing.h"
#include "world/GroundQuery.h"
#include "world/ServerLink.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
// Answers two kinds of spatial question: whether something fits at a point, and what a ray meets.
// SpawnNearPoint draws random candidates and passes each through IsPlacementClear before it
// creates anything. PickThing and TraceSegment choose their candidates differently, but both
// narrow them with TestRayHit, which carries the best distance and the winner from call to call.
// Terrain is checked last, against the winner alone.
constexpr float kPi = 3.14159265358979f;

// The local player sees it: its own or an ally's, or not hidden by the invisibility timer.
bool SeenByLocalPlayer(const GameThing* thing)
{
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing->GetPlayerId();
    if (owner == local || ArePlayersAllied(local, owner, 8))
        return true;
    // Things that are not a VObject have no such timer and count as seen. A timer of exactly 0
    // still hides.
    return !thing->IsKind(ThingKind::VObject) || static_cast<const VObject*>(thing)->GetStatusTimer(0) < 0.0f;
}
}  // namespace

bool World::IsPlacementClear(int32_t templateIndex, const Vector3& point)
{
    const GameThing* prototype = GetPrototype(templateIndex);
    if (!prototype)
        return false;
    // Without a ground query the water test is skipped. Ground level with the water passes, as
    // only lower ground is refused.
    if (const GroundQuery* ground = GetGroundQuery())
        if (ground->GetHeight(point.x, point.y) < ground->GetWaterLevel())
            return false;
    const float radius = prototype->GetBlockingRadius();
    if (!IsPointWalkable(Vector2(point.x, point.y), radius, false))
        return false;
    ChainHead chain;
    // The query only gathers candidates from a wider circle; CylindersOverlap below decides, and
    // only active, collidable scenery can block.
    mCollision->QueryCircle(chain.mHead, point.x, point.y, point.z, radius + 256.0f);
    for (uint32_t e = chain.mHead; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
    {
        const GameThing* thing = CollisionDetector::ChainThing(e);
        if (!thing->IsKind(ThingKind::Scenery) || !thing->IsActive() || !thing->IsCollidable())
            continue;
        if (CylindersOverlap(thing->GetPosition(), thing->GetBlockingRadius(), thing->GetCollisionCenterHeight(), point,
                             radius, prototype->GetCollisionCenterHeight()))
            return false;
    }
    return true;
}

bool World::IsOnMap(const Vector3& point) const
{
    // NaN would fail the range test for x and y anyway, but z has no range, so this is its only
    // check. The map's far edges are outside: x equal to mWorldSide is off the map.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return false;
    return point.x >= 0.0f && point.y >= 0.0f && point.x < mWorldSide && point.y < mWorldSide;
}

bool World::SpawnNearPoint(int32_t& id, int32_t templateIndex, int32_t player, const Vector3& centre, float minRadius,
                           float extraRadius, int32_t tries)
{
    for (int32_t i = 0; i < tries; ++i)
    {
        const float angle = Random::Range(0.0f, 2.0f * kPi);
        // A minimum of 20 and an extra of 500 give distances from 20 to 520. The distance is drawn
        // evenly, not the area, so places gather towards the centre. The template only lends its
        // size to the test; what gets created is a SpawnPoint, and id is written only on success.
        const float distance = Random::Range(minRadius, minRadius + extraRadius);
        const Vector3 candidate(centre.x + std::cos(angle) * distance, centre.y + std::sin(angle) * distance, centre.z);
        if (!IsPlacementClear(templateIndex, candidate))
            continue;
        GameThing* place = CreateObject(player, String("SpawnPoint"), candidate, 1);
        if (!place)
            continue;
        id = place->GetId();
        return true;
    }
    return false;
}

void World::TestRayHit(GameThing* thing, const Vector3& origin, const Vector3& direction, float& bestDistanceSquared,
                       GameThing*& best)
{
    if (!thing->IsKind(ThingKind::VObject) || !HitTestRay(thing, origin, direction))
        return;
    const Vector3 d = thing->GetWorldCollisionCenter() - origin;
    // A centre behind the origin, or exactly abreast of it, is no hit.
    if (d.Dot(direction) <= 0.0f)
        return;
    const float distance = d.LengthSquared();
    // Distance is measured to the collision centre, not to where the ray enters. On a tie the
    // earlier thing stays, and the negated form also turns away NaN.
    if (!(distance < bestDistanceSquared))
        return;
    bestDistanceSquared = distance;
    best = thing;
}

GameThing* World::PickThing(const Vector3& origin, const Vector3& direction, const GameThing* exclude)
{
    float best = 1.0e11f;
    GameThing* winner = nullptr;
    for (ThingList::Iterator it(mDrawables); it.Value(); it.Next())
    {
        GameThing* thing = *it.Value();
        if (thing == exclude || !thing->IsCollidable() || !SeenByLocalPlayer(thing))
            continue;
        TestRayHit(thing, origin, direction, best, winner);
    }
    Terrain* terrain = TheWorldContext().mTerrain;
    if (winner && terrain)
    {
        // The cast holds because TestRayHit accepts nothing but VObjects.
        const VObject* visual = static_cast<const VObject*>(winner);
        const Vector3 top = winner->GetPosition() + Vector3(0.0f, 0.0f, visual->VObject::s.mHeightOffset);
        Vector3 ground;
        // The line runs to the top of the thing, so one whose foot is behind a rise can still be
        // picked. If the terrain hides the winner the answer is null, not the next thing along the
        // ray.
        if (terrain->IntersectSegment(origin, top, ground))
            return nullptr;
    }
    return winner;
}

int32_t World::TraceSegment(const Vector3& start, const Vector3& direction, int32_t shooterId, Vector3& hit,
                            float length)
{
    // Squared to match TestRayHit: with a length of 300, a thing whose centre is 300 away is
    // already out of reach.
    float best = length * length;
    GameThing* winner = nullptr;
    {
        ChainHead chain;
        mCollision->QueryCircle(chain.mHead, start.x, start.y, start.z, length + 256.0f);
        for (uint32_t e = chain.mHead; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
        {
            GameThing* thing = CollisionDetector::ChainThing(e);
            if (!thing->IsActive() || !thing->IsCollidable() || thing->IsKind(ThingKind::Spectre) ||
                (thing->s.mCollisionType & CollisionType::ProjectileRules) || thing->GetId() == shooterId)
                continue;
            TestRayHit(thing, start, direction, best, winner);
        }
    }
    if (!winner)
    {
        hit = start + direction * length;
        return 0;
    }
    // The point lies on the ray at the distance of the winner's centre, which needs a direction of
    // unit length. Terrain met before that point takes the hit, and the result is then 0 as for a
    // miss.
    hit = start + direction * std::sqrt(best);
    Vector3 ground;
    if (Terrain* terrain = TheWorldContext().mTerrain; terrain && terrain->IntersectSegment(start, hit, ground))
    {
        hit = ground;
        return 0;
    }
    return winner->GetId();
}
