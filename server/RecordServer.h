// The part of a game server that keeps the eight player records and answers from them what both
// servers answer the same way, whichever record type they keep: the avatar, the walk through a
// player's objects, the name, anima, level and alliances. A player without a record gets the empty
// answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "server/GServer.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

// Keeps a fixed array of player records and answers the GServer queries from it. Lookups by player
// number go through GetRecord, except in IsPlayerConnected, so a bad number ends in null, 0 or an
// empty range instead of a bad index. The object lists feed the walk, the count and the level:
// ChangeOwner moves entries between them, and the stored level follows only when RecomputeLevel
// runs. Avatar and hive are kept as ids and looked up in the world on every call, so neither is
// found while there is no world.
template <typename Record>
class RecordServer : public GServer
{
public:
    using GServer::GServer;

    // The record of a player; null outside 0-7.
    Record* GetRecord(int32_t player)
    {
        // The check must come before the cast below: -1 turned into size_t would be a huge index.
        if (player < 0 || player >= kPlayerCount)
            return nullptr;
        return &mRecords[static_cast<size_t>(player)];
    }

    // Counts the records whose active flag is set; inUse, which GetPlayerName looks at, plays no
    // part.
    uint32_t GetActivePlayerCount() override
    {
        return static_cast<uint32_t>(
            std::count_if(mRecords.begin(), mRecords.end(), [](const Record& r) { return r.active != 0; }));
    }

    Spectre* GetLocalSpectre() override { return GetPlayerSpectre(GetLocalPlayerIndex()); }

    GameThing* GetPlayerHive(int32_t player) override { return HiveOf(player); }

    Spectre* GetPlayerSpectre(int32_t player) override
    {
        const Record* record = GetRecord(player);
        // Id 0 means that the player has no avatar, so the world is not asked for it.
        if (!record || record->spectreId == 0 || !mWorld)
            return nullptr;
        GameThing* thing = mWorld->FindThing(static_cast<int32_t>(record->spectreId));
        // The id alone does not prove the kind of the thing, so the kind is checked before the
        // downcast; a thing of another kind counts as no avatar.
        return thing && thing->IsKind(ThingKind::Spectre) ? static_cast<Spectre*>(thing) : nullptr;
    }

    PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player) override
    {
        Record* record = GetRecord(player);
        // Without a record, begin and end both come from mNoObjects, so a caller's loop sees an
        // empty range. The two methods must choose the same list, since iterators of different
        // lists cannot be compared.
        return record ? record->objects.begin() : mNoObjects.begin();
    }

    PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player) override
    {
        Record* record = GetRecord(player);
        return record ? record->objects.end() : mNoObjects.end();
    }

    // Steps forward through the list in its order and wraps at the end. With objects 4, 9 and 12,
    // id 4 gives 9, id 12 gives 4, and id 0 or an unknown 7 gives 4.
    GameThing* GetNextPlayerObject(int32_t player, uint32_t id) override
    {
        PlayerObjectList* objects = ActiveObjects(player);
        if (!objects)
            return nullptr;
        auto it = FindObject(*objects, id);
        // This test comes before the increment because the end iterator must not be advanced.
        if (id == 0 || it == objects->end())
            return objects->front();
        ++it;
        return it == objects->end() ? objects->front() : *it;
    }

    // The mirror of GetNextPlayerObject: with objects 4, 9 and 12, id 9 gives 4, while id 4, id 0
    // or an unknown id gives 12.
    GameThing* GetPreviousPlayerObject(int32_t player, uint32_t id) override
    {
        PlayerObjectList* objects = ActiveObjects(player);
        if (!objects)
            return nullptr;
        auto it = FindObject(*objects, id);
        // The begin case wraps to the back here, because std::prev must not be applied to the
        // first element.
        if (id == 0 || it == objects->end() || it == objects->begin())
            return objects->back();
        return *std::prev(it);
    }

    uint32_t GetPlayerObjectCount(int32_t player) override
    {
        Record* record = GetRecord(player);
        return record ? static_cast<uint32_t>(record->objects.size()) : 0;
    }

    // Empties the lists without deleting the things, which are held as plain pointers. Iterators
    // handed out earlier are invalid afterwards, and the stored levels stay as they were.
    void ForgetObjects() override
    {
        for (Record& record : mRecords)
            record.objects.clear();
    }

    // Player 1 always; players 2-4 while a machine has taken them; no other.
    bool IsPlayerConnected(int32_t player) override
    {
        if (player == 1)
            return true;
        if (player < 2 || player > 4)
            return false;
        return mRecords[static_cast<size_t>(player)].IsConnected();
    }

    const char* GetPlayerName(int32_t player) override
    {
        Record* record = GetRecord(player);
        return record && record->inUse ? record->name : nullptr;
    }

    // The answer has a direction: it reads what a holds about b, so swapping the players can
    // change it. The first must be active, while the second need only be in use.
    bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask) override
    {
        Record* first = GetRecord(a);
        Record* second = GetRecord(b);
        if (!first || !second || !first->active || !second->inUse)
            return false;
        // b has passed the range check in GetRecord by now, so it lies in 0-7. One bit shared with
        // the mask is enough.
        return (first->relation[static_cast<size_t>(b)] & mask) != 0;
    }

    // Without a record the outputs are left untouched, so a caller that needs a defined amount
    // sets it beforehand.
    void GetPlayerAnima(int32_t player, float* a, float* b, float* c) override
    {
        if (const Record* record = GetRecord(player))
            CopyAmounts(record->anima, a, b, c);
    }

    void GetPlayerAnimaCapacity(int32_t player, float* a, float* b, float* c) override
    {
        if (const Record* record = GetRecord(player))
            CopyAmounts(record->animaCapacity, a, b, c);
    }

    int32_t GetPlayerLevel(int32_t player) override
    {
        Record* record = GetRecord(player);
        return record ? record->level : 0;
    }

    // The player's level: the sum of its objects' levels.
    void RecomputeLevel(int32_t player)
    {
        Record* record = GetRecord(player);
        if (!record)
            return;
        // Summed from zero on each call, so repeated calls do not add up. Things that are not a
        // VObject have no level to read and are passed over.
        int32_t level = 0;
        for (const GameThing* thing : record->objects)
            if (thing->IsKind(ThingKind::VObject))
                level += static_cast<const VObject*>(thing)->GetLevel();
        record->level = level;
    }

    // Gives the thing to the player; one of the players' objects (`listed`) moves to the new owner's list.
    void ChangeOwner(GameThing& thing, int32_t player, bool listed)
    {
        // The old list is found through the thing's present player id, so the removal has to come
        // before SetPlayerId.
        if (listed)
            if (Record* old = GetRecord(thing.GetPlayerId()))
                old->objects.remove(&thing);
        thing.SetPlayerId(player);
        if (listed)
            if (Record* owner = GetRecord(player))
                owner->objects.push_back(&thing);
    }

protected:
    // Records 0-7, each knowing its index.
    static std::array<Record, kPlayerCount> NumberedRecords()
    {
        return NumberedRecords(std::make_index_sequence<kPlayerCount>());
    }

    // The hive of the player's record, or null.
    GameThing* HiveOf(int32_t player)
    {
        const Record* record = GetRecord(player);
        if (!record || record->hiveId == 0 || !mWorld)
            return nullptr;
        return mWorld->FindThing(static_cast<int32_t>(record->hiveId));
    }

    // The initialiser calls a static function, so it needs no other member to be ready.
    std::array<Record, kPlayerCount> mRecords = NumberedRecords();
    // Must stay empty: it stands in for the objects of a player without a record.
    PlayerObjectList mNoObjects;

private:
    template <size_t... Index>
    static std::array<Record, kPlayerCount> NumberedRecords(std::index_sequence<Index...>)
    {
        // The pack expands to Record(0), Record(1) and so on up to kPlayerCount - 1, so Record
        // needs a constructor from an index but no default one.
        return {Record(static_cast<uint32_t>(Index))...};
    }

    // The objects of an active player who owns any, or null.
    PlayerObjectList* ActiveObjects(int32_t player)
    {
        Record* record = GetRecord(player);
        // A non-null result is never an empty list, which is what lets both walks call front() and
        // back() without a check.
        return record && record->active && !record->objects.empty() ? &record->objects : nullptr;
    }

    static PlayerObjectList::iterator FindObject(PlayerObjectList& objects, uint32_t id)
    {
        return std::find_if(objects.begin(), objects.end(),
                            [id](const GameThing* t) { return static_cast<uint32_t>(t->GetId()) == id; });
    }

    static void CopyAmounts(const std::array<float, 3>& amounts, float* a, float* b, float* c)
    {
        if (a)
            *a = amounts[0];
        if (b)
            *b = amounts[1];
        if (c)
            *c = amounts[2];
    }
};
