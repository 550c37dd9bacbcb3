/*
 * Builds the fixed shape of a quadrant's quadtree once, in the constructor. Children are linked
 * first, then corners are handed down from the root through those links, and last the neighbours
 * are found from the corners, so the three steps cannot change places.
 */
#include "terrain/QuadtreeBlock.h"

#include <vector>

namespace
{
// Recurses until a node has no children, which happens at level 6, where size has come down from
// 64 to 1.
void SetCorners(QuadtreeNode& node, int x0, int y0, int size)
{
    const int x1 = x0 + size;
    const int y1 = y0 + size;
    const int corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k)
    {
        node.mCorners[k][0] = static_cast<uint8_t>(corners[k][0]);
        node.mCorners[k][1] = static_cast<uint8_t>(corners[k][1]);
    }
    if (!node.mChildren)
        return;
    const int half = size / 2;
    SetCorners(node.mChildren[0], x0, y0, half);
    SetCorners(node.mChildren[1], x0 + half, y0, half);
    SetCorners(node.mChildren[2], x0 + half, y0 + half, half);
    SetCorners(node.mChildren[3], x0, y0 + half, half);
}
}  // namespace

QuadtreeBlock::QuadtreeBlock()
{
    for (int level = 0; level < kLevels; ++level)
        mLevels[level] = &mNodes[kLevelStart[level]];
    for (int level = 0; level + 1 < kLevels; ++level)
    {
        const int count = 1 << (2 * level);
        // Level n holds 4^n nodes, and node i owns four in a row below: node 3 of level 2 gets
        // nodes 12 to 15 of level 3.
        for (int i = 0; i < count; ++i)
            mLevels[level][i].mChildren = &mLevels[level + 1][4 * i];
    }
    SetCorners(mNodes[0], 0, 0, 64);

    // Same-level neighbours inside the block, found through a grid of each level.
    std::vector<QuadtreeNode*> grid;
    for (int level = 0; level < kLevels; ++level)
    {
        const int side = 1 << level;
        const int size = 64 / side;
        grid.assign(static_cast<std::size_t>(side) * side, nullptr);
        for (int i = 0; i < side * side; ++i)
        {
            QuadtreeNode& node = mLevels[level][i];
            // Siblings are stored in corner order, not row order, so the slot comes from the low
            // corner: node 2 of level 1 starts at (32, 32) and goes to slot 3.
            grid[(node.mCorners[0][1] / size) * side + node.mCorners[0][0] / size] = &node;
        }
        static constexpr int kSteps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        for (int y = 0; y < side; ++y)
        {
            for (int x = 0; x < side; ++x)
            {
                QuadtreeNode* node = grid[y * side + x];
                for (int s = 0; s < 4; ++s)
                {
                    const int nx = x + kSteps[s][0];
                    const int ny = y + kSteps[s][1];
                    node->mNeighbours[s] =
                        (nx >= 0 && ny >= 0 && nx < side && ny < side) ? grid[ny * side + nx] : nullptr;
                }
            }
        }
    }
}
