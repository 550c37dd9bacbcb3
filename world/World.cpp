/*
 * Keeps the things of a world and owns them and the templates they are cloned from. A spawn clones
 * a template, gives it an id and enters it in the table, the grid and the lists for its kinds.
 * Removal has two stages: a thing is first marked and queued, then the next update says farewell,
 * unlinks and deletes it. Lists and table share the same pointers, so a thing must leave them all
 * before it is freed.
 */
#include "world/World.h"

#include <algorithm>
#include <climits>
#include <ostream>
#include <vector>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "world/ClassFactory.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/ServerLink.h"
#include "world/Spectre.h"
#include "world/WorldContext.h"

// Takes out the first match only and returns at once, so the iterator is not used after the
// removal.
bool RemoveFromThingList(ThingList& list, const GameThing* thing)
{
    ThingList::Iterator it(list);
    for (; it.Value(); it.Next())
    {
        if (*it.Value() == thing)
        {
            list.Remove(it);
            return true;
        }
    }
    return false;
}

// A server's world comes first, so on a machine that hosts, callers work on the deciding copy.
World* CurrentWorld()
{
    if (World* world = GetServerWorld())
        return world;
    return TheWorldContext().mWorld;
}

World::World() : mCollision(std::make_unique<CollisionDetector>(this, 65536.0f)) {}

World::~World()
{
    // Goes first, so DeleteAllThings finds no detector and skips rebuilding it.
    mCollision.reset();
    DeleteAllThings();
    mFountains.RemoveAll();
    mThingGrid.Clear();
    mDrawables.RemoveAll();
    mThingTable.Clear();
    mActors.RemoveAll();
    mCreatures.RemoveAll();
    mContactThings.RemoveAll();
    mCollidables.RemoveAll();
    mRemovalQueue.RemoveAll();
}

// The thing needs its final id and position before this call, since the grid files it by both.
// Which lists it joins is settled here, from its kinds and collision flags at this moment.
void World::AddThing(GameThing* thing)
{
    if (!thing)
        return;
    mThingTable.Insert(thing);
    mThingGrid.Add(ThingGrid::CellIndex(thing->s.mPosition.x), ThingGrid::CellIndex(thing->s.mPosition.y),
                   thing->s.mId);
    if (thing->IsKind(ThingKind::VObject))
        mDrawables.AddHead(thing);
    if (thing->IsKind(ThingKind::Fountain))
        mFountains.AddHead(thing);
    if (thing->IsKind(ThingKind::Creature))
        mCreatures.AddHead(thing);
    if (thing->IsKind(ThingKind::Actor))
        mActors.AddHead(thing);
    // A Spectre is drawn and found like other things but stays out of both collision lists.
    const bool avatar = thing->IsKind(ThingKind::Spectre);
    if (thing->IsCollidable() && !avatar)
        mCollidables.AddHead(thing);
    if ((thing->s.mCollisionType & CollisionType::ActiveCollider) && !avatar)
        mContactThings.AddHead(thing);
}

void World::RemoveThing(GameThing* thing)
{
    // The active flag doubles as the mark for being queued. Without this test a second call would
    // queue the thing twice, and it would be deleted twice.
    if (!thing || !thing->s.mbActive)
        return;
    thing->s.mbActive = 0;
    mRemovalQueue.AddTail(thing);
}

void World::Update(float seconds)
{
    // Removals come before the rebuild, so a fresh grid holds no deleted things.
    DeleteRemovedThings(true);
    mGridTimer += seconds;
    // The grid stores ids, and unlinking a thing does not clear its cell. Between rebuilds an id
    // may therefore belong to a thing that is gone.
    if (mGridTimer > kGridRebuildSeconds)
    {
        mThingGrid.Rebuild(mThingTable);
        mGridTimer = 0.0f;
    }
}

void World::DeleteRemovedThings(bool sendRemoved)
{
    // A thing's farewell may queue others; they go in the same pass.
    while (GameThing** head = mRemovalQueue.GetHead())
    {
        GameThing* thing = *head;
        // Taken off the queue before its message goes out, so whatever the handler queues cannot
        // disturb this entry. The thing is still in the table and lists while it handles the
        // message.
        mRemovalQueue.RemoveHead();
        if (sendRemoved)
            thing->HandleMessage(ThingMsgRemoved, nullptr, 0);
        UnlinkThing(thing);
        delete thing;
    }
}

void World::UnlinkThing(GameThing* thing)
{
    if (!thing)
        return;
    mThingTable.Remove(thing);
    RemoveFromLists(thing);
    // The deciding machine tells the joining ones (message 22, kind 0: removed).
    const int32_t id = thing->GetId();
    // Ids below 1 come from local spawns, which the other machines do not know by that id, so no
    // message is sent for them.
    if (id >= 1 && GetActivePlayerCount() > 0 && IsServer() && IsNetworkGame())
    {
        auto* message = new Buffer(6);
        message->WriteU8(22);
        message->Write(4, &id);
        message->WriteU8(0);
        BroadcastBuffer(message);
    }
}

// The kind tests mirror those in AddThing and save a search where the thing cannot be. The two
// collision lists are always searched, so a thing whose collision flags changed since it was added
// still leaves them.
void World::RemoveFromLists(GameThing* thing)
{
    if (thing->IsKind(ThingKind::VObject))
        RemoveFromThingList(mDrawables, thing);
    if (thing->IsKind(ThingKind::Fountain))
        RemoveFromThingList(mFountains, thing);
    if (thing->IsKind(ThingKind::Creature))
        RemoveFromThingList(mCreatures, thing);
    if (thing->IsKind(ThingKind::Actor))
        RemoveFromThingList(mActors, thing);
    RemoveFromThingList(mCollidables, thing);
    RemoveFromThingList(mContactThings, thing);
}

// Deletes templates and things alike, without farewell messages and without telling other
// machines.
void World::DeleteAllThings()
{
    // Every index lets go of the things before the first of them goes, so that nothing that runs meanwhile
    // or later (a destructor, a query, a server still playing in this world) meets a freed one.
    std::vector<GameThing*> doomed;
    doomed.reserve(static_cast<size_t>(mThingTable.GetCount() + mTemplates.GetCount()));
    for (ThingList::Iterator it(mTemplates); it.Value(); it.Next())
        doomed.push_back(*it.Value());
    for (GameThing* thing : mThingTable)
        doomed.push_back(thing);
    mTemplates.RemoveAll();
    mThingTable.Clear();
    mDrawables.RemoveAll();
    mFountains.RemoveAll();
    mCreatures.RemoveAll();
    mActors.RemoveAll();
    mCollidables.RemoveAll();
    mContactThings.RemoveAll();
    // Queued things are still in the table until they are unlinked, so they are already among the
    // doomed and clearing the queue loses none.
    mRemovalQueue.RemoveAll();
    mThingGrid.Clear();
    // Built again from the empty table: the bands hold nothing.
    if (mCollision)
        mCollision->Rebuild();
    WorldContext& game = TheWorldContext();
    if (game.mSpectre &&
        std::find(doomed.begin(), doomed.end(), static_cast<GameThing*>(game.mSpectre)) != doomed.end())
        game.mSpectre = nullptr;
    ForgetWorldThings(this);
    for (GameThing* thing : doomed)
        delete thing;
}

void World::ResetCounterFromIds()
{
    // By magnitude: a negative id that a file gave a thing is one a local spawn would take again.
    int32_t largest = 0;
    for (const GameThing* thing : mThingTable)
    {
        const int32_t id = thing->s.mId;
        // The lowest integer has no positive counterpart, so it is treated as the largest one
        // instead of being negated.
        const int32_t magnitude = id >= 0 ? id : (id == INT32_MIN ? INT32_MAX : -id);
        largest = std::max(largest, magnitude);
    }
    // Ids 5, -12 and 3 make the next number 13; an empty table gives 1. At the maximum it stays
    // there rather than overflow.
    mWorldCounter = largest == INT32_MAX ? INT32_MAX : largest + 1;
}

void World::BroadcastMessage(uint32_t id, void* payload, intptr_t extra)
{
    const ThingTable::ListNode* node = mThingTable.First();
    while (node != mThingTable.Sentinel())
    {
        GameThing* thing = node->mThing;
        // The step is taken before the handler runs, so the walk does not need this thing's node
        // afterwards.
        node = node->mNext;
        // The next thing's first lines and the node after it are on their way while this one is handled.
        if (const GameThing* next = node->mThing)
            for (int line = 0; line < 4; ++line)
                __builtin_prefetch(reinterpret_cast<const char*>(next) + 64 * line);
        __builtin_prefetch(node->mNext);
        thing->HandleMessage(id, payload, extra);
    }
}

// The new thing gets a negative id, which marks it as local to this machine.
GameThing* World::Spawn(const GameThing* prototype, const Vector3& position)
{
    return SpawnWithId(prototype, position, false);
}

// The new thing gets a positive id, the kind whose removal is announced to the other machines.
GameThing* World::SpawnShared(const GameThing* prototype, const Vector3& position)
{
    return SpawnWithId(prototype, position, true);
}

GameThing* World::SpawnWithId(const GameThing* prototype, const Vector3& position, bool shared)
{
    if (!prototype)
        return nullptr;
    GameThing* thing = prototype->Clone();
    if (!thing)
        return nullptr;
    thing->SetPlayerId(0);
    thing->SetPosition(position);
    // Both sorts of spawn use one counter, so their magnitudes do not clash: at 7 a shared thing
    // gets 7 or a local one -7, and the next number is 8.
    int32_t id = shared ? mWorldCounter : -mWorldCounter;
    if (mWorldCounter < INT32_MAX)
        ++mWorldCounter;
    // The id must be set before AddThing, which files the thing under it. The spawned message
    // follows only after that, so its handler can already find the thing in the world.
    thing->HandleMessage(ThingMsgSetId, &id, 0);
    AddThing(thing);
    thing->HandleMessage(ThingMsgSpawned, nullptr, 0);
    return thing;
}

// Walks the list from its head, so the cost grows with the index. An index below zero or past the
// end gives null.
GameThing* World::GetPrototype(int32_t index) const
{
    if (index < 0)
        return nullptr;
    ThingList::Iterator it(mTemplates);
    for (int32_t i = 0; it.Value(); it.Next(), ++i)
    {
        if (i == index)
            return *it.Value();
    }
    return nullptr;
}

GameThing* World::FindPrototype(const char* name) const
{
    for (ThingList::Iterator it(mTemplates); it.Value(); it.Next())
    {
        // A null name is compared as an empty one.
        if (NamesEqualIgnoringCase((*it.Value())->mName.CStr(), name ? name : ""))
            return *it.Value();
    }
    return nullptr;
}

// Counts in the same order as GetPrototype, so the result can be passed there as long as the list
// of templates stays unchanged; -1 means not found.
int32_t World::FindPrototypeIndex(const char* name) const
{
    const String wanted(name);
    ThingList::Iterator it(mTemplates);
    for (int32_t i = 0; it.Value(); it.Next(), ++i)
    {
        if ((*it.Value())->mName == wanted)
            return i;
    }
    return -1;
}

bool World::IsTemplateEnabled(int32_t index) const
{
    const GameThing* prototype = GetPrototype(index);
    return prototype && prototype->s.mbPreload;
}

void World::DumpThings()
{
    Debugger& log = TheDebugger();
    for (GameThing* thing : mThingTable)
    {
        LogLine("");
        LogLine("********** Object : ", thing->mName, "  *************");
        thing->HandleMessage(ThingMsgDump, &log, 0);
        // Flushed after each thing, so the entries already dumped do not wait for the rest.
        log.Flush();
    }
    LogLine("");
    LogLine("");
}

void World::SetWorldSide(float side)
{
    mWorldSide = side;
    // The grid holds at most kSide quadrants a side; a side past it (or not a number) asks for none or all.
    const float quadrants = side / ThingGrid::kCellSize;
    // The test is written as "not above zero" so that a side that is not a number also ends at 0.
    // Only values within range reach the cast, which drops the fraction: a side of two and a half
    // cells gives 2 quadrants.
    mThingGrid.SetQuadrantsPerSide(!(quadrants > 0.0f) ? 0
                                   : quadrants >= ThingGrid::kSide ? ThingGrid::kSide
                                                                   : static_cast<int>(quadrants));
}
