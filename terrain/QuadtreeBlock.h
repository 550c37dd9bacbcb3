// One resident quadrant's level-of-detail quadtree: a complete tree of depth 6 over its 64 x 64 cells,
// allocated once, its nodes refilled from a quadrant record whenever the slot takes a new quadrant.
#pragma once

#include <cstdint>

// Corners are numbered 0 low-x low-y, 1 high-x low-y, 2 high-x high-y, 3 low-x high-y; sides 0 low y,
// 1 high x, 2 high y, 3 low x; child k is the quarter at corner k.
struct QuadtreeNode
{
    uint16_t mUpperNormal = 0;  // triangle (corner 0, corner 2, corner 3)
    uint16_t mLowerNormal = 0;  // triangle (corner 0, corner 1, corner 2)
    float mError = 0.0f;
    uint8_t mCorners[4][2] = {};  // cell coordinates 0..64 within the quadrant
    QuadtreeNode* mNeighbours[4] = {};
    QuadtreeNode* mChildren = nullptr;  // the first of four; null at level 6
    int16_t mStamp = 0;                 // the frame stamp when selected; negated when hidden behind the horizon
    uint8_t mDepth = 0;                 // the level down to which this node is drawn this frame
    uint8_t mUniform = 0;
    uint8_t mUnderWater = 0;
    uint8_t mTextureAxis = 0;
    uint32_t mTextureWord = 0;  // texture set per corner, corner 0 in the highest byte

    // Side length in cells.
    int Size() const { return mCorners[1][0] - mCorners[0][0]; }
};

struct QuadtreeBlock
{
    static constexpr int kLevels = 7;
    static constexpr int kNodeCount = 5461;
    static constexpr int kLevelStart[kLevels] = {0, 1, 5, 21, 85, 341, 1365};

    // Links children, the same-level neighbours inside the block and every node's corners.
    QuadtreeBlock();
    QuadtreeBlock(const QuadtreeBlock&) = delete;
    QuadtreeBlock& operator=(const QuadtreeBlock&) = delete;

    QuadtreeNode* Root() { return &mNodes[0]; }
    const QuadtreeNode* Root() const { return &mNodes[0]; }

    QuadtreeNode mNodes[kNodeCount];
    QuadtreeNode* mLevels[kLevels] = {};
};
