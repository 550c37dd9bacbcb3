/*
 * Keeps what the player knows of the map: a square grid of explored cells, lasting records of
 * things found (mKnown) and the creatures in view at the moment (mSeen). Tick drives it, marking
 * the avatar's cell between refreshes and running Refresh once a period. Refresh drops stale
 * records, turns the sight of the player and allies into circles, asks the collision detector what
 * lies in them and files the answer. Both maps learn of changes through their own redraw flags.
 * Save and Load carry the cells and the known ids, but not mSeen, which the next refresh rebuilds.
 */
#include "interface/MapGrid.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "interface/InterfaceContext.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "world/Actor.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/Fountain.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// More known things than any map holds; a count above it is a damaged file.
constexpr uint32_t kMaxStoredIds = 1u << 20;

// Truncates a world coordinate; values beyond any map (and NaN) are held in range first.
int32_t TruncateCoordinate(float value)
{
    // NaN has to be caught before the clamp, which would let it through, and converting it to an
    // integer is undefined. The limit of 1.0e9 fits an int32_t.
    if (std::isnan(value))
        return 0;
    constexpr float kLimit = 1.0e9f;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}
}  // namespace

// The grid leaves out a border one cell wide on each side, so a terrain 10 cells across gets 8
// columns and 8 rows.
MapGrid::MapGrid(int terrainSize) : mTerrainSize(std::min(terrainSize, kMaxTerrainSize))
{
    // Maps below three quadrants a side would have no cells; keep one so every lookup has a cell.
    mWidth = std::max(1, (mTerrainSize - 2 * kCellSize) / kCellSize);
    mHeight = mWidth;
    mCells.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), 0);
}

int MapGrid::ColumnOf(float x) const
{
    // The border cell comes off first: an x of 2.5 cells gives 1.5, so column 1, whose centre
    // JumpToMapPoint puts back at 2.5 cells. Points in the border or off the map clamp to the
    // nearest edge column.
    const int64_t column = (static_cast<int64_t>(TruncateCoordinate(x)) - kCellSize) / kCellSize;
    return static_cast<int>(std::clamp<int64_t>(column, 0, mWidth - 1));
}

int MapGrid::RowOf(float y) const
{
    // Rows run against y, so row 0 lies at the high y edge. The 64-bit sum keeps a far negative y
    // from overflowing before the clamp.
    const int64_t row = (static_cast<int64_t>(mTerrainSize) - TruncateCoordinate(y) - kCellSize) / kCellSize;
    return static_cast<int>(std::clamp<int64_t>(row, 0, mHeight - 1));
}

uint8_t MapGrid::GetCell(int column, int row) const
{
    if (column < 0 || column >= mWidth || row < 0 || row >= mHeight)
        return 0;
    return mCells[static_cast<size_t>(row) * mWidth + column];
}

bool MapGrid::IsExplored(float x, float y) const
{
    return GetCell(ColumnOf(x), RowOf(y)) != 0;
}

void MapGrid::JumpToMapPoint(float x, float y, float height)
{
    Spectre* spectre = TheInterfaceContext().mSpectre;
    if (!spectre)
        return;
    // With the fog off, or over an explored cell, the jump goes to the exact point asked for.
    if ((TheInterfaceContext().mFlags & kFlagMapViews) || IsExplored(x, y))
    {
        spectre->JumpToPosition(Vector3(x, y, height));
        return;
    }
    bool found = false;
    float bestDistance = 0.0f, bestX = 0.0f, bestY = 0.0f;
    for (int row = 0; row < mHeight; ++row)
    {
        for (int column = 0; column < mWidth; ++column)
        {
            if (!GetCell(column, row))
                continue;
            const float cx = kCellSize * (column + 0.5f) + kCellSize;
            const float cy = static_cast<float>(mTerrainSize) - (kCellSize * (row + 0.5f) + kCellSize);
            // Squared distances rank the same as real ones, so no root is needed. On a tie the
            // first cell met stays.
            const float distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
            if (!found || distance < bestDistance)
            {
                found = true;
                bestDistance = distance;
                bestX = cx;
                bestY = cy;
            }
        }
    }
    if (!found)
        return;
    // The view is placed over the nearest explored cell, and the heading is the angle from there
    // to the wanted point: a point straight along +y gives a quarter turn.
    const float heading = std::atan2(y - bestY, x - bestX);
    spectre->SetView(Vector3(bestX, bestY, height), Quat(Vector3(0.0f, 0.0f, 1.0f), heading));
}

void MapGrid::MarkExplored(float x, float y)
{
    // ColumnOf and RowOf clamp, so the index is valid for whatever position comes in. This runs on
    // nearly every tick, so the maps are flagged for redraw just when a cell changes.
    uint8_t& cell = mCells[static_cast<size_t>(RowOf(y)) * mWidth + ColumnOf(x)];
    if (cell == 0)
    {
        cell = 1;
        mbMiniMapRedraw = true;
        mbBigMapRedraw = true;
    }
}

// Load reads the same order back: count, ids, width, height, cells. Of a known thing only the id
// is stored, so a change here needs the same change there.
bool MapGrid::Save(std::ostream& file) const
{
    binio::WriteU32(file, static_cast<uint32_t>(mKnown.size()));
    for (const auto& entry : mKnown)
        binio::WriteI32(file, entry.first);
    binio::WriteU32(file, static_cast<uint32_t>(mWidth));
    binio::WriteU32(file, static_cast<uint32_t>(mHeight));
    file.write(reinterpret_cast<const char*>(mCells.data()), static_cast<std::streamsize>(mCells.size()));
    if (!file)
    {
        LogLine("MapGrid: could not write the grid");
        return false;
    }
    return true;
}

void MapGrid::Tick(float seconds)
{
    InterfaceContext& game = TheInterfaceContext();
    mTimer += seconds;
    if (mTimer < kRefreshSeconds)
    {
        MarkAvatarCell();
        return;
    }
    mTimer -= kRefreshSeconds;
    // The remainder carries over to keep the rhythm, but a backlog is dropped: a step of 2.5
    // periods from zero leaves 1.5, which becomes 0, so one refresh runs rather than a string of
    // them on the following ticks.
    if (mTimer >= kRefreshSeconds)
        mTimer = 0.0f;
    if (game.mWorld)
        Refresh(*game.mWorld);
}

void MapGrid::Refresh(World& world)
{
    PruneKnown(world);
    // One flipping bit is enough to tell fresh sightings from old ones, because PruneSeen leaves
    // no entry with the old value behind. If the stamp goes from 0 to 1, creatures collected now
    // get 1 and those still at 0 are erased. The flip must therefore come before collecting, and
    // the pruning after it.
    mStamp ^= 1;
    if (TheInterfaceContext().mFlags & kFlagMapViews)
    {
        // The fog of war is off: everything shows.
        Collect(Vector3(0.0f, 0.0f, 0.0f), 1000000.0f);
        mbMiniMapRedraw = true;
        mbBigMapRedraw = true;
    }
    else
    {
        GatherSight();
    }
    PruneSeen();
}

void MapGrid::PruneKnown(World& world)
{
    for (auto it = mKnown.begin(); it != mKnown.end();)
    {
        const GameThing* thing = world.FindThing(it->first);
        if (!thing)
        {
            it = mKnown.erase(it);
            continue;
        }
        const bool isFountain = thing->IsKind(ThingKind::Fountain);
        const auto* fountain = isFountain ? dynamic_cast<const Fountain*>(thing) : nullptr;
        if (fountain && fountain->mState == Fountain::Sunk)
        {
            // An emptied fountain has gone underground: it leaves the maps.
            it = mKnown.erase(it);
            continue;
        }
        // Ownership can change, so the colour follows the player each refresh. A fountain is left
        // out because its colour is that of its anima, set in MakeKnownRecord.
        if (!isFountain)
            it->second.mColourIndex = static_cast<uint32_t>(thing->GetPlayerId());
        ++it;
    }
}

void MapGrid::PruneSeen()
{
    for (auto it = mSeen.begin(); it != mSeen.end();)
    {
        if (it->second.mStamp != mStamp)
            it = mSeen.erase(it);
        else
            ++it;
    }
}

void MapGrid::MarkThingCell(const GameThing* thing)
{
    if (thing)
        MarkExplored(thing->GetPosition().x, thing->GetPosition().y);
}

void MapGrid::Alert(int32_t id)
{
    // A creature in view takes the alert first, and mKnown is searched only when it is not there.
    // An id in neither is ignored.
    if (auto seen = mSeen.find(id); seen != mSeen.end())
        seen->second.mBlinkMs = kBlinkMs;
    else if (auto known = mKnown.find(id); known != mKnown.end())
        known->second.mBlinkMs = kBlinkMs;
}

// The position is a copy taken now. NoteCollected never replaces an existing record, so a known
// thing stays on the map where it was when its record was made.
MapGrid::KnownThing MapGrid::MakeKnownRecord(const GameThing& thing)
{
    KnownThing record;
    record.mX = thing.GetPosition().x;
    record.mY = thing.GetPosition().y;
    record.mColourIndex = static_cast<uint32_t>(thing.GetPlayerId());
    // The map symbol is the record's kill kind; a fountain shows its anima's colour.
    if (const auto* visual = dynamic_cast<const VObject*>(&thing))
        record.mMarkerKind = static_cast<uint32_t>(visual->s.mKillKind);
    if (const auto* fountain = dynamic_cast<const Fountain*>(&thing))
        record.mColourIndex = static_cast<uint32_t>(fountain->mAnimaColour);
    return record;
}

bool MapGrid::Load(std::istream& file)
{
    mKnown.clear();
    mSeen.clear();
    uint32_t count = 0;
    if (!binio::ReadU32(file, count) || !binio::CountFits(file, count, 4, kMaxStoredIds))
    {
        LogLine("MapGrid: bad count of known things");
        return false;
    }
    // The records are rebuilt from live things, so the world must be filled before this runs;
    // without a world the ids are still read, to reach the grid behind them, but none is kept.
    const World* world = TheInterfaceContext().mWorld;
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t id = 0;
        if (!binio::ReadI32(file, id))
        {
            LogLine("MapGrid: known things cut short");
            return false;
        }
        // A thing that has gone since cannot give a record; it is forgotten.
        const GameThing* thing = world ? world->FindThing(id) : nullptr;
        if (thing)
            mKnown[id] = MakeKnownRecord(*thing);
    }
    uint32_t width = 0;
    uint32_t height = 0;
    if (!binio::ReadU32(file, width) || !binio::ReadU32(file, height))
    {
        LogLine("MapGrid: grid size cut short");
        return false;
    }
    // The cells are read straight into mCells, which the constructor sized for this map, so a grid
    // of another size cannot be taken.
    if (width != static_cast<uint32_t>(mWidth) || height != static_cast<uint32_t>(mHeight))
    {
        LogLine("MapGrid: saved grid is ", width, " x ", height, ", this map's is ", mWidth, " x ", mHeight);
        return false;
    }
    if (!binio::ReadBytes(file, mCells.data(), mCells.size()))
    {
        LogLine("MapGrid: cells cut short");
        return false;
    }
    mbMiniMapRedraw = true;
    mbBigMapRedraw = true;
    return true;
}

void MapGrid::MarkAvatarCell()
{
    MarkThingCell(TheInterfaceContext().mSpectre);
}

void MapGrid::Collect(const Vector3& centre, float radius)
{
    World* world = TheInterfaceContext().mWorld;
    CollisionDetector* collisions = world ? world->GetCollisionDetector() : nullptr;
    if (!collisions || radius <= 0.0f)
        return;
    mOthers.clear();
    mCreatures.clear();
    collisions->CollectVisibleThingsInRadius(mOthers, mCreatures, centre.x, centre.y, centre.z, radius);
    NoteCollected(*world);
}

void MapGrid::AddSight(const Vector3& centre, float radius)
{
    // A thing with no sight adds no circle, which lets CollectSight skip the query when the list
    // stays empty.
    if (!(radius <= 0.0f))
        mSightCircles.push_back({centre.x, centre.y, radius});
}

void MapGrid::CollectSight()
{
    World* world = TheInterfaceContext().mWorld;
    CollisionDetector* collisions = world ? world->GetCollisionDetector() : nullptr;
    if (!collisions || mSightCircles.empty())
        return;
    mOthers.clear();
    mCreatures.clear();
    collisions->CollectVisibleThingsInCircles(mOthers, mCreatures, mSightCircles);
    NoteCollected(*world);
}

void MapGrid::NoteCollected(const World& world)
{
    // Things other than creatures stay known after they leave sight, until PruneKnown drops them.
    for (int32_t id : mOthers)
        if (mKnown.find(id) == mKnown.end())
            if (const GameThing* thing = world.FindThing(id))
                mKnown.emplace(id, MakeKnownRecord(*thing));
    for (int32_t id : mCreatures)
    {
        // An existing entry is kept and just stamped again, so a blink started by Alert carries on
        // across refreshes.
        auto [entry, added] = mSeen.try_emplace(id);
        entry->second.mStamp = mStamp;
        if (added)
            entry->second.mBlinkMs = 0;
    }
}

void MapGrid::GatherSight()
{
    const int32_t local = GetLocalPlayerIndex();
    if (!gServer)
        return;
    // Every circle is asked about at once: in a crowd they overlap, and each thing is looked at once.
    mSightCircles.clear();
    for (int32_t player = 1; player <= 4; ++player)
    {
        if (player != local && !ArePlayersAllied(local, player, 4))
            continue;
        for (auto it = GetPlayerObjectsBegin(player); it != GetPlayerObjectsEnd(player); ++it)
        {
            const GameThing* thing = *it;
            // Sight range is scaled by its factor: a range of 10 at 0.5 gives a radius of 5.
            // Creatures and avatars also mark the cell they stand in as explored, while buildings
            // only add sight.
            if (const auto* creature = dynamic_cast<const Actor*>(thing);
                creature && thing->IsKind(ThingKind::Creature))
            {
                AddSight(thing->GetPosition(), creature->Actor::s.mTimeOfDayFactor * creature->Actor::s.mSightRange);
                MarkThingCell(thing);
            }
            else if (const auto* building = dynamic_cast<const Building*>(thing))
                AddSight(thing->GetPosition(), building->mNightFactor * building->mRange);
        }
        if (const Spectre* spectre = GetPlayerSpectre(player))
        {
            AddSight(spectre->GetPosition(), spectre->Actor::s.mTimeOfDayFactor * spectre->Actor::s.mSightRange);
            MarkThingCell(spectre);
        }
    }
    CollectSight();
}
