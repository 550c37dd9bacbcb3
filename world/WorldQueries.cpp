// Questions the rules of the game ask of the world: fountains to collect from, start places and
// observer points, and what the local player sees.
#include <vector>

#include "core/Random.h"
#include "world/Fountain.h"
#include "world/MarkerPlaces.h"
#include "world/ServerLink.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

// Finds places and fountains by walking the world's lists and narrowing each GameThing to the type
// it needs. The As helpers test the kind first and then use dynamic_cast, so null or a thing of
// another type gives null and callers need only one check. The two finders change nothing, while
// PlaceAtSpawnPoint may create a SpawnPoint when no free one exists, trying ever less suitable
// spots in turn.
SpawnPlace* AsSpawnPlace(GameThing* thing)
{
    return thing && thing->IsKind(SpawnPlace::kKindBit) ? dynamic_cast<SpawnPlace*>(thing) : nullptr;
}

ObserverView* AsObserverView(GameThing* thing)
{
    return thing && thing->IsKind(ObserverView::kKindBit) ? dynamic_cast<ObserverView*>(thing) : nullptr;
}

RectPlace* AsRectPlace(GameThing* thing)
{
    return thing && thing->IsKind(ThingKind::KeyRect) ? dynamic_cast<RectPlace*>(thing) : nullptr;
}

RadiusPlace* AsRadiusPlace(GameThing* thing)
{
    return thing && thing->IsKind(ThingKind::KeyRadius) ? dynamic_cast<RadiusPlace*>(thing) : nullptr;
}

const RectPlace* AsRectPlace(const GameThing* thing)
{
    return thing && thing->IsKind(ThingKind::KeyRect) ? dynamic_cast<const RectPlace*>(thing) : nullptr;
}

const PathPlace* AsPathPlace(const GameThing* thing)
{
    return thing && thing->IsKind(ThingKind::KeyPath) ? dynamic_cast<const PathPlace*>(thing) : nullptr;
}

Fountain* World::FindNearestFountain(const Vector3& point, float radius) const
{
    Fountain* nearest = nullptr;
    // The search starts from the squared radius and wants strictly less: with a radius of 10, a
    // fountain exactly 10 away is not found, and a radius of 0 finds none. Height counts in the
    // distance.
    float best = radius * radius;
    for (ThingList::Iterator it(mFountains); it.Value(); it.Next())
    {
        GameThing* thing = *it.Value();
        Fountain* fountain = AsFountain(thing);
        if (!fountain || fountain->mState == Fountain::Sunk)
            continue;
        bool free = false;
        // A collector entry of 0 is an open slot; a fountain with none is passed over however near
        // it is.
        for (int32_t collector : fountain->mCollectors)
            free = free || collector == 0;
        if (!free)
            continue;
        const float distance = (thing->GetPosition() - point).LengthSquared();
        if (distance < best)
        {
            best = distance;
            nearest = fountain;
        }
    }
    return nearest;
}

// Takes the first match in table order, which must have both the name and the ObserverView type.
// On false, position and heading are left as they were.
bool World::FindObserverPoint(int32_t player, Vector3& position, float& heading) const
{
    for (GameThing* thing : mThingTable)
    {
        if (thing->GetPlayerId() != player || thing->mName != "ObserverPoint")
            continue;
        if (ObserverView* view = AsObserverView(thing))
        {
            position = thing->GetPosition();
            heading = view->mViewHeading;
            return true;
        }
    }
    return false;
}

bool World::PlaceAtSpawnPoint(int32_t& id, int32_t player)
{
    std::vector<int32_t> free;
    // Refills the list from scratch on each call, so a second pass never mixes with the first. A
    // negative owner accepts places of any player.
    const auto collect = [this, &free](int32_t owner)
    {
        free.clear();
        for (GameThing* thing : mThingTable)
        {
            SpawnPlace* place = AsSpawnPlace(thing);
            if (place && !place->mTaken && thing->mName == "SpawnPoint" &&
                (owner < 0 || thing->GetPlayerId() == owner))
                free.push_back(thing->GetId());
        }
        if (free.empty())
            return false;
        return true;
    };
    // The player's own places come first, then those of player 0. Only the id is handed back;
    // mTaken is not set here.
    if (collect(player) || (player >= 0 && collect(0)))
    {
        // Both bounds can be drawn, hence the minus 1: three free places give an index from 0 to
        // 2. The list cannot be empty here, as collect returned true.
        id = free[static_cast<size_t>(RandomInt(0, static_cast<int>(free.size()) - 1))];
        return true;
    }
    // A negative player has no avatar, hives or creatures to search around.
    if (player < 0)
        return false;
    // Then a clear place near the avatar (sized as a fountain), near the player's hives, near its
    // working creatures; the avatar's own position is the last resort.
    const int32_t fountainTemplate = FindPrototypeIndex("GreenFountain");
    Spectre* spectre = GetPlayerSpectre(player);
    if (spectre && SpawnNearPoint(id, fountainTemplate, player, spectre->GetPosition(), 20.0f, 500.0f, 10))
        return true;
    // Spawning adds to the player's list: the anchors are taken first.
    std::vector<GameThing*> anchors;
    // The first pass gathers hives and the second creatures, so a working creature is tried only
    // when no hive had room. Without a game server both passes are dropped and the avatar's
    // position is next.
    for (const bool creatures : {false, true})
    {
        anchors.clear();
        if (!HasGameServer())
            break;
        for (auto it = GetPlayerObjectsBegin(player); it != GetPlayerObjectsEnd(player); ++it)
        {
            GameThing* thing = *it;
            if (!thing)
                continue;
            const bool anchor = creatures ? thing->IsKind(ThingKind::Creature) && thing->IsKind(ThingKind::VObject) &&
                                                static_cast<const VObject*>(thing)->CanWork()
                                          : thing->IsKind(ThingKind::Hive);
            if (anchor)
                anchors.push_back(thing);
        }
        for (GameThing* anchor : anchors)
            if (SpawnNearPoint(id, fountainTemplate, player, anchor->GetPosition(),
                                      anchor->GetCollisionRadius(), 500.0f, 20))
                return true;
    }
    if (!spectre)
        return false;
    // Made without asking IsPlacementClear, so a place is found even where nothing around the
    // avatar was clear.
    GameThing* place = CreateObject(player, String("SpawnPoint"), spectre->GetPosition(), 1);
    if (!place)
        return false;
    id = place->GetId();
    return true;
}
