// The terrain's index of quadrants and its cache of the nine around the eye: finds (and expands) the
// quadrant file, owns it, knows the map's size and keeps the texture-index grid of the scenario.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/math/Vector3.h"
#include "core/Filename.h"
#include "terrain/QuadrantFile.h"

class TerrainAtlas
{
public:
    static constexpr int kSlots = 9;
    static constexpr int kMaxSide = 64;
    static constexpr int16_t kFreeSlot = 9999;

    TerrainAtlas();
    ~TerrainAtlas();
    TerrainAtlas(const TerrainAtlas&) = delete;
    TerrainAtlas& operator=(const TerrainAtlas&) = delete;

    static constexpr std::size_t kGridSizeUnknown = static_cast<std::size_t>(-1);

    // Opens the map. The grid (one byte per 32 x 32 units, row 0 the highest y; allocated with new[])
    // is taken over and may be null; one shorter than the map needs is dropped. 0 on success, 1 on
    // failure.
    int Initialize(const char* name, uint8_t* textureIndexGrid, std::size_t gridBytes = kGridSizeUnknown);
    // The file to map: the name itself, else its ".tgz" form expanded into the temporary folder.
    bool FindQuadrantFile(const Filename& name, Filename& found);
    // The map's side in quadrants as Initialize takes it from an open file (square, 3 to kMaxSide
    // quadrants); 0, logged, when it cannot be used.
    static int32_t QuadrantsPerSideOf(const QuadrantFile& file);
    // The side in world units of the map Initialize would open for `name`, read aside: nothing expanded,
    // no terrain made. 0 when only the ".tgz" form is there, whose side cannot be told without expanding
    // it. False, logged, when neither can be used.
    static bool ReadWorldSizeAside(const char* name, int32_t& worldSize);
    void DeleteTemporaryFile();

    int16_t QuadrantIndex(float coordinate) const;
    bool IsResident(int16_t qx, int16_t qy) const;
    int GetQuadrantSlot(int16_t qx, int16_t qy) const;
    void GetSlotQuadrant(int slot, int16_t& qx, int16_t& qy) const;
    void GetEyeQuadrant(uint16_t& qx, uint16_t& qy) const;
    // Makes the 3 x 3 quadrants around the eye resident; records[] and changed[] are indexed by slot.
    // True when a slot received a new quadrant.
    bool UpdateResidency(const Vector3& eye, const QuadrantRecord* records[kSlots], bool changed[kSlots]);

    float GetFileHeight(float x, float y) const;
    Vector3 GetFileNormal(float x, float y) const;
    Vector3 GetFileNormal(float x, float y, FileNormalCell& cell) const;
    // The texture set index at a point (-1 for none); 0 without a grid.
    int GetTextureIndex(float x, float y) const;

    bool IsInitialized() const { return mbInitialized; }
    int32_t GetWorldSize() const { return mWorldSize; }
    int32_t GetQuadrantsPerSide() const { return mQuadrantsPerSide; }
    int32_t GetCellsPerSide() const { return mCellsPerSide; }
    int32_t GetGridSide() const { return mGridSide; }
    int16_t GetFreeCount() const { return mFreeCount; }
    QuadrantFile* GetQuadrantFile() const { return mFile.get(); }
    const Filename& GetTemporaryFile() const { return mTemporaryFile; }

private:
    void Assign(int16_t qx, int16_t qy, const QuadrantRecord* records[kSlots]);
    void CloseFile();

    int16_t mSlotTable[kMaxSide * kMaxSide];
    int16_t mSlotQuadrantX[kSlots];
    int16_t mSlotQuadrantY[kSlots];
    bool mbInitialized = false;
    int16_t mFreeCount = kSlots;
    int16_t mFreeStack[kSlots];
    int32_t mWorldSize = 0;
    int32_t mQuadrantsPerSide = 0;
    int32_t mCellsPerSide = 0;
    float mEyeX = 0.0f;
    float mEyeY = 0.0f;
    std::unique_ptr<QuadrantFile> mFile;
    std::unique_ptr<uint8_t[]> mGrid;
    int32_t mGridSide = 0;
    float mEyeMinX = 1024.0f;
    float mEyeMinY = 1024.0f;
    float mEyeMaxX = 0.0f;
    float mEyeMaxY = 0.0f;
    Filename mTemporaryFile;
};
