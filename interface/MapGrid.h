// What the local side has explored and seen: one byte per 1024 x 1024 cell of explored ground, the
// things other than creatures where they were first seen, and the creatures in view now. Refreshed
// every 1.5 seconds of game time from the sight of the local player's and its allies' things.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

#include "common/math/Vector3.h"
#include "world/CollisionDetector.h"

class GameThing;
class World;

class MapGrid
{
public:
    static constexpr float kRefreshSeconds = 1.5f;
    static constexpr int kCellSize = 1024;
    static constexpr int32_t kBlinkMs = 2000;
    // Sides beyond this (1024 quadrants) are held to it.
    static constexpr int kMaxTerrainSize = 1024 * 1024;

    struct KnownThing
    {
        float mX = 0.0f;
        float mY = 0.0f;
        uint32_t mMarkerKind = 0;
        uint32_t mColourIndex = 0;  // the owner, or a fountain's anima colour 0..2
        int32_t mBlinkMs = 0;
        uint8_t mSelected = 0;
    };

    struct SeenThing
    {
        int32_t mBlinkMs = 0;
        uint8_t mSelected = 0;
        uint8_t mStamp = 0;
    };

    // `terrainSize`: the side of the square map in world units.
    explicit MapGrid(int terrainSize);

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetTerrainSize() const { return mTerrainSize; }
    // The cell of a world point, clamped into the grid.
    int ColumnOf(float x) const;
    int RowOf(float y) const;
    uint8_t GetCell(int column, int row) const;
    bool IsExplored(float x, float y) const;

    // Moves the local avatar to a world point: there when the fog of war is off or its cell is explored,
    // else to the explored cell nearest to it at `height`, looking towards it; nothing when no cell is
    // explored.
    void JumpToMapPoint(float x, float y, float height);

    // Marks the cell of a world point explored.
    void MarkExplored(float x, float y);

    // Game time passed (seconds): the local avatar's cell is explored, and every 1.5 seconds what the
    // local side sees is gathered again.
    void Tick(float seconds);

    // The thing blinks on the maps for two seconds: its seen entry, else its known entry, else nothing.
    void Alert(int32_t id);

    // A known-thing record made from the thing as it is now.
    static KnownThing MakeKnownRecord(const GameThing& thing);

    // The grid's part of a saved game: the ids of the known things, the size and the cells.
    bool Save(std::ostream& file) const;
    // False on a short read or a grid of another size, keeping what was read.
    bool Load(std::istream& file);

    // The maps' redraw flags; each reader clears its own.
    bool mbMiniMapRedraw = true;
    bool mbBigMapRedraw = true;
    // The big map's visible rectangle in fractions of the map side (left, top, right, bottom).
    float mVisibleRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};

    const std::map<int32_t, KnownThing>& GetKnown() const { return mKnown; }
    const std::map<int32_t, SeenThing>& GetSeen() const { return mSeen; }
    // The maps lower blink times and drop seen things that are gone as they draw.
    std::map<int32_t, KnownThing>& GetKnown() { return mKnown; }
    std::map<int32_t, SeenThing>& GetSeen() { return mSeen; }
    uint8_t GetStamp() const { return mStamp; }
    float GetTimer() const { return mTimer; }

private:
    // The refresh: the known map pruned, the sightings gathered again, the seen map pruned.
    void Refresh(World& world);
    void PruneKnown(World& world);
    void PruneSeen();
    // The local avatar's cell explored.
    void MarkAvatarCell();
    // What the local side and its allies see, gathered again.
    void GatherSight();
    // Marks the cell under a thing of the local side.
    void MarkThingCell(const GameThing* thing);
    // What can be seen within the radius: things other than creatures become known, creatures seen now.
    void Collect(const Vector3& centre, float radius);
    // A sight circle for the next CollectSight; none for a radius of 0 or less.
    void AddSight(const Vector3& centre, float radius);
    // What can be seen within any of the circles added, as Collect for each.
    void CollectSight();
    // The things of the last query noted: known, or seen now.
    void NoteCollected(const World& world);

    float mTimer = kRefreshSeconds;
    std::map<int32_t, KnownThing> mKnown;
    std::map<int32_t, SeenThing> mSeen;
    uint8_t mStamp = 1;
    int32_t mTerrainSize = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<uint8_t> mCells;
    // The collision query's answers, and the sight circles asked about, kept between refreshes.
    std::vector<int32_t> mOthers;
    std::vector<int32_t> mCreatures;
    std::vector<CollisionDetector::Circle> mSightCircles;
};
