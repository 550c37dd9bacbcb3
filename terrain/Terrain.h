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
#include "common/math/Vector3.h"
#include "common/renderer/Direct3DLitVertex.h"
#include "terrain/CullingImage.h"
#include "terrain/DayNightCycle.h"
#include "terrain/TerrainAtlas.h"

class Material;

// Twelve materials of one texture record: four variants of the plain ground, then the eight transitions.
struct TerrainTextureSet
{
    static constexpr int kMaterials = 12;
    Material* mMaterials[kMaterials] = {};
};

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

    // Each tick: the view transform and the eye; keeps the 3 x 3 quadrants around the eye resident.
    void UpdateResidentQuadrants(const Vector3& viewer, const Matrix4& viewFrame);
    // Each tick: the sky's offsets and the background colour of the day/night cycle.
    void UpdateBackground(float seconds);
    // Drawing is not done yet: no triangles.
    int Draw();

    // Ground queries on the quadrant file (x and y clamped to the map).
    float GetFileHeight(float x, float y) const;
    Vector3 GetFileNormal(float x, float y) const;
    // The ground height at a point; from the file while no drawn mesh exists.
    float GetHeight(float x, float y) const;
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

    // Drawing switches of the console.
    void ToggleWireframe() { mWireframe = mWireframe ? 0 : 1; }
    void ToggleTransition() { mTransitionOn = mTransitionOn ? 0 : 1; }
    // Logs "backface culling is on" or "backface culling is off".
    void ToggleBackfaceCulling();
    void ToggleNormals() { mbShowNormals = mbShowNormals ? 0 : 1; }
    void TogglePickRay() { mbDrawPickRay = mbDrawPickRay ? 0 : 1; }
    // The next draw selects its detail again.
    void MarkChanged() { mbViewChanged = 1; }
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

    // What loading and the per-tick update left behind.
    int GetTextureSetCount() const { return static_cast<int>(mTextureSets.size()); }
    const TerrainTextureSet& GetTextureSet(int index) const { return mTextureSets[index]; }
    int GetWaterMaterialCount() const { return mWaterMaterialCount; }
    Material* GetWaterMaterial(int index) const { return mWaterMaterials[index]; }
    Material* GetOverlayMaterial() const { return mOverlayMaterial; }
    Material* GetBackgroundMaterial() const { return mBackgroundMaterial; }
    Material* GetWhiteMaterial() const { return mWhiteMaterial; }
    const Vector3& GetEyePoint() const { return mEyePoint; }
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
    void ReleaseTextureSets();
    void ReleaseWaterMaterials();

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
};
