// A coarse 64 x 64 grid of thing ids, one cell per terrain quadrant (1024 world units), walked over the
// 3 x 3 cells around a point. It holds ids, not pointers: walkers look each id up in the ThingTable and
// skip the ones that are gone. Rebuilt from the live things at most every few seconds.
#pragma once

#include <cstdint>
#include <vector>

class ThingGrid;
class ThingTable;

class ThingGridIterator
{
public:
    // Moves to the next node of the walk; false (node -1) at its end.
    bool Next(const ThingGrid& grid);
    bool AtEnd() const { return mNode < 0; }
    // The id of the node the iterator stands on.
    int32_t GetId(const ThingGrid& grid) const;

    int8_t mOffset = 0;
    int16_t mCellX = 255;
    int16_t mCellY = 255;
    uint8_t mbSingleCell = 0;
    int32_t mNode = -1;  // node index into the grid, -1 for none
};

class ThingGrid
{
public:
    static constexpr int kSide = 64;
    static constexpr float kCellSize = 1024.0f;

    ThingGrid();

    // The cell of a world coordinate (x or y): one cell per quadrant.
    static int CellIndex(float coordinate);
    // Cells at and beyond this many per side are outside the map (the terrain's quadrants per side).
    void SetQuadrantsPerSide(int quadrants);
    int GetQuadrantsPerSide() const { return mQuadrantsPerSide; }

    // The id at the head of cell (x, y); nothing outside 0..63.
    void Add(int x, int y, int32_t id);
    // The first node of cell (x, y), -1 when empty or outside the map.
    int32_t Cell(int x, int y) const;
    // Empties every cell, then adds every live thing at the cell of its position.
    void Rebuild(const ThingTable& table);
    void Clear();
    // Starts a walk of the 3 x 3 cells around (x, y) at the first non-empty cell.
    void FirstInNeighbourhood(int x, int y, ThingGridIterator& iterator) const;

    int32_t GetNodeId(int32_t node) const { return mNodes[static_cast<std::size_t>(node)].mId; }
    int32_t GetNextNode(int32_t node) const { return mNodes[static_cast<std::size_t>(node)].mNext; }

private:
    friend class ThingGridIterator;
    struct Node
    {
        int32_t mNext;
        int32_t mId;
    };

    // Moves the iterator from its current offset to the first non-empty cell of the walk.
    void Settle(ThingGridIterator& iterator) const;

    int32_t mCells[kSide * kSide];
    // Nodes live in one pool that a rebuild empties without giving the memory back.
    std::vector<Node> mNodes;
    int mQuadrantsPerSide = kSide;
};
