/*
 * Sorts the things around a brain's owner into lists of ids and sets flags that sum them up.
 * Refresh rebuilds everything from one circle query, and Nearest then picks from a list. The lists
 * hold ids rather than pointers, so entries may outlive their things and are looked up again on
 * use.
 */
#include "ai/ContactInfo.h"

#include "server/ServerFacade.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
bool IsInvisible(const GameThing& thing)
{
    return thing.IsKind(ThingKind::VObject) && static_cast<const VObject&>(thing).GetStatusTimer(0) >= 0.0f;
}
}  // namespace

// Player 0 is nobody's enemy, and neither are the same player or an ally.
bool ContactInfo::IsEnemy(int32_t player, const GameThing& other)
{
    const int32_t theirs = other.GetPlayerId();
    return theirs != 0 && theirs != player && !ArePlayersAllied(player, theirs, 2);
}

void ContactInfo::Clear()
{
    mFlags = 0;
    for (std::vector<int32_t>* list : {&mCreatures, &mBuildings, &mFountains, &mPlayer5, &mVisibleEnemyCreatures,
                                       &mEnemyBuildings, &mHostileTargets, &mFriends, &mCrystals})
        list->clear();
}

// The old contacts are dropped before the checks, so a missing world, owner or detector leaves
// empty lists rather than stale ones.
void ContactInfo::Refresh(const Vector3& centre, float radius)
{
    Clear();
    GameThing* owner = mWorld ? mWorld->FindThing(mOwnerId) : nullptr;
    CollisionDetector* detector = mWorld ? mWorld->GetCollisionDetector() : nullptr;
    if (!owner || !detector)
        return;
    const int32_t player = owner->GetPlayerId();
    // Kept between refreshes, so a refresh allocates nothing once it has met its largest crowd.
    static std::vector<GameThing*> found;
    // The buffer is static and shared by all instances, so the previous caller's results must be
    // cleared first.
    found.clear();
    detector->GatherCircle(found, centre.x, centre.y, centre.z, radius);
    for (const GameThing* thing : found)
    {
        if (!thing)
            continue;
        const int32_t id = thing->GetId();
        const int32_t theirs = thing->GetPlayerId();
        const bool enemy = IsEnemy(player, *thing);
        // The kinds are tested in order and the first match decides the list. An invisible enemy
        // creature still goes into mCreatures, but not among the visible enemies.
        if (thing->IsKind(ThingKind::Creature))
        {
            mFlags |= AnyCreature;
            mCreatures.push_back(id);
            if (theirs != 0)
            {
                if (!enemy)
                    mFriends.push_back(id);
                else if (!IsInvisible(*thing))
                    mVisibleEnemyCreatures.push_back(id);
            }
        }
        else if (thing->IsKind(ThingKind::Building))
        {
            mFlags |= AnyBuilding;
            mBuildings.push_back(id);
            if (theirs != 0)
                (enemy ? mEnemyBuildings : mFriends).push_back(id);
        }
        else if (thing->IsKind(ThingKind::Fountain))
            mFountains.push_back(id);
        else if (thing->IsKind(kCrystalKind))
            mCrystals.push_back(id);
        else if (theirs != 0 && !enemy)
            mFriends.push_back(id);

        if (theirs == 5)
            mPlayer5.push_back(id);
        if (enemy)
        {
            // Hostile targets cut across the kinds: any enemy thing with the targetable flag
            // counts, except an invisible creature.
            if ((thing->s.GetFlagsWord() & kTargetableFlag) != 0 &&
                !(thing->IsKind(ThingKind::Creature) && IsInvisible(*thing)))
                mHostileTargets.push_back(id);
        }
        else if (theirs != 0)
            mFriends.push_back(id);
    }
    // These flags are derived from the finished lists, so a set flag means that its list has at
    // least one entry.
    if (!mVisibleEnemyCreatures.empty())
        mFlags |= VisibleEnemyCreatures;
    if (!mEnemyBuildings.empty())
        mFlags |= EnemyBuildings;
    if (!mHostileTargets.empty())
        mFlags |= HostileTargets;
    if (!mFriends.empty())
        mFlags |= Friends;
}

// Compares squared distances in three dimensions and skips ids whose thing is gone. On a tie the
// earlier entry wins. The result is 0 when nothing qualifies, and an exclude of 0 excludes
// nothing.
int32_t ContactInfo::Nearest(const std::vector<int32_t>& list, const Vector3& point, int32_t exclude) const
{
    int32_t best = 0;
    float bestDistance = 1e26f;
    for (int32_t id : list)
    {
        if (id == exclude && exclude != 0)
            continue;
        const GameThing* thing = mWorld ? mWorld->FindThing(id) : nullptr;
        if (!thing)
            continue;
        const Vector3 d = thing->GetPosition() - point;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = id;
        }
    }
    return best;
}
