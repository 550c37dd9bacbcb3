// A map's terrain quadrant file, mapped read-only and used in place: the header, the quadrant records and
// the tail (obstacle sets, water level, water patches), with height, normal and light queries on the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/math/Vector3.h"
#include "core/Filename.h"
#include "platform/sys/MappedFile.h"
#include "terrain/FileNormalCell.h"
#include "terrain/Polyline2.h"

static_assert(std::endian::native == std::endian::little, "quadrant records are used in place");

// One node of a quadrant's level-of-detail quadtree as the file stores it.
struct QuadtreeNodeEntry
{
    uint16_t mUpperNormal;  // triangle (corner 0, corner 2, corner 3)
    uint16_t mLowerNormal;  // triangle (corner 0, corner 1, corner 2)
    float mError;
};

// One quadrant of the file: 64 x 64 cells of 16 units with 65 x 65 samples, read in place.
struct QuadrantRecord
{
    static constexpr int kSamples = 65;
    static constexpr int kNodeCount = 5461;

    float mOriginX;
    float mOriginY;
    float mHeightBase;
    QuadtreeNodeEntry mNodes[kNodeCount];
    uint8_t mHeights[kSamples * kSamples];
    uint8_t mPadding1;
    uint16_t mNormals[kSamples * kSamples];
    uint8_t mGroundLight[kSamples * kSamples];
    uint8_t mPadding2[3];

    float HeightAt(int x, int y) const { return mHeightBase + 2.0f * mHeights[y * kSamples + x]; }
};

static_assert(sizeof(QuadrantRecord) == 60604);
static_assert(offsetof(QuadrantRecord, mHeights) == 43700);
static_assert(offsetof(QuadrantRecord, mNormals) == 47926);
static_assert(offsetof(QuadrantRecord, mGroundLight) == 56376);

// One water tile place of a quadrant.
struct WaterPatch
{
    float mX = 0.0f;
    float mY = 0.0f;
    uint8_t mSizeClass = 0;
};

// Where one obstacle set lies in the file's tail; the outlines are read from there by the path finding.
struct ObstacleSetExtent
{
    std::size_t mOffset = 0;
    std::size_t mSize = 0;
    int32_t mOutlineCount = 0;
    int32_t mRegionCount = 0;
};

class QuadrantFile
{
public:
    static constexpr int kHeaderWords = 31;
    static constexpr int kHeaderBytes = kHeaderWords * 4;
    static constexpr int kQuadrantCells = 64;
    static constexpr int kRecordBytes = 60604;
    static constexpr float kVersion = 1.2f;
    // Larger files than 64 x 64 quadrants and a generous tail are refused before mapping.
    static constexpr std::size_t kMaxFileBytes =
        std::size_t(kHeaderBytes) + 4096u * kRecordBytes + (64u << 20);

    QuadrantFile();
    ~QuadrantFile();
    QuadrantFile(const QuadrantFile&) = delete;
    QuadrantFile& operator=(const QuadrantFile&) = delete;

    // Maps the file, checks its header and size and reads its tail; false (with log lines) when it
    // cannot be used. An open file is closed first.
    bool Open(const Filename& name);
    void Close(bool clearObstacles = true);
    bool IsOpen() const { return mbOpen; }
    // Runs every header check, logging each failure.
    bool CheckHeader();

    // The record of quadrant (qx, qy), clamped to the map; null while no file is open.
    const QuadrantRecord* GetRecord(int16_t qx, int16_t qy) const;
    // Light direction 0..7 from the header; (0, 0, 1) outside that or while closed.
    Vector3 GetLightDirection(int index) const;

    float GetHeight(float x, float y) const;
    Vector3 GetNormal(float x, float y) const;
    // The same for one who asks near where it asked last and keeps `cell` between the questions.
    Vector3 GetNormal(float x, float y, FileNormalCell& cell) const;
    uint8_t GetGroundLight(float x, float y) const;

    // The water patches of quadrant i (record order); null outside the map.
    const std::vector<WaterPatch>* GetWaterPatch(int index) const;
    float GetWaterLevel() const { return mWaterLevel; }
    uint32_t GetTailWord() const { return mTailWord; }
    const ObstacleSetExtent& GetObstacleSet(int which) const { return mObstacles[which & 1]; }
    // The outlines of obstacle set 0 or 1, read with the tail (empty when damaged).
    ObstacleSet& GetObstacles(int which) { return mObstacleSets[which & 1]; }

    int32_t GetQuadrantsPerRow() const { return static_cast<int32_t>(mHeader[0]); }
    int32_t GetRows() const { return static_cast<int32_t>(mHeader[1]); }
    int32_t GetCellsPerRow() const { return mCellsPerRow; }
    int32_t GetCellsPerColumn() const { return mCellsPerColumn; }
    float GetWorldWidth() const { return mWorldWidth; }
    const uint8_t* GetMappedBytes() const { return mMapping.Data(); }

    // When off, walkability ignores the obstacle sets.
    uint8_t mObstaclesEnabled = 1;

private:
    struct Cell
    {
        const QuadrantRecord* mRecord;
        int mCx;
        int mCy;
        float mLowX;  // the cell's corner in the world
        float mLowY;
        float mFx;
        float mFy;
    };
    // The record and cell of a point, clamped to the map.
    Cell LocateCell(float x, float y) const;
    // The unit normal of the cell's triangle below the diagonal (with it) or above.
    static Vector3 CellNormal(const Cell& cell, bool lower);
    bool ReadTail(const Filename& name);

    uint32_t mHeader[kHeaderWords] = {};
    const QuadrantRecord* mRecords = nullptr;
    uint32_t mTailWord = 0;
    float mWaterLevel = -1.0f;
    ObstacleSetExtent mObstacles[2];
    ObstacleSet mObstacleSets[2];
    std::vector<std::vector<WaterPatch>> mWaterPatches;
    float mWorldWidth = 0.0f;
    bool mbOpen = false;
    bool mbMapped = false;
    platform::MappedFile mMapping;
    int32_t mCellsPerColumn = 0;
    int32_t mCellsPerRow = 0;
    bool mbNotReady = true;
    // Counts the opens of every file, so that a kept cell is never taken for another file's.
    uint32_t mEpoch = 0;
};

// Height at (px, py) of the plane through a, b and c; 0 for a near-vertical plane.
float HeightOnTriangle(const Vector3& a, const Vector3& b, const Vector3& c, float px, float py);
