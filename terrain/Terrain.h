// The ground of the current map: owns the quadrant atlas (and through it the quadrant file), the day/night
// cycle and the terrain's materials; follows the viewer every tick and answers ground queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/math/Vector2.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"
#include "common/renderer/Direct3DLitVertex.h"
#include "terrain/CullingImage.h"
#include "terrain/DayNightCycle.h"
#include "terrain/FileNormalCell.h"
#include "terrain/GroundCell.h"
#include "terrain/QuadtreeBlock.h"
#include "terrain/TerrainAtlas.h"
#include "terrain/WaterSurface.h"

class Material;

// Twelve materials of one texture record: four variants of the plain ground, then the eight transitions.
struct TerrainTextureSet
{
    static constexpr int kMaterials = 12;
    Material* mMaterials[kMaterials] = {};
};

// Planar texture co-ordinates of a point in a tile (1/32 per unit): axis 0 projects along z, 1 along y, 2
// along x; a co-ordinate within 0.01 of 1.0 becomes 0.99.
void GetTextureCoordinates(const Vector3& p, const Vector3& origin, float& u, float& v, int axis);
// The transition case 0..8 of a texture word and the texture set it is drawn from.
int DecodeTextureWord(uint32_t word, int& textureSet);
// Where the ray meets the sky's sphere from inside (the far root when the near one lies behind).
bool IntersectRayWithSky(const Vector3& origin, const Vector3& direction, const Vector3& centre, float radius,
                         Vector3& hit, float& t);
// Sutherland-Hodgman clipping of a closed polygon of homogeneous points against x >= b0 w, x <= b1 w,
// y >= b2 w, y <= b3 w, z >= b4 w, z <= b5 w. `count` is the point count in and out; `out` holds at least
// count + 6 points. False when nothing is left.
bool ClipToViewVolume(const float bounds[6], int& count, const Vector4* points, Vector4* out);

// An eye frame (columns forward, left, up; translation minus the eye in those axes) turned to look
// straight down from the same eye, the old view's heading towards the top of the picture.
Transform TopDownEyeFrame(const Transform& eyeFrame);

// Sets entry `index` (0..9) of the terrain detail table; any other index logs "*** Bad detail value.".
void SetTerrainDetail(int index, float value);
// Entry `index` of the table, the table clamped to 0..9.
float GetTerrainDetail(int index);

class Terrain
{
public:
    static constexpr int kTextureRecordBytes = 388;
    static constexpr int kTextureNameBytes = 32;
    static constexpr int kCullingLevels = 7;
    static constexpr int kMaxWaterMaterials = 12;
    static constexpr std::size_t kGridSizeUnknown = static_cast<std::size_t>(-1);
    static constexpr int kMaxDebugLines = 1000;
    static constexpr int kFanVertices = 258;
    static constexpr int kSkyVertices = 30;

    // What the last Draw did.
    struct DrawStats
    {
        int mBlocksSelected = 0;     // blocks whose root passed the culling images
        int mBlocksDrawn = 0;        // blocks with a drawn node
        int mNodesDrawn = 0;         // leaves drawn, as quads or fans
        int mFans = 0;               // of those, drawn as fans
        int mNodesHidden = 0;        // hidden behind nearer ground
        int mWaterTiles = 0;         // water tiles drawn
        int mWaterTilesHidden = 0;   // water tiles hidden behind nearer ground
        bool mSkyDrawn = false;
    };

    Terrain();
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Loads the map: materials of the texture records (count x 388 bytes), the culling images, the atlas
    // over the quadrant file (taking over the texture-index grid, allocated with new[]; it is dropped when
    // shorter than the map needs) and the day/night cycle. 0 on success, 1 on failure.
    int Load(const char* quadrantPath, uint8_t* textureIndexGrid, int textureSetCount,
             const uint8_t* textureSets, std::size_t textureIndexGridBytes = kGridSizeUnknown);

    // The sky's material (a material script may be read first).
    Material* SetOverlayMaterial(const char* name, const char* script = nullptr);
    // The water materials, one per name (null names leave their entry empty).
    void LoadTextures(int count, const char* const* names);
    // The viewport's background: a colour material of (r, g, b).
    bool SetBackgroundColor(int r, int g, int b);

    // The sky, from the scenario's environment record.
    void SetSkyTextureOffset(float u, float v);
    void SetSkyScrollSpeed(float u, float v);
    void SetSkyTextureScale(float scale);
    void SetSkyHeight(float height);
    // The record's further sky float, kept and not used by the sky.
    void SetSkyExtraValue(float value);
    float GetSkyOffsetU() const { return mSkyOffsetU; }
    float GetSkyOffsetV() const { return mSkyOffsetV; }
    float GetSkyScrollU() const { return mSkyScrollU; }
    float GetSkyScrollV() const { return mSkyScrollV; }
    float GetSkyTextureScale() const { return mSkyTextureScale; }
    float GetSkyHeight() const { return mSkyHeight; }
    float GetSkyExtraValue() const { return mSkyExtraValue; }

    // Water: the texture value and two values copied into the surfaces, and the three layer pairs
    // (amplitudes, frequencies, phases), each pair of two 32-bit floats.
    void SetWaterSettings(int32_t textureValue, int32_t value2, int32_t value3);
    void SetWaterLayerSettings(const float amplitudes[2], const float frequencies[2], const float phases[2]);

    DayNightCycle* GetDayNightCycle() { return mDayNight.get(); }
    TerrainAtlas* GetAtlas() { return mAtlas.get(); }
    const TerrainAtlas* GetAtlas() const { return mAtlas.get(); }
    // Quadrants per side x 1024; 0 before a map is loaded.
    float GetWorldSide() const;
    bool GetWorldSize(float& x, float& y) const;

    // Four 32-bit words for the avatar: the world rectangle it may fly in, as the float bits of
    // min x, min y, max x, max y (0, 0, world side, world side once a map is loaded).
    const uint32_t* GetStartView() const { return mStartView; }

    // Each tick: the eye and the viewer's eye frame (world to eye, its columns the forward, left and up
    // axes: Spectre::GetViewFrame); keeps the 3 x 3 quadrants around the eye resident, rebuilds the blocks
    // of quadrants that became resident and updates the view.
    void UpdateResidentQuadrants(const Vector3& viewer, const Matrix4& eyeFrame);
    // Each tick: the sky's offsets, the background colour of the day/night cycle and the water.
    void UpdateBackground(float seconds);
    // Draws the sky, the ground and the water of the resident quadrants; the triangles drawn.
    int Draw();
    const DrawStats& GetDrawStats() const { return mStats; }
    int GetTriangleCount() const { return static_cast<int>(mTriangleCount); }
    int16_t GetFrameStamp() const { return mFrameStamp; }
    void SetFrameStamp(int16_t stamp)
    {
        mFrameStamp = stamp;
        ChangeMesh();
    }

    // The camera's view: field of view in degrees, aspect, near and far distance.
    void SetView(float fieldOfViewDegrees, float aspect, float nearDistance, float farDistance);
    // Takes the renderer's view parameters, the far corners of the view and the footprint; rebuilds the
    // culling images when the view changed.
    void UpdateView();
    // The ground outline of the view from the eye, the far corners a (bottom left), b (bottom right), c (top
    // left), d (top right) and the far point straight ahead.
    void SetViewFootprint(const Vector3& eye, const Vector3& a, const Vector3& b, const Vector3& c,
                          const Vector3& d, const Vector3& far);
    int GetFootprintCount() const { return mFootprintCount; }
    Vector2 GetFootprintPoint(int k) const { return mFootprintPoints[mFootprintOrder[k]]; }
    const Matrix4& GetViewProjection() const { return mViewProjection; }
    float GetHalfFieldOfView() const { return mHalfFieldOfView; }
    float GetAspectRatio() const { return mAspectRatio; }

    // Every node of levels 0..5 over the rectangle of corners a and b is always split.
    void ForceHighDetail(const Vector2& a, const Vector2& b);
    // The same inside the one quadrant, when it is resident.
    void ForceHighDetailInQuadrant(int16_t qx, int16_t qy, const Vector2& low, const Vector2& high);

    // The culling images from the footprint: false (images clear) when there is nothing to fill.
    bool UpdateCullingImages();
    bool BuildCullingImages(float& originX, float& originY, float& scale);
    // Sets the debug flag that logs the next fill's edge lists.
    void LogNextCullingEdges() { mbLogCullingEdges = true; }
    // Hides nodes that stay below nearer ground in every screen column they cover.
    void HorizonCullBlocks();
    // Gathers the drawn nodes under a node for the horizon pass.
    bool HorizonCullNode(QuadtreeNode* node, int level);
    bool HorizonTestNode(QuadtreeNode* node, int level, bool keepHorizon);
    // Whether a quadrilateral rises above the horizon in some screen column it covers (or cannot be
    // told); with `raise` the horizon takes its outline.
    bool OutlineAboveHorizon(const Vector3 points[4], float* horizon, bool raise) const;
    // Marks the water tiles that stay below ground wholly nearer than them, for DrawWater to skip.
    void HideCoveredWater();
    bool IsWaterTileHidden(int slot, std::size_t patch) const
    {
        return patch < mWaterHidden[slot].size() && mWaterHidden[slot][patch] != 0;
    }
    // The water tiles of a slot drawn this frame, or null when it has none or its ground is not drawn.
    const std::vector<WaterPatch>* DrawnWaterPatches(int slot, const QuadrantFile& file) const;

    // The quadtree of a slot, rebuilt from its record.
    void BuildBlock(int slot);
    void BuildNode(int slot, QuadtreeNode* node, int level, uint32_t parentWord);
    void LinkBlockNeighbours(QuadtreeNode* node, QuadtreeNode* const neighbours[4]);
    QuadtreeBlock& GetBlock(int slot)
    {
        ChangeMesh();
        return mBlocks[slot];
    }
    const QuadtreeBlock& GetBlock(int slot) const { return mBlocks[slot]; }
    void SelectDetail();
    int SelectNodeDetail(QuadtreeNode* node, int level);
    void DrawBlocks();
    void DrawNode(QuadtreeNode* node, int level);
    void DrawLeafNode(QuadtreeNode* node, int level);
    bool IsNodeFrontFacing(const QuadtreeNode* node) const;
    // For each side, the deepest level its stamped neighbour is drawn to along that side (-1 for none).
    void GetNeighbourDepths(const QuadtreeNode* node, int level, int depths[4]) const;
    bool IsNodeSelected(const QuadtreeNode* node) const
    {
        return node->mStamp == mFrameStamp || node->mStamp == -mFrameStamp;
    }
    // The texture axis 0..2 of a node.
    int ChooseTextureAxis(const QuadtreeNode* node, const Vector3 corners[4]) const;

    // The sky over the horizon, from the eye towards the look-at point.
    void DrawSkyDome(const Vector3& lookAt, const Vector3& eye);
    int GetSkyVertexCount() const { return mSkyVertexCount; }
    const Direct3DLitVertex* GetSkyVertices() const { return mSkyVertices; }

    // Water tiles: the three surfaces rebuilt (WaterOn picks grids or flat quads), stepped and drawn.
    void BuildWater();
    void UpdateWater(float seconds);
    void AnimateWater();
    void DrawWater();
    const WaterSurface* GetWaterSurface(int sizeClass) const
    {
        return sizeClass >= 0 && sizeClass < kWaterSurfaces ? mWaterSurfaces[sizeClass].get() : nullptr;
    }
    void SetDrawWater(bool on) { mbDrawWater = on ? 1 : 0; }

    // Ground queries on the quadrant file (x and y clamped to the map).
    float GetFileHeight(float x, float y) const;
    Vector3 GetFileNormal(float x, float y) const;
    // The same, answered from `cell` while the point stays in the file square it keeps.
    Vector3 GetFileNormal(float x, float y, FileNormalCell& cell) const;
    // The ground height at a point; from the file while no drawn mesh exists.
    float GetHeight(float x, float y) const;
    // The same, answered from `cell` while the point stays in the square it keeps and the mesh is
    // unchanged; otherwise searched, and the square found is kept in `cell`.
    float GetHeight(float x, float y, GroundCell& cell) const;
    // Changes whenever the drawn mesh may change (its records, its detail or a node edited).
    uint32_t GetMeshEpoch() const { return mMeshEpoch; }
    // The unit ground normal at a point; from the file while no drawn mesh exists.
    Vector3 GetNormal(float x, float y) const;

    // Where the segment first meets the ground, or, when it reaches down through the water level and
    // finds no ground above it, where it meets the water: true then. The ground is sampled once per cell
    // span, so a segment that stays within one span finds nothing; a segment that starts off the map or
    // leaves it finds nothing; at most three quadrants are walked. Each walk keeps its answer (or the
    // untouched output) as the last hit.
    bool IntersectSegment(const Vector3& from, const Vector3& to, Vector3& hit);
    // The segment from the origin (the eye point when none is given) to origin + direction x the far
    // distance of the view.
    bool IntersectEyeRay(const Vector3& origin, const Vector3& direction, Vector3& hit);
    bool IntersectEyeRay(const Vector3& direction, Vector3& hit);
    const Vector3& GetLastHit() const { return mLastHit; }
    float GetFarDistance() const { return mFarDistance; }
    // Keeps the eye point and the direction as the pick ray drawn by the debug display.
    void SetPickRay(const Vector3& direction);

    // Visibility from the culling images: the finest level at a point; a tile of a level at a world
    // point (its cell or the three beyond it); a node at its corner 0.
    bool IsPointVisible(float x, float y) const;
    // Whether the centre or a corner of the square of half side `r` round (x, y) is visible, asked in that
    // order as IsPointVisible would answer each.
    bool IsSquareVisible(float x, float y, float r) const;
    bool IsAreaVisible(const Vector3& a, const Vector3& b) const;
    bool IsCellCornerVisible(float x, float y, int level) const;
    bool IsNodeVisible(const QuadtreeNode* node, int level) const;
    // rows x columns points on the 16-unit lattice from the point (rounded), each on the file's ground.
    void SampleHeightGrid(const Vector3& point, int columns, int rows, Vector3* out) const;

    // Drawing switches of the console.
    void ToggleWireframe() { mWireframe = mWireframe ? 0 : 1; }
    void ToggleTransition() { mTransitionOn = mTransitionOn ? 0 : 1; }
    // Logs "backface culling is on" or "backface culling is off".
    void ToggleBackfaceCulling();
    void ToggleNormals() { mbShowNormals = mbShowNormals ? 0 : 1; }
    void TogglePickRay() { mbDrawPickRay = mbDrawPickRay ? 0 : 1; }
    // The next draw selects its detail again.
    void MarkChanged() { mbViewChanged = 1; }
    // The debug mode value the console cycles 0, 1, 0, ...
    void CycleMode() { mMode = mMode == 0 ? 1 : 0; }
    int GetMode() const { return mMode; }
    // The view from straight above the eye (TopDownEyeFrame) in place of the avatar's; the detail is
    // selected again.
    void ToggleTopDown()
    {
        mbTopDown = mbTopDown ? 0 : 1;
        MarkChanged();
    }
    bool IsTopDown() const { return mbTopDown != 0; }
    bool IsWireframe() const { return mWireframe != 0; }
    bool IsTransitionOn() const { return mTransitionOn != 0; }
    bool IsBackfaceCullingOn() const { return mBackfaceCullingOn != 0; }
    bool IsShowingNormals() const { return mbShowNormals != 0; }
    bool IsDrawingPickRay() const { return mbDrawPickRay != 0; }

    void SetFogStart(float distance) { mFogStart = distance; }
    void SetFogEnd(float distance) { mFogEnd = distance; }
    float GetFogStart() const { return mFogStart; }
    float GetFogEnd() const { return mFogEnd; }

    // Writes every culling image level as name + level + ".bmp"; false when a file could not be written.
    bool DumpCullingImages(const char* name) const;

    // Debug lines drawn over the ground: a new empty line's index (-1 when all are in use); a line of n
    // points becomes 2n - 2 lit vertices in the next colour of the cycle (which advances even when the
    // index is not a line in use, and then the answer is false). The ground form lifts each point onto
    // the ground.
    int NewDebugLine();
    bool SetDebugLine(int index, int count, const Vector3* points);
    bool SetGroundDebugLine(int index, int count, const Vector3* points);
    void ClearDebugLines();
    // The debug lines become the outlines of the first or the second obstacle set (terrain/ObstacleView).
    void ShowObstaclesA();
    void ShowObstaclesB();
    int GetDebugLineCount() const { return static_cast<int>(mDebugLines.size()); }
    const std::vector<Direct3DLitVertex>& GetDebugLine(int index) const { return mDebugLines[index]; }

    // The saved-game part: time of day, sky offset u, sky offset v (three 32-bit floats).
    bool WriteState(std::ostream& out) const;
    bool ReadState(std::istream& in);
    // The same read with no terrain to take it: false where ReadState would be.
    static bool ReadStateAside(std::istream& in);

    // What loading and the per-tick update left behind.
    int GetTextureSetCount() const { return static_cast<int>(mTextureSets.size()); }
    const TerrainTextureSet& GetTextureSet(int index) const { return mTextureSets[index]; }
    int GetWaterMaterialCount() const { return mWaterMaterialCount; }
    Material* GetWaterMaterial(int index) const { return mWaterMaterials[index]; }
    Material* GetOverlayMaterial() const { return mOverlayMaterial; }
    Material* GetBackgroundMaterial() const { return mBackgroundMaterial; }
    Material* GetWhiteMaterial() const { return mWhiteMaterial; }
    const Vector3& GetEyePoint() const { return mEyePoint; }
    // The view kept from the eye frame: x to the right, y up, looking along -z.
    const Matrix4& GetViewMatrix() const { return mViewMatrix; }
    const Matrix4& GetProjectionMatrix() const { return mProjection; }
    bool IsViewChanged() const { return mbViewChanged != 0; }
    void ClearViewChanged() { mbViewChanged = 0; }
    int GetCullingImageCount() const { return static_cast<int>(mCullingImages.size()); }
    const CullingImage& GetCullingImage(int level) const { return mCullingImages[level]; }
    const QuadrantRecord* GetSlotRecord(int slot) const { return mSlotRecords[slot]; }
    float GetDetail() const { return mDetail; }
    int32_t GetWaterTextureValue() const { return mWaterTextureValue; }
    int32_t GetWaterValue2() const { return mWaterValue2; }
    int32_t GetWaterValue3() const { return mWaterValue3; }
    const float* GetWaterAmplitudes() const { return mWaterAmplitudes; }
    const float* GetWaterFrequencies() const { return mWaterFrequencies; }
    const float* GetWaterPhases() const { return mWaterPhases; }

private:
    static constexpr int kWaterSurfaces = 3;

    void ReleaseTextureSets();
    void ReleaseWaterMaterials();
    // World position, light and texture of sample (x, y) of a slot's record.
    void MakeVertex(const QuadrantRecord& record, int x, int y, int axis, const Vector3& tileOrigin,
                    Direct3DLitVertex& out) const;
    void SetNodeMaterial(const QuadtreeNode* node);
    void DrawNodeQuad(const QuadtreeNode* node);
    void DrawNodeFan(const QuadtreeNode* node, int level, const int depths[4]);
    // The midpoints along the shared side of a neighbour refined deeper, in fan order.
    void EmitEdgeVertices(const QuadtreeNode* neighbour, int level, int side, int& count);
    void DrawFan(int count);
    void DrawNormalLines(const Direct3DLitVertex* vertices, const Vector3* normals, int count);
    // The drawn node under the point, down from a block's root; null when the point is not in the block.
    const QuadtreeNode* SearchLeaf(const QuadtreeNode* node, const QuadrantRecord& record, float x,
                                   float y) const;
    // The slot and node of the drawn mesh under the point; false when no resident block holds it.
    bool FindLeaf(float x, float y, int& slot, const QuadtreeNode*& leaf) const;
    // The corners of the drawn square under the point, and its quadrant; false when no resident block holds it.
    bool FindSquare(float x, float y, Vector3 (&corner)[4], const QuadrantRecord*& record) const;
    void ChangeMesh();
    bool FindNodeNormal(const QuadtreeNode* node, int level, const QuadrantRecord& record, float x, float y,
                        Vector3& normal) const;
    Vector3 CornerPoint(const QuadrantRecord& record, const QuadtreeNode* node, int corner) const;
    void DrawDebugOverlays();
    bool HideCoveredNode(QuadtreeNode* node, int level);

    std::unique_ptr<TerrainAtlas> mAtlas;
    std::unique_ptr<DayNightCycle> mDayNight;
    Vector3 mEyePoint{0.0f, 0.0f, 0.0f};
    float mHalfFieldOfView = 0.0f;
    float mNearDistance = 1.0f;
    float mFarDistance = 500.0f;
    float mAspectRatio = 1.0f;
    Matrix4 mViewProjection;
    Matrix4 mViewMatrix;
    Matrix4 mProjection;
    const QuadrantRecord* mSlotRecords[TerrainAtlas::kSlots] = {};
    bool mSlotChanged[TerrainAtlas::kSlots] = {};
    int16_t mCurrentBlock = 0;
    float mDetail = 0.0f;
    uint32_t mTransitionOn = 1;
    int mMode = 0;
    uint8_t mbTopDown = 0;
    uint32_t mWireframe = 0;
    uint32_t mBackfaceCullingOn = 1;
    uint32_t mTriangleCount = 0;
    int16_t mFrameStamp = 1;
    uint8_t mbViewChanged = 1;
    int mCurrentTextureSet = -1;
    std::vector<TerrainTextureSet> mTextureSets;
    std::vector<CullingImage> mCullingImages;
    uint8_t mbShowNormals = 0;
    uint8_t mbDrawPickRay = 0;
    std::vector<std::vector<Direct3DLitVertex>> mDebugLines;
    int mDebugColour = 0;
    Vector3 mPickOrigin{0.0f, 0.0f, 0.0f};
    Vector3 mPickDirection{1.0f, 0.0f, 0.0f};
    Vector3 mLastHit{0.0f, 0.0f, 0.0f};
    Material* mWhiteMaterial = nullptr;
    Material* mBackgroundMaterial = nullptr;
    Material* mOverlayMaterial = nullptr;
    int mWaterMaterialCount = 0;
    Material* mWaterMaterials[kMaxWaterMaterials] = {};
    int32_t mWaterTextureValue = 0;
    int32_t mWaterValue2 = 0;
    int32_t mWaterValue3 = 0;
    float mWaterAmplitudes[2] = {1.0f, 1.0f};
    float mWaterFrequencies[2] = {2.9f, 1.5f};
    float mWaterPhases[2] = {0.0f, 0.5f};
    float mSkyOffsetU = 0.0f;
    float mSkyOffsetV = 0.0f;
    float mSkyScrollU = 0.0f;
    float mSkyScrollV = 0.0f;
    float mSkyTextureScale = 0.0f;
    float mSkyExtraValue = 0.0f;
    float mSkyHeight = 0.0f;
    float mFogStart = 300.0f;
    float mFogEnd = 350.0f;
    uint8_t mbRandomTextures = 1;
    uint32_t mStartView[4] = {};

    std::unique_ptr<QuadtreeBlock[]> mBlocks;
    Vector2 mFootprintPoints[5];
    int mFootprintOrder[5] = {};
    int mFootprintCount = 0;
    float mViewDirectionX = 1.0f;
    float mViewDirectionY = 0.0f;
    float mHorizon[641] = {};
    std::vector<float> mWideHorizon;  // for viewports wider than 640
    float* mHorizonBuffer = mHorizon;
    int mHorizonWidth = 640;
    bool mbLogCullingEdges = false;
    struct HorizonNode
    {
        QuadtreeNode* mNode;
        float mDistance;
        int16_t mSlot;
        int16_t mLevel;
    };
    std::vector<HorizonNode> mHorizonNodes;
    // The water tiles this view hides, by slot and patch; and the working lists of their test.
    std::vector<uint8_t> mWaterHidden[TerrainAtlas::kSlots];
    struct WaterTileReach
    {
        float mDistance;  // squared, across the ground, to the nearest (tiles) or farthest (nodes) point
        int mSlot;
        int mIndex;
    };
    std::vector<WaterTileReach> mWaterTileReach;
    std::vector<WaterTileReach> mNodeReach;
    std::vector<float> mWaterHorizon;
    const QuadrantFile* mWaterListsFile = nullptr;  // the map the lists above have room for
    std::vector<int> mRowLeft;
    std::vector<int> mRowRight;
    // The finest culling image's marked cells row by row, columns mFinestLeft[y] to mFinestRight[y] (none
    // where left > right): what IsSquareVisible reads instead of the image.
    std::vector<int> mFinestLeft;
    std::vector<int> mFinestRight;
    void ClearFinestSpans();
    Material* mCurrentMaterial = nullptr;
    Direct3DLitVertex mQuadVertices[4];
    Direct3DLitVertex mFanVertices[kFanVertices];
    Vector3 mFanNormals[kFanVertices];
    int mFanCursor = 0;
    const QuadrantRecord* mFanRecord = nullptr;
    int mFanAxis = 0;
    Vector3 mFanTileOrigin{0.0f, 0.0f, 0.0f};
    Direct3DLitVertex mSkyVertices[kSkyVertices];
    int mSkyVertexCount = 0;
    DrawStats mStats;
    uint32_t mMeshEpoch = 0;
    uint8_t mbDrawWater = 1;
    std::unique_ptr<WaterSurface> mWaterSurfaces[kWaterSurfaces];
    int mLastWaterOn = -1;
    float mWaterElapsed = 0.0f;
    float mLastAspect = 0.0f;
};
