// What both servers answer from a player record the same way, whichever record type they keep: its
// avatar and hive, the walk through its objects and its anima. A null record gives the empty answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "server/GServer.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace recordquery
{
template <typename Record>
Spectre* Avatar(World* world, const Record* record)
{
    if (!record || record->spectreId == 0 || !world)
        return nullptr;
    GameThing* thing = world->FindThing(static_cast<int32_t>(record->spectreId));
    return thing && thing->IsKind(ThingKind::Spectre) ? static_cast<Spectre*>(thing) : nullptr;
}

template <typename Record>
GameThing* Hive(World* world, const Record* record)
{
    if (!record || record->hiveId == 0 || !world)
        return nullptr;
    return world->FindThing(static_cast<int32_t>(record->hiveId));
}

// The object after (or before) the one with the id, wrapping round; the first (or last) for id 0 or
// an id the record does not hold.
template <typename Record>
GameThing* NextObject(Record* record, uint32_t id)
{
    if (!record || !record->active || record->objects.empty())
        return nullptr;
    auto& objects = record->objects;
    auto it = std::find_if(objects.begin(), objects.end(),
                           [id](const GameThing* t) { return static_cast<uint32_t>(t->GetId()) == id; });
    if (id == 0 || it == objects.end())
        return objects.front();
    ++it;
    return it == objects.end() ? objects.front() : *it;
}

template <typename Record>
GameThing* PreviousObject(Record* record, uint32_t id)
{
    if (!record || !record->active || record->objects.empty())
        return nullptr;
    auto& objects = record->objects;
    auto it = std::find_if(objects.begin(), objects.end(),
                           [id](const GameThing* t) { return static_cast<uint32_t>(t->GetId()) == id; });
    if (id == 0 || it == objects.end() || it == objects.begin())
        return objects.back();
    return *std::prev(it);
}

// The three amounts into the outputs given.
inline void CopyAmounts(const std::array<float, 3>& amounts, float* a, float* b, float* c)
{
    if (a)
        *a = amounts[0];
    if (b)
        *b = amounts[1];
    if (c)
        *c = amounts[2];
}
}  // namespace recordquery
