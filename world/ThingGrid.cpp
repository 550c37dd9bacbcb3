/*
 * Sorts thing ids into map cells and walks the nine cells around a point. A cell holds the index
 * of its first node in a shared pool and nodes chain by index, so growth of the pool breaks no
 * link. FirstInNeighbourhood starts a walk, Next follows a chain, and Settle finds the next cell
 * that has one. Clear and Rebuild empty the pool, so an iterator must not be used across them.
 */
#include "world/ThingGrid.h"

#include <cmath>

#include "world/GameThing.h"
#include "world/ThingTable.h"

namespace
{
constexpr int kNeighbourhoodSize = 9;
constexpr int kOffsets[kNeighbourhoodSize][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                 {1, 1}, {0, 1},   {-1, 1}, {-1, 0}};
}  // namespace

bool ThingGridIterator::Next(const ThingGrid& grid)
{
    if (mNode < 0)
        return false;
    mNode = grid.GetNextNode(mNode);
    if (mNode < 0 && !mbSingleCell)
    {
        // This cell's chain is finished; without the step, Settle would find the same cell again.
        ++mOffset;
        grid.Settle(*this);
    }
    return mNode >= 0;
}

int32_t ThingGridIterator::GetId(const ThingGrid& grid) const
{
    return grid.GetNodeId(mNode);
}

ThingGrid::ThingGrid()
{
    Clear();
}

int ThingGrid::CellIndex(float coordinate)
{
    // Floor, not truncation, keeps negative coordinates out of cell 0: -1 gives cell -1, and 2500
    // / 1024 = 2.44 gives cell 2.
    const float cell = std::floor(coordinate / kCellSize);
    // Far outside the map (or not a number): a cell no walk reaches.
    if (!(cell > -1000.0f && cell < 1000.0f))
        return -1000;
    return static_cast<int>(cell);
}

void ThingGrid::SetQuadrantsPerSide(int quadrants)
{
    mQuadrantsPerSide = quadrants < 0 ? 0 : (quadrants > kSide ? kSide : quadrants);
}

void ThingGrid::Add(int x, int y, int32_t id)
{
    if (x < 0 || x >= kSide || y < 0 || y >= kSide)
        return;
    int32_t& head = mCells[x * kSide + y];
    // The new node takes the old head as its next, so the id added last is walked first.
    mNodes.push_back(Node{head, id});
    head = static_cast<int32_t>(mNodes.size() - 1);
}

int32_t ThingGrid::Cell(int x, int y) const
{
    // Add accepts all 64 cells a side, but those beyond the map's quadrants read as empty here.
    if (x < 0 || y < 0 || x >= mQuadrantsPerSide || y >= mQuadrantsPerSide)
        return -1;
    return mCells[x * kSide + y];
}

void ThingGrid::Clear()
{
    for (int32_t& cell : mCells)
        cell = -1;
    mNodes.clear();
}

void ThingGrid::Rebuild(const ThingTable& table)
{
    Clear();
    for (const GameThing* thing : table)
        Add(CellIndex(thing->s.mPosition.x), CellIndex(thing->s.mPosition.y), thing->s.mId);
}

void ThingGrid::FirstInNeighbourhood(int x, int y, ThingGridIterator& iterator) const
{
    iterator.mOffset = 0;
    // A cell two or more beyond the edge has no neighbour inside the map either.
    auto clampCell = [](int cell)
    { return static_cast<int16_t>(cell < -2 ? -2 : (cell > kSide + 1 ? kSide + 1 : cell)); };
    // Clamping also makes the cell fit an int16: 5000 becomes 65, whose neighbours 64 to 66 all
    // lie outside the grid.
    iterator.mCellX = clampCell(x);
    iterator.mCellY = clampCell(y);
    iterator.mbSingleCell = 0;
    iterator.mNode = -1;
    Settle(iterator);
}

void ThingGrid::Settle(ThingGridIterator& iterator) const
{
    iterator.mNode = -1;
    for (; iterator.mOffset < kNeighbourhoodSize; ++iterator.mOffset)
    {
        const int x = iterator.mCellX + kOffsets[iterator.mOffset][0];
        const int y = iterator.mCellY + kOffsets[iterator.mOffset][1];
        const int32_t head = Cell(x, y);
        if (head >= 0)
        {
            iterator.mNode = head;
            return;
        }
    }
}
