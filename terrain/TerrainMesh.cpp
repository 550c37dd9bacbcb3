// The quadtree blocks: building them from the quadrant records, choosing each frame how deep to refine,
// and drawing the chosen nodes as quads or as fans that close the cracks beside deeper neighbours.
#include <algorithm>
#include <bit>
#include <cmath>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Random.h"
#include "platform/gfx/Device3D.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainGeometry.h"
#include "terrain/UnitNormalTable.h"

namespace gfx = platform::gfx;

namespace
{
// Node corners are whole cell numbers within a block, from 0 to 64; this turns them into world
// units.
constexpr float kCellSide = 16.0f;
// One texture covers 32 units, which is two cells.
constexpr float kTexturePerUnit = 1.0f / 32.0f;
// Halving the block's 64 cells six times leaves a node of one cell, which has no sample at its
// middle.
constexpr int kDeepestLevel = 6;
// The end points of each side: 0 low y, 1 high x, 2 high y, 3 low x.
constexpr int kSideCorners[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
// The neighbour's children along the side shared with a node's side s, in fan order.
constexpr int kEdgeChildren[4][2] = {{2, 3}, {3, 0}, {0, 1}, {1, 2}};

uint8_t TextureByte(int index)
{
    return static_cast<uint8_t>(index);
}

// How deep the neighbour is drawn along its side `side` (-1 when it is not drawn).
int SideDepth(const Terrain& terrain, const QuadtreeNode* node, int level, int side)
{
    if (!node || !terrain.IsNodeSelected(node))
        return -1;
    // A neighbour without children, or one whose selection goes no deeper than this level, is
    // drawn as a single piece here.
    if (!node->mChildren || node->mDepth <= level)
        return level;
    // Only the two children touching the shared side matter, as deeper nodes elsewhere in the
    // neighbour put no vertices on it.
    const int a = SideDepth(terrain, &node->mChildren[kSideCorners[side][0]], level + 1, side);
    const int b = SideDepth(terrain, &node->mChildren[kSideCorners[side][1]], level + 1, side);
    return std::max(a, b);
}

void DrawLitPrimitive(gfx::PrimitiveType type, const Direct3DLitVertex* vertices, int count)
{
    Renderer& renderer = TheRenderer();
    if (renderer.mDevice && count > 0)
        renderer.mDevice->DrawPrimitive(type, gfx::VertexType::LitVertex, vertices, count, 0);
}

void DrawLineStrip(const Direct3DLitVertex* vertices, int count, const uint16_t* indices, int indexCount)
{
    Renderer& renderer = TheRenderer();
    if (renderer.mDevice)
        renderer.mDevice->DrawIndexedPrimitive(gfx::PrimitiveType::LineStrip, gfx::VertexType::LitVertex, vertices,
                                               count, indices, indexCount, 0);
}
}  // namespace

// Projects the point onto one plane: x and y for axis 0, x and z for axis 1, z and y for axis 2.
// Steep ground uses the upright planes, where the flat one would stretch the texture.
void GetTextureCoordinates(const Vector3& p, const Vector3& origin, float& u, float& v, int axis)
{
    switch (axis)
    {
    case 1:
        u = (p.x - origin.x) * kTexturePerUnit;
        v = (p.z - origin.z) * kTexturePerUnit;
        break;
    case 2:
        u = (p.z - origin.z) * kTexturePerUnit;
        v = (p.y - origin.y) * kTexturePerUnit;
        break;
    default:
        u = (p.x - origin.x) * kTexturePerUnit;
        v = (p.y - origin.y) * kTexturePerUnit;
        break;
    }
    // A point on the far edge of a tile comes out as 1 and is pulled just inside the texture: 32 /
    // 32 becomes 0.99. The same is done for v.
    if (std::fabs(u - 1.0f) < 0.01f)
        u = 0.99f;
    if (std::fabs(v - 1.0f) < 0.01f)
        v = 0.99f;
}

int DecodeTextureWord(uint32_t word, int& textureSet)
{
    int value[4];
    int set = 0;
    for (int k = 0; k < 4; ++k)
    {
        // Corner 0 sits in the highest byte, as PackBytes lays it down, and only the low four bits
        // of each byte count. For 0x03030000 the values are 3, 3, 0, 0, so the set is 0x3, which
        // gives case 5 and texture set 3.
        value[k] = static_cast<int>((word >> (24 - 8 * k)) & 0xF);
        if (value[k] != 0)
            set |= 1 << k;
    }
    // Set corners as bits (corner k is bit k): case and the corner whose value names the texture set.
    struct Row
    {
        int mSet;
        int mCase;
        int mCorner;
    };
    static constexpr Row kRows[] = {{0xF, 0, 0}, {0x7, 4, 0}, {0xB, 3, 0}, {0x3, 5, 0}, {0xD, 2, 0},
                                    {0x9, 6, 0}, {0xE, 1, 1}, {0x6, 8, 1}, {0xC, 7, 2}};
    for (const Row& row : kRows)
    {
        if (row.mSet == set)
        {
            textureSet = value[row.mCorner];
            return row.mCase;
        }
    }
    // No corner set, a single one, or two diagonally opposite ones have no row; they are drawn as
    // plain ground of set 0.
    textureSet = 0;
    return 0;
}

Vector3 Terrain::CornerPoint(const QuadrantRecord& record, const QuadtreeNode* node, int corner) const
{
    const int x = node->mCorners[corner][0];
    const int y = node->mCorners[corner][1];
    return Vector3(record.mOriginX + kCellSide * static_cast<float>(x),
                   record.mOriginY + kCellSide * static_cast<float>(y), record.HeightAt(x, y));
}

int Terrain::ChooseTextureAxis(const QuadtreeNode* node, const Vector3 corners[4]) const
{
    int set = 0;
    // Tiles that blend into other ground keep the flat projection, however steep they are.
    if (DecodeTextureWord(node->mTextureWord, set) != 0)
        return 0;
    // A side's rise beats the starting value only when its height difference is more than three
    // times its length. For a one-cell node of 16 units, a difference of 60 gives (60 - 16) / 2 =
    // 22, which is over 16, so an upright plane is chosen.
    const float side = kCellSide * static_cast<float>(node->Size());
    float best = side;
    int axis = 0;
    // Low-x, low-y, high-x and high-y sides.
    const int sides[4][3] = {{0, 3, 1}, {0, 1, 2}, {1, 2, 1}, {3, 2, 2}};
    for (const auto& s : sides)
    {
        // The steepest side wins, and on a tie the earlier one stays. A side running along y leads
        // to axis 1 and one running along x to axis 2, since the texture plane must face the
        // slope.
        const float rise = (std::fabs(corners[s[1]].z - corners[s[0]].z) - side) * 0.5f;
        if (rise > best)
        {
            best = rise;
            axis = s[2];
        }
    }
    return axis;
}

void Terrain::BuildBlock(int slot)
{
    ChangeMesh();
    if (slot < 0 || slot >= TerrainAtlas::kSlots || !mSlotRecords[slot])
        return;
    BuildNode(slot, mBlocks[slot].Root(), 0, 0);
}

// Fills a node from its record and then its children, because the uniform and underwater flags are
// gathered from the bottom up. The slot must have a record.
void Terrain::BuildNode(int slot, QuadtreeNode* node, int level, uint32_t parentWord)
{
    ChangeMesh();
    const QuadrantRecord& record = *mSlotRecords[slot];
    // The node's place in its level's array also finds its entry in the record, so both must keep
    // the same order within a level.
    const int index = static_cast<int>(node - mBlocks[slot].mLevels[level]);
    const QuadtreeNodeEntry& entry = record.mNodes[QuadtreeBlock::kLevelStart[level] + index];
    node->mUpperNormal = entry.mUpperNormal;
    node->mLowerNormal = entry.mLowerNormal;
    node->mError = entry.mError;
    // Stamp 0 matches no frame, so a rebuilt node counts as not selected until SelectDetail
    // reaches it.
    node->mStamp = 0;
    node->mDepth = 0;

    Vector3 corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = CornerPoint(record, node, k);
    // A level 6 node is one cell, half the width of a texture, so it inherits its parent's word
    // instead of sampling its own corners.
    uint32_t word = parentWord;
    if (level < kDeepestLevel)
    {
        uint8_t bytes[4] = {};
        for (int k = 0; k < 4; ++k)
            bytes[k] = TextureByte(mAtlas ? mAtlas->GetTextureIndex(corners[k].x, corners[k].y) : 0);
        word = PackBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    node->mTextureWord = word;
    // The word has to be stored first, since ChooseTextureAxis decodes it from the node.
    node->mTextureAxis = static_cast<uint8_t>(ChooseTextureAxis(node, corners));

    if (node->mChildren)
    {
        // A node is uniform when its whole area carries one texture word and can thus be drawn as
        // one piece. Level 6 children share their parent's word, so level 5 nodes always pass.
        bool uniform = true;
        bool underWater = true;
        for (int k = 0; k < 4; ++k)
        {
            QuadtreeNode* child = &node->mChildren[k];
            BuildNode(slot, child, level + 1, word);
            uniform = uniform && child->mUniform && child->mTextureWord == word;
            underWater = underWater && child->mUnderWater;
        }
        node->mUniform = uniform ? 1 : 0;
        node->mUnderWater = underWater ? 1 : 0;
        return;
    }
    node->mUniform = 1;
    const QuadrantFile* file = mAtlas ? mAtlas->GetQuadrantFile() : nullptr;
    // Without a file the level is -1, which leaves everything above water. A corner exactly at the
    // water level also keeps its node.
    const float water = file ? file->GetWaterLevel() : -1.0f;
    bool under = water >= 0.0f;
    for (int k = 0; k < 4 && under; ++k)
        under = corners[k].z < water;
    node->mUnderWater = under ? 1 : 0;
}

namespace
{
// Sets the links across the sides in the mask (the node's sides on its block's edge), null included, so that
// no link outlives the quadrant it pointed into; then the children along those sides.
void LinkEdges(QuadtreeNode* node, QuadtreeNode* const neighbours[4], unsigned edges)
{
    for (int s = 0; s < 4; ++s)
    {
        if (edges & (1u << s))
            node->mNeighbours[s] = neighbours[s];
    }
    if (!node->mChildren)
        return;
    // The child across side s from child k: mirrored in y across sides 0 and 2, in x across 1 and 3.
    static constexpr int kMirror[4][4] = {{3, 2, 1, 0}, {1, 0, 3, 2}, {3, 2, 1, 0}, {1, 0, 3, 2}};
    for (int k = 0; k < 4; ++k)
    {
        QuadtreeNode* across[4] = {};
        unsigned childEdges = 0;
        for (int s = 0; s < 4; ++s)
        {
            // Child k sits at corner k, so it touches a side when k is one of that side's end
            // points. Child 1, for example, touches sides 0 and 1.
            const bool onSide = kSideCorners[s][0] == k || kSideCorners[s][1] == k;
            if (!onSide || !(edges & (1u << s)))
                continue;
            childEdges |= 1u << s;
            // Across side 1, child 1 meets the neighbour's child 0, as kMirror[1][1] says. A
            // missing or childless neighbour leaves null, which is then written as the link.
            if (neighbours[s] && neighbours[s]->mChildren)
                across[s] = &neighbours[s]->mChildren[kMirror[s][k]];
        }
        // Children away from the edge are skipped; links between nodes within the same block are
        // not touched here.
        if (childEdges)
            LinkEdges(&node->mChildren[k], across, childEdges);
    }
}
}  // namespace

void Terrain::LinkBlockNeighbours(QuadtreeNode* node, QuadtreeNode* const neighbours[4])
{
    // The mask has all four bits set because a block's root lies on every edge of its block.
    LinkEdges(node, neighbours, 0xFu);
}

// ---- level of detail ----

void Terrain::SelectDetail()
{
    ChangeMesh();
    mStats.mBlocksSelected = 0;
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (!mSlotRecords[slot])
            continue;
        // SelectNodeDetail and IsNodeFrontFacing find their record through mCurrentBlock, so it
        // has to be set before either runs.
        mCurrentBlock = static_cast<int16_t>(slot);
        QuadtreeNode* root = mBlocks[slot].Root();
        if (IsNodeVisible(root, 0) && !root->mUnderWater)
        {
            ++mStats.mBlocksSelected;
            SelectNodeDetail(root, 0);
        }
    }
}

// Returns the deepest level chosen at or below the node, or -1 when nothing there is to be drawn.
// A selected node carries this frame's stamp and that level in mDepth, which drawing and the crack
// test rely on.
int Terrain::SelectNodeDetail(QuadtreeNode* node, int level)
{
    ChangeMesh();
    const QuadrantRecord& record = *mSlotRecords[mCurrentBlock];
    float ratio = 0.0f;
    if (level < kDeepestLevel)
    {
        const float cx = record.mOriginX + kCellSide * 0.5f * static_cast<float>(node->mCorners[0][0] + node->mCorners[2][0]);
        const float cy = record.mOriginY + kCellSide * 0.5f * static_cast<float>(node->mCorners[0][1] + node->mCorners[2][1]);
        // This is the distance along the view direction over the ground, not the straight
        // distance. Points beside or behind the eye give small or negative values, which the floor
        // of 32 takes care of: an error of 64 gives 0.1 at 640 units and at most 2 close by.
        const float d = (cx - mEyePoint.x) * mViewDirectionX + (cy - mEyePoint.y) * mViewDirectionY;
        ratio = node->mError / std::max(d, 32.0f);
    }
    node->mStamp = mFrameStamp;
    // A node with mixed textures is refined whatever its error. Childless nodes are always
    // uniform, so past this test the children are sure to exist.
    if (node->mUniform && (ratio < mDetail || !node->mChildren))
    {
        if (!node->mUnderWater && IsNodeFrontFacing(node))
        {
            node->mDepth = static_cast<uint8_t>(level);
            return level;
        }
        // The stamp set above is taken back, so neighbours see this node as not drawn and build no
        // fan towards it.
        node->mStamp = 0;
        node->mDepth = 0;
        return -1;
    }
    int deepest = -1;
    if (!node->mUnderWater)
    {
        for (int k = 0; k < 4; ++k)
        {
            QuadtreeNode* child = &node->mChildren[k];
            if (IsNodeVisible(child, level + 1))
                deepest = std::max(deepest, SelectNodeDetail(child, level + 1));
        }
    }
    // If no child was selected the node withdraws as well; otherwise DrawNode would enter an empty
    // branch.
    if (deepest < 0)
    {
        node->mStamp = 0;
        node->mDepth = 0;
        return -1;
    }
    // This is greater than the node's own level, and that is how DrawNode tells a node to descend
    // into from one to draw.
    node->mDepth = static_cast<uint8_t>(deepest);
    return deepest;
}

bool Terrain::IsNodeFrontFacing(const QuadtreeNode* node) const
{
    if (!mBackfaceCullingOn)
        return true;
    const QuadrantRecord& record = *mSlotRecords[mCurrentBlock];
    // Both triangles of the node contain corner 0, so one vector from the eye serves for both.
    const Vector3 v = CornerPoint(record, node, 0) - mEyePoint;
    const float first = v.Dot(GetUnitNormal(node->mUpperNormal));
    const float second = v.Dot(GetUnitNormal(node->mLowerNormal));
    // A negative dot product means the triangle faces the eye. Triangles within about 2.3 degrees
    // of edge-on are kept as well, since 0.04 is the sine of that angle; this avoids gaps along
    // ridges.
    const float grazing = 0.04f * v.Length();
    return first < 0.0f || second < 0.0f || std::fabs(first) <= grazing || std::fabs(second) <= grazing;
}

void Terrain::GetNeighbourDepths(const QuadtreeNode* node, int level, int depths[4]) const
{
    for (int s = 0; s < 4; ++s)
        depths[s] = SideDepth(*this, node->mNeighbours[s], level, (s + 2) % 4);
}

// ---- drawing ----

void Terrain::DrawBlocks()
{
    mStats.mBlocksDrawn = 0;
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (!mSlotRecords[slot])
            continue;
        QuadtreeNode* root = mBlocks[slot].Root();
        // Stamps of earlier frames stay in the nodes, so only an equal stamp means the block is
        // selected now.
        if (root->mStamp != mFrameStamp)
            continue;
        ++mStats.mBlocksDrawn;
        mCurrentBlock = static_cast<int16_t>(slot);
        DrawNode(root, 0);
    }
}

void Terrain::DrawNode(QuadtreeNode* node, int level)
{
    if (node->mDepth <= level || !node->mChildren)
    {
        DrawLeafNode(node, level);
        return;
    }
    for (int k = 0; k < 4; ++k)
    {
        QuadtreeNode* child = &node->mChildren[k];
        // Children that were culled carry no current stamp and are left out.
        if (child->mStamp == mFrameStamp)
            DrawNode(child, level + 1);
    }
}

void Terrain::DrawLeafNode(QuadtreeNode* node, int level)
{
    SetNodeMaterial(node);
    ++mStats.mNodesDrawn;
    // A level 6 node can have no deeper neighbour and no middle sample, so it is always a quad.
    if (level < kDeepestLevel && mTransitionOn)
    {
        int depths[4];
        GetNeighbourDepths(node, level, depths);
        // The coarser node does the fitting: it takes in the extra edge vertices of its deeper
        // neighbours, while those draw as if nothing were there.
        if (depths[0] > level || depths[1] > level || depths[2] > level || depths[3] > level)
        {
            ++mStats.mFans;
            DrawNodeFan(node, level, depths);
            return;
        }
    }
    DrawNodeQuad(node);
}

void Terrain::SetNodeMaterial(const QuadtreeNode* node)
{
    int set = 0;
    const int transition = DecodeTextureWord(node->mTextureWord, set);
    const int setCount = GetTextureSetCount();
    Material* material = nullptr;
    // A set number beyond the loaded sets falls back to set 0, or to the white material when none
    // is loaded.
    if (set >= setCount)
        set = setCount > 0 ? 0 : -1;
    if (set < 0)
    {
        material = mWhiteMaterial;
        mCurrentTextureSet = -1;
    }
    else if (transition > 0)
    {
        // Each set holds four plain materials first, then the transitions: cases 1 to 8 are
        // entries 4 to 11.
        material = mTextureSets[set].mMaterials[transition + 3];
        // Clearing the set number keeps the next plain node from taking the early return while a
        // transition material is still active.
        mCurrentTextureSet = -1;
    }
    else if (mbRandomTextures)
    {
        // Seeding from the node's position gives a tile the same texture on every frame. A corner
        // at cell (6, 4) gives 3 * 10 + 2 = 32.
        SeedRand(static_cast<uint32_t>((node->mCorners[0][0] / 2) * 10 + node->mCorners[0][1] / 2));
        material = mTextureSets[set].mMaterials[Rand() % 4];
        mCurrentTextureSet = set;
    }
    else
    {
        if (set == mCurrentTextureSet)
            return;
        material = mTextureSets[set].mMaterials[0];
        mCurrentTextureSet = set;
    }
    if (material != mCurrentMaterial)
    {
        TheRenderer().SetMaterial(material);
        mCurrentMaterial = material;
    }
}

void Terrain::MakeVertex(const QuadrantRecord& record, int x, int y, int axis, const Vector3& tileOrigin,
                         Direct3DLitVertex& out) const
{
    // Samples are stored row by row along x, and the same index serves the heights, the light and
    // the normals.
    const int k = y * QuadrantRecord::kSamples + x;
    out.x = record.mOriginX + kCellSide * static_cast<float>(x);
    out.y = record.mOriginY + kCellSide * static_cast<float>(y);
    // Heights are kept in steps of two units above the record's base.
    out.z = record.mHeightBase + 2.0f * record.mHeights[k];
    out.reserved = 0;
    out.color = mDayNight ? mDayNight->LightVertex(record.mGroundLight[k], GetUnitNormal(record.mNormals[k]))
                          : 0xFFFFFFFFu;
    out.specular = 0xFF000000u;
    GetTextureCoordinates(Vector3(out.x, out.y, out.z), tileOrigin, out.u, out.v, axis);
}

namespace
{
Vector3 TileOrigin(const Vector3& corner)
{
    // Moves the corner to the 32-unit texture grid, towards zero. A corner at x = 48 gets origin
    // 32 and so u = 0.5, which lets a one-cell node show its own half of the texture.
    return Vector3(32.0f * std::trunc(corner.x / 32.0f), 32.0f * std::trunc(corner.y / 32.0f),
                   32.0f * std::trunc(corner.z / 32.0f));
}
}  // namespace

void Terrain::DrawNodeQuad(const QuadtreeNode* node)
{
    const QuadrantRecord& record = *mSlotRecords[mCurrentBlock];
    const Vector3 origin = TileOrigin(CornerPoint(record, node, 0));
    const int axis = node->mTextureAxis;
    // Drawn in the order corner 0, 3, 2, 1.
    static constexpr int kOrder[4] = {0, 3, 2, 1};
    // Index 1 thus holds corner 3 and index 3 holds corner 1, which the assignments below depend
    // on.
    for (int i = 0; i < 4; ++i)
    {
        const int c = kOrder[i];
        MakeVertex(record, node->mCorners[c][0], node->mCorners[c][1], axis, origin, mQuadVertices[i]);
    }
    // Corners 1 and 3 take their co-ordinates from corners 0 and 2.
    mQuadVertices[3].u = mQuadVertices[2].u;
    // Borrowing from the two diagonal corners keeps the texture a straight rectangle even when an
    // upright projection would give these corners other heights.
    mQuadVertices[3].v = mQuadVertices[0].v;
    mQuadVertices[1].u = mQuadVertices[0].u;
    mQuadVertices[1].v = mQuadVertices[2].v;
    if (mWireframe)
    {
        // Each strip returns to its start to close one triangle; the two share the diagonal from
        // corner 0 to corner 2.
        static constexpr uint16_t kFirst[4] = {0, 1, 2, 0};
        static constexpr uint16_t kSecond[4] = {0, 2, 3, 0};
        DrawLineStrip(mQuadVertices, 4, kFirst, 4);
        DrawLineStrip(mQuadVertices, 4, kSecond, 4);
    }
    else
    {
        DrawLitPrimitive(gfx::PrimitiveType::TriangleFan, mQuadVertices, 4);
    }
    mTriangleCount += 2;
    if (mbShowNormals)
    {
        Vector3 normals[4];
        for (int i = 0; i < 4; ++i)
        {
            const int c = kOrder[i];
            // The normals follow the drawing order, since DrawNormalLines pairs them with the
            // vertices by index.
            normals[i] = GetUnitNormal(record.mNormals[node->mCorners[c][1] * QuadrantRecord::kSamples + node->mCorners[c][0]]);
        }
        DrawNormalLines(mQuadVertices, normals, 4);
    }
}

// Adds the vertices a deeper neighbour has along the shared side, in fan order: the first half,
// the midpoint, then the second half. A neighbour drawn as one piece adds none, as its end points
// are already corners of the node.
void Terrain::EmitEdgeVertices(const QuadtreeNode* neighbour, int level, int side, int& count)
{
    if (!neighbour || !IsNodeSelected(neighbour) || !neighbour->mChildren || neighbour->mDepth <= level)
        return;
    EmitEdgeVertices(&neighbour->mChildren[kEdgeChildren[side][0]], level + 1, side, count);
    const int shared = (side + 2) % 4;
    const int a = kSideCorners[shared][0];
    const int b = kSideCorners[shared][1];
    // The midpoint of the neighbour's side is a vertex its children really use. If that neighbour
    // lies in the next block, its x = 0 is this block's x = 64, and the sample is read from this
    // block's record.
    int x = (neighbour->mCorners[a][0] + neighbour->mCorners[b][0]) / 2;
    int y = (neighbour->mCorners[a][1] + neighbour->mCorners[b][1]) / 2;
    // A neighbour in the next block counts from its own edge.
    if (side == 1 && x == 0)
        x = 64;
    else if (side == 2 && y == 0)
        y = 64;
    else if (side == 3 && x == 64)
        x = 0;
    else if (side == 0 && y == 64)
        y = 0;
    // Two places stay free because DrawNodeFan adds at most two more corners after a side; without
    // them a full buffer would be overrun.
    if (count < kFanVertices - 2)
    {
        MakeVertex(*mFanRecord, x, y, mFanAxis, mFanTileOrigin, mFanVertices[count]);
        mFanNormals[count] = GetUnitNormal(mFanRecord->mNormals[y * QuadrantRecord::kSamples + x]);
        ++count;
    }
    EmitEdgeVertices(&neighbour->mChildren[kEdgeChildren[side][1]], level + 1, side, count);
}

void Terrain::DrawFan(int count)
{
    if (count < 3)
        return;
    if (mWireframe)
    {
        for (int i = 0; i + 2 < count; ++i)
        {
            // Each triangle of the fan is outlined on its own, from the centre and back to it.
            const uint16_t indices[4] = {0, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2), 0};
            DrawLineStrip(mFanVertices, count, indices, 4);
        }
    }
    else
    {
        DrawLitPrimitive(gfx::PrimitiveType::TriangleFan, mFanVertices, count);
    }
    // A fan of n vertices makes n - 2 triangles, in wireframe as well.
    mTriangleCount += static_cast<uint32_t>(count - 2);
    if (mbShowNormals)
        DrawNormalLines(mFanVertices, mFanNormals, count);
}

// Draws the node as two fans around its middle, split along the diagonal from corner 0 to corner
// 2. If only side 1 has a neighbour, one level deeper, the first fan has 5 vertices and 3
// triangles, and the second has 4 and 2.
void Terrain::DrawNodeFan(const QuadtreeNode* node, int level, const int depths[4])
{
    const QuadrantRecord& record = *mSlotRecords[mCurrentBlock];
    // EmitEdgeVertices reads the record, axis and tile origin from these members, so they must be
    // set before any side is added.
    mFanRecord = &record;
    mFanAxis = node->mTextureAxis;
    mFanTileOrigin = TileOrigin(CornerPoint(record, node, 0));
    // Nodes above level 6 have an even number of cells along a side, so the middle falls on a
    // stored sample.
    const int cx = (node->mCorners[0][0] + node->mCorners[2][0]) / 2;
    const int cy = (node->mCorners[0][1] + node->mCorners[2][1]) / 2;
    const auto add = [&](int x, int y, int& count)
    {
        MakeVertex(record, x, y, mFanAxis, mFanTileOrigin, mFanVertices[count]);
        mFanNormals[count] = GetUnitNormal(record.mNormals[y * QuadrantRecord::kSamples + x]);
        ++count;
    };
    const auto corner = [&](int c, int& count) { add(node->mCorners[c][0], node->mCorners[c][1], count); };
    const auto side = [&](int s, int& count)
    {
        if (depths[s] > level)
            EmitEdgeVertices(node->mNeighbours[s], level, s, count);
    };
    // Each fan is laid into the buffer on its own.
    int count = 0;
    add(cx, cy, count);
    corner(2, count);
    side(1, count);
    corner(1, count);
    side(0, count);
    corner(0, count);
    DrawFan(count);

    // The buffer is reused from the start, which is possible because DrawFan has already submitted
    // the first half.
    count = 0;
    add(cx, cy, count);
    corner(0, count);
    side(3, count);
    corner(3, count);
    side(2, count);
    corner(2, count);
    DrawFan(count);
}

void Terrain::DrawNormalLines(const Direct3DLitVertex* vertices, const Vector3* normals, int count)
{
    Direct3DLitVertex line[2];
    // The material in use is remembered and set again at the end, so mCurrentMaterial stays true
    // for the nodes that follow.
    const Material* material = mCurrentMaterial;
    if (mWhiteMaterial)
        TheRenderer().SetMaterial(mWhiteMaterial);
    for (int i = 0; i < count; ++i)
    {
        line[0] = vertices[i];
        line[0].color = 0xFF808080u;
        line[1] = vertices[i];
        // The line runs three units along the normal, from grey at the ground to white at the tip.
        line[1].x += 3.0f * normals[i].x;
        line[1].y += 3.0f * normals[i].y;
        line[1].z += 3.0f * normals[i].z;
        line[1].color = 0xFFFFFFFFu;
        DrawLitPrimitive(gfx::PrimitiveType::LineList, line, 2);
    }
    if (material)
        TheRenderer().SetMaterial(const_cast<Material*>(material));
}

// ---- ground queries on the drawn mesh ----

const QuadtreeNode* Terrain::SearchLeaf(const QuadtreeNode* node, const QuadrantRecord& record, float x,
                                        float y) const
{
    // Down the one square at each level that holds the point (the children split their parent's square
    // at its midpoint, half-open like it).
    const auto cornerX = [&](const QuadtreeNode* n, int corner)
    { return record.mOriginX + kCellSide * static_cast<float>(n->mCorners[corner][0]); };
    const auto cornerY = [&](const QuadtreeNode* n, int corner)
    { return record.mOriginY + kCellSide * static_cast<float>(n->mCorners[corner][1]); };
    const float ax = cornerX(node, 0);
    const float ay = cornerY(node, 0);
    // The high edges are left out, so a point on the border of two blocks belongs to one of them
    // only.
    if (!(ax <= x && x < cornerX(node, 2) && ay <= y && y < cornerY(node, 2)))
        return nullptr;
    for (int depth = 0;; ++depth)
    {
        // Stops at the piece drawn this frame. Where nothing was selected, the search goes on down
        // to a childless node, so hidden ground still gives an answer.
        if (!node->mChildren || (node->mStamp == mFrameStamp && node->mDepth <= depth))
            return node;
        // The comparison is strict, so a point on the diagonal counts as upper here.
        const bool lower = (y - cornerY(node, 0)) < (x - cornerX(node, 0));
        // The children meet at the middle cell of the square (its sides are even).
        const int middleX = (node->mCorners[0][0] + node->mCorners[2][0]) / 2;
        const int middleY = (node->mCorners[0][1] + node->mCorners[2][1]) / 2;
        const bool left = x < record.mOriginX + kCellSide * static_cast<float>(middleX);
        const bool low = y < record.mOriginY + kCellSide * static_cast<float>(middleY);
        // Children are numbered round the square from low x, low y. Child 3 lies above the
        // diagonal and child 1 below it, so the null return below is only reached when rounding
        // makes the two tests disagree.
        const int k = left ? (low ? 0 : 3) : (low ? 1 : 2);
        // The lower triangle meets children 0, 1 and 2 only, the upper one 0, 2 and 3.
        if (k == (lower ? 3 : 1))
            return nullptr;
        node = &node->mChildren[k];
    }
}

bool Terrain::FindLeaf(float x, float y, int& slot, const QuadtreeNode*& leaf) const
{
    // On failure the slot is left at kSlots, which is not a valid index, so callers must check the
    // result first.
    for (slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (mSlotRecords[slot] && (leaf = SearchLeaf(mBlocks[slot].Root(), *mSlotRecords[slot], x, y)))
            return true;
    }
    return false;
}

bool Terrain::FindNodeNormal(const QuadtreeNode* node, int level, const QuadrantRecord& record, float x, float y,
                             Vector3& normal) const
{
    const Vector3 a = CornerPoint(record, node, 0);
    const Vector3 c = CornerPoint(record, node, 2);
    // Unlike SearchLeaf, this includes the high edges, so a point on a shared edge fits several
    // children and the first one tried answers.
    if (!(a.x <= x && x <= c.x && a.y <= y && y <= c.y))
        return false;
    // A point on the diagonal belongs to the triangle (corner 0, corner 1, corner 2).
    const bool lower = (y - a.y) <= (x - a.x);
    const bool leaf = !node->mChildren || (node->mStamp == mFrameStamp && node->mDepth <= level);
    if (leaf)
    {
        // The normal is that of the triangle as drawn, so a coarsely drawn node gives one normal
        // for half its square.
        normal = GetUnitNormal(lower ? node->mLowerNormal : node->mUpperNormal);
        return true;
    }
    static constexpr int kLowerChildren[3] = {0, 1, 2};
    static constexpr int kUpperChildren[3] = {0, 2, 3};
    // A triangle of the parent touches only three of the children, so the fourth is not tried.
    for (int k : lower ? kLowerChildren : kUpperChildren)
    {
        if (FindNodeNormal(&node->mChildren[k], level + 1, record, x, y, normal))
            return true;
    }
    return false;
}
