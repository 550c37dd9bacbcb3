// The owner of every thing of one game: the scenario's templates, the live things by id and in a coarse
// grid, the kind lists other subsystems walk, the removal queue and the counter that gives locally
// spawned things their ids. Filled by the scenario reader and the saved-game reader.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/SinglyLinkedList.h"
#include "world/ThingGrid.h"
#include "world/ThingTable.h"

class Buffer;
class CollisionDetector;
class GameThing;
class Vector3;

using ThingList = SinglyLinkedList<GameThing*>;

class World
{
public:
    static constexpr float kGridRebuildSeconds = 3.0f;
    // The largest saved-game record.
    static constexpr int kSavedRecordBytes = 4096;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Puts a thing into play: id table, grid, and the kind lists its kind bits and collision type ask for.
    void AddThing(GameThing* thing);
    // Takes a live thing out of play: inactive now, deleted by the next Update. Nothing for null or
    // an inactive thing.
    void RemoveThing(GameThing* thing);
    // Per tick: deletes the removed things, rebuilds the grid when its time has come.
    void Update(float seconds);
    // Deletes every queued thing (message 137 first when `sendRemoved`), in queue order.
    void DeleteRemovedThings(bool sendRemoved);
    // Out of the table and the lists; the removal is announced to the joining machines when this
    // machine decides a network game with players and the id is 1 or more.
    void UnlinkThing(GameThing* thing);
    void RemoveFromLists(GameThing* thing);
    // Deletes every template and every live thing.
    void DeleteAllThings();
    // The counter becomes 1 + the largest id in play (counting from 0).
    void ResetCounterFromIds();
    // The message to every live thing, in list order.
    void BroadcastMessage(uint32_t id, void* payload, intptr_t extra);
    // A live copy of the template at the position, with the next local id; null when the copy fails.
    GameThing* Spawn(const GameThing* prototype, const Vector3& position);
    // A copy made by the deciding server: as Spawn, but with the next shared id (1 and above), the
    // id every machine and saved games know it by.
    GameThing* SpawnShared(const GameThing* prototype, const Vector3& position);

    // The template at that position of the list; null outside it.
    GameThing* GetPrototype(int32_t index) const;
    // The first template with that name, case ignored; null when none.
    GameThing* FindPrototype(const char* name) const;
    // The position of the first template with exactly that name; -1 when none.
    int32_t FindPrototypeIndex(const char* name) const;
    int32_t GetPrototypeCount() const { return mTemplates.GetCount(); }
    // The template exists and its state marks it as one the player may build (what the build menus show).
    bool IsTemplateEnabled(int32_t index) const;

    // The broad phase of collisions (world/CollisionDetector.h), made with the world.
    CollisionDetector* GetCollisionDetector() const { return mCollision.get(); }
    // Placement and picking (world/WorldPlacement.cpp).
    // Whether the template may stand at the point: dry ground, walkable by the second obstacle set with
    // its blocking radius, and no active collidable scenery overlapping.
    bool IsPlacementClear(int32_t templateIndex, const Vector3& point);
    // A point of finite coordinates whose x and y lie on the map (GetWorldSide).
    bool IsOnMap(const Vector3& point) const;
    // Up to `tries` random places around the centre (distance minRadius .. minRadius + extraRadius);
    // the first clear one gets a new "SpawnPoint" of the player.
    bool SpawnNearPoint(int32_t& id, int32_t templateIndex, int32_t player, const Vector3& centre, float minRadius,
                        float extraRadius, int32_t tries);
    // The visible collidable thing nearest the origin that the ray hits, unless ground hides it.
    GameThing* PickThing(const Vector3& origin, const Vector3& direction, const GameThing* exclude);
    // Keeps the thing as the best hit when the ray hits it ahead of the origin and nearer than the best.
    void TestRayHit(GameThing* thing, const Vector3& origin, const Vector3& direction, float& bestDistanceSquared,
                    GameThing*& best);
    // The first collidable thing along the segment (beams): its id and the hit point; 0 when none or when
    // ground lies before it (then the ground point).
    int32_t TraceSegment(const Vector3& start, const Vector3& direction, int32_t shooterId, Vector3& hit,
                         float length);
    // World queries (world/WorldQueries.cpp).
    // The nearest fountain strictly within the radius that is not sunk and has a free collector slot.
    class Fountain* FindNearestFountain(const Vector3& point, float radius) const;
    // The player's first "ObserverPoint": its position and view heading.
    bool FindObserverPoint(int32_t player, Vector3& position, float& heading) const;
    // A free "SpawnPoint" of the player (of anybody for a negative player; else a neutral one next);
    // else a new one at a clear place near its avatar, its hives or its working creatures, else at
    // its avatar.
    bool PlaceAtSpawnPoint(int32_t& id, int32_t player);
    // A hash of every live thing's id, kind bits and network state, in list order.
    uint64_t StateDigest() const;

    // Every live thing's dump to the log (console command).
    void DumpThings();

    // Drawing the things around the viewer (the 3 x 3 grid cells around it), from the frame's 3D pass.
    // Both passes and the overlays, with the render states of an opaque and a late pass.
    void DrawNearbyThings();
    // Sets the walk's start around the viewer and draws the ground overlays (with ModelShadowsOn).
    void DrawThingOverlays(ThingGridIterator& iterator);
    // The opaque pass over a copy of the iterator: visible drawable things not marked for the late pass.
    void DrawCellThings(const ThingGridIterator& iterator);
    // The late pass, walking the iterator itself: things with view bit 0x20 or a late kind.
    void DrawCellThingsLate(ThingGridIterator& iterator);
    // Whether the local player sees the thing: its own and allied things (avatars only in a network
    // game), others' unless hidden, and then only where the terrain's view reaches.
    bool IsThingVisible(const GameThing* thing) const;

    // Scenario file: the template list and one layer of instances (the rest of the reader is
    // LoadKstFile, world/ScenarioReader.h). ReadTemplates gives the templates message 130 once all are
    // read; ReadTemplateList only reads them (a scenario read aside from the game).
    bool ReadTemplates(std::istream& file);
    bool ReadTemplateList(std::istream& file);
    bool ReadTemplate(std::istream& file);
    // The message to every template, in list order.
    void SendAfterLoad(uint32_t id, void* payload, intptr_t extra);
    bool ReadInstances(std::istream& file, float progressBase, float progressSpan);
    // One instance record: a new thing, not yet in play; null when it cannot be read.
    GameThing* ReadInstance(std::istream& file);

    // Saved games: the things with ids of 0 or more.
    bool SaveThings(std::ostream& file);
    bool SaveThing(GameThing* thing, std::ostream& file);
    bool LoadThings(std::istream& file);
    void LoadThing(Buffer& record);
    // The section walked as LoadThings walks it, with no world to take the things: false where
    // LoadThings would be.
    static bool ReadThingsAside(std::istream& file);

    // The side of the map in world units (quadrants per side x 1024): instances' y is stored flipped
    // against it. The scenario reader sets it from the terrain.
    void SetWorldSide(float side);
    float GetWorldSide() const { return mWorldSide; }

    int32_t GetWorldCounter() const { return mWorldCounter; }
    const ThingTable& GetThingTable() const { return mThingTable; }
    const ThingGrid& GetThingGrid() const { return mThingGrid; }
    // At once, for a thing that jumped far (the timed rebuild catches up with walkers).
    void RebuildThingGrid() { mThingGrid.Rebuild(mThingTable); }
    GameThing* FindThing(int32_t id) const { return mThingTable.Find(id); }

    ThingList mActors;
    ThingList mCreatures;
    ThingList mContactThings;
    ThingList mCollidables;
    ThingList mRemovalQueue;
    ThingList mTemplates;
    int32_t mWorldCounter = 1;
    ThingTable mThingTable;
    float mGridTimer = 1.0e7f;
    uint32_t mLoadFlags = 0;  // bit 0 while templates are read
    ThingList mDrawables;
    ThingGrid mThingGrid;
    ThingList mFountains;
    // The scenario's sixteen ambient sound settings, kept whole (the sound manager gets a copy).
    std::array<uint8_t, 64> mAmbientSound{};

private:
    GameThing* SpawnWithId(const GameThing* prototype, const Vector3& position, bool shared);

    float mWorldSide = 0.0f;
    std::unique_ptr<CollisionDetector> mCollision;
};

// Takes the first node holding the thing out of the list; false when none holds it.
bool RemoveFromThingList(ThingList& list, const GameThing* thing);

// The world the game is decided in: the server's while it has one, else the game's own (null between games).
World* CurrentWorld();
