/*
 * Opening maps the file, copies and checks the header, then walks the tail with a bounds-checked
 * cursor; a step that fails gives the mapping back and leaves the object closed. Heights, normals
 * and ground light are afterwards computed straight from the mapped records, while water patches
 * are copied into lists and the obstacle sets are read from their byte ranges. Point queries go
 * through LocateCell, which turns world units into a record, a cell and an offset within that
 * cell. They test mbOpen first, because mRecords points into the mapping and ends with it.
 */
#include "terrain/QuadrantFile.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "core/Debugger.h"
#include "terrain/GroundCell.h"

namespace
{
// Reads little-endian values from the mapped tail, never past its end.
class TailCursor
{
public:
    TailCursor(const uint8_t* data, std::size_t size, std::size_t offset)
        : mData(data), mSize(size), mOffset(offset)
    {
    }

    bool ReadU32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        // Copied bytewise because tail values need not be aligned: a single 9-byte water patch
        // shifts everything behind it.
        std::memcpy(&value, mData + mOffset, 4);
        mOffset += 4;
        return true;
    }
    bool ReadI32(int32_t& value)
    {
        uint32_t word = 0;
        if (!ReadU32(word))
            return false;
        value = static_cast<int32_t>(word);
        return true;
    }
    bool ReadF32(float& value)
    {
        uint32_t word = 0;
        if (!ReadU32(word))
            return false;
        std::memcpy(&value, &word, 4);
        return true;
    }
    bool ReadU8(uint8_t& value)
    {
        if (Left() < 1)
            return false;
        value = mData[mOffset++];
        return true;
    }
    // Skips `count` records of `bytes` each; false when they do not fit.
    bool Skip(int32_t count, std::size_t bytes)
    {
        // A negative count is treated like zero, as an empty list.
        if (count <= 0)
            return true;
        // The product is formed in 64 bits, so a count of 2147483647 with 8-byte records cannot
        // wrap round and seem to fit.
        if (static_cast<uint64_t>(count) * bytes > Left())
            return false;
        mOffset += static_cast<std::size_t>(count) * bytes;
        return true;
    }
    // Relies on mOffset never passing mSize, or the unsigned difference would wrap; Open checks
    // the size of the records before the tail is walked, and each read checks before it advances.
    std::size_t Left() const { return mSize - mOffset; }
    std::size_t Offset() const { return mOffset; }

private:
    const uint8_t* mData;
    std::size_t mSize;
    std::size_t mOffset;
};

// Walks one obstacle set's stream form (outlines with their holes and visibility graphs, then the region
// list) and notes where it lies.
bool SkipObstacleSet(TailCursor& cursor, ObstacleSetExtent& extent)
{
    // The extent starts at the outline count itself, so an empty set (two zero counts) has a size
    // of 8 bytes.
    extent.mOffset = cursor.Offset();
    int32_t outlines = 0;
    if (!cursor.ReadI32(outlines))
        return false;
    for (int32_t i = 0; i < outlines; ++i)
    {
        int32_t points = 0;
        int32_t holes = 0;
        int32_t nodes = 0;
        if (!cursor.ReadI32(points) || !cursor.Skip(points, 8) || !cursor.ReadI32(holes) ||
            !cursor.Skip(holes, 4) || !cursor.ReadI32(nodes))
            return false;
        // Each node takes at least 12 bytes (two words and a link count), so an oversized node
        // count runs out of data and fails rather than looping on.
        for (int32_t n = 0; n < nodes; ++n)
        {
            int32_t links = 0;
            if (!cursor.Skip(2, 4) || !cursor.ReadI32(links) || !cursor.Skip(links, 8))
                return false;
        }
        // Every outline takes at least 12 bytes: a count that cannot fit ends the walk early.
        if (outlines - i - 1 > 0 && static_cast<uint64_t>(outlines - i - 1) * 12 > cursor.Left())
            return false;
    }
    int32_t regions = 0;
    if (!cursor.ReadI32(regions) || !cursor.Skip(regions, 4))
        return false;
    extent.mOutlineCount = outlines > 0 ? outlines : 0;
    extent.mRegionCount = regions > 0 ? regions : 0;
    extent.mSize = cursor.Offset() - extent.mOffset;
    return true;
}

// trunc(v) clamped to 0..hi; NaN gives 0.
int ClampedIndex(float v, int hi)
{
    // Written as a negated comparison so that NaN lands here too, along with negatives and
    // fractions below 1.
    if (!(v >= 1.0f))
        return 0;
    // Tested before the cast, since converting a float too large for int is undefined.
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(v);
}
}  // namespace

QuadrantFile::QuadrantFile() = default;

QuadrantFile::~QuadrantFile()
{
    Close(true);
}

bool QuadrantFile::Open(const Filename& name)
{
    if (mbOpen)
        Close(true);
    LogLine("opening memory mapped file: ", name.CStr());
    LogLine("creating mapping... ");
    if (!mMapping.Open(name.CStr(), kMaxFileBytes))
    {
        LogLine("*** error opening file: ", name.CStr());
        return false;
    }
    if (mMapping.Size() < static_cast<std::size_t>(kHeaderBytes))
    {
        LogLine("*** quadrant file is too short: ", name.CStr());
        mMapping.Close();
        return false;
    }
    std::memcpy(mHeader, mMapping.Data(), kHeaderBytes);
    if (!CheckHeader())
    {
        mMapping.Close();
        return false;
    }
    // CheckHeader has limited both counts to 3..64, so there are at most 4096 records. The
    // smallest map, 3 by 3, needs 124 + 9 * 60604 = 545560 bytes before its tail.
    const std::size_t records = static_cast<std::size_t>(GetQuadrantsPerRow()) * GetRows();
    if (mMapping.Size() < kHeaderBytes + records * kRecordBytes)
    {
        LogLine("*** quadrant file is too short: ", name.CStr());
        mMapping.Close();
        return false;
    }
    mWorldWidth = static_cast<float>(GetQuadrantsPerRow()) * 1024.0f;
    mCellsPerRow = GetQuadrantsPerRow() * kQuadrantCells;
    mCellsPerColumn = GetRows() * kQuadrantCells;
    // Header and record sizes are both multiples of 4, so the floats in every record keep the
    // alignment of the mapping's start.
    mRecords = reinterpret_cast<const QuadrantRecord*>(mMapping.Data() + kHeaderBytes);
    // mbOpen is still false here, so Close would not release the mapping; a failure is undone by
    // hand.
    if (!ReadTail(name))
    {
        mRecords = nullptr;
        mWaterPatches.clear();
        mMapping.Close();
        return false;
    }
    LogLine("...file initialized");
    static uint32_t opened = 0;
    // The counter is shared by all instances and skips 0 when it wraps, because epoch 0 marks a
    // FileNormalCell that holds nothing.
    opened = opened == UINT32_MAX ? 1 : opened + 1;
    mEpoch = opened;
    mbOpen = true;
    mbMapped = true;
    mbNotReady = false;
    return true;
}

bool QuadrantFile::ReadTail(const Filename& name)
{
    const std::size_t records = static_cast<std::size_t>(GetQuadrantsPerRow()) * GetRows();
    TailCursor cursor(mMapping.Data(), mMapping.Size(), kHeaderBytes + records * kRecordBytes);
    // The order is the file's layout, and && stops at the first part that fails, since later
    // offsets depend on the earlier lengths.
    bool ok = cursor.ReadU32(mTailWord) && SkipObstacleSet(cursor, mObstacles[0]) &&
              cursor.ReadF32(mWaterLevel) && SkipObstacleSet(cursor, mObstacles[1]);
    if (ok)
    {
        // One list per record, empty ones included, so that a quadrant's record index also finds
        // its water patches.
        mWaterPatches.assign(records, {});
        for (std::size_t i = 0; ok && i < records; ++i)
        {
            int32_t count = 0;
            ok = cursor.ReadI32(count);
            if (!ok || count < 1)
                continue;
            // A patch takes 9 bytes in the file, two floats and a byte. Checking the count against
            // what is left before resizing keeps a damaged count from causing a huge allocation.
            ok = static_cast<uint64_t>(count) * 9 <= cursor.Left();
            std::vector<WaterPatch>& list = mWaterPatches[i];
            list.resize(ok ? static_cast<std::size_t>(count) : 0);
            for (int32_t k = 0; ok && k < count; ++k)
                ok = cursor.ReadF32(list[k].mX) && cursor.ReadF32(list[k].mY) &&
                     cursor.ReadU8(list[k].mSizeClass);
        }
    }
    if (ok)
    {
        // The sets are read only once the whole tail has been walked, so their extents are known
        // to lie inside the mapping.
        for (int k = 0; k < 2; ++k)
        {
            const char* bytes = reinterpret_cast<const char*>(mMapping.Data()) + mObstacles[k].mOffset;
            mObstacleSets[k].Read(std::string_view(bytes, mObstacles[k].mSize));
        }
    }
    if (!ok)
    {
        LogLine("*** quadrant file tail is damaged: ", name.CStr());
        mObstacles[0] = {};
        mObstacles[1] = {};
        mObstacleSets[0].Clear();
        mObstacleSets[1].Clear();
        mWaterLevel = -1.0f;
        mTailWord = 0;
    }
    return ok;
}

void QuadrantFile::Close(bool clearObstacles)
{
    if (mbOpen)
    {
        mMapping.Close();
        mRecords = nullptr;
        mWaterPatches.clear();
        // With clearObstacles false, the extents and obstacle sets stay as they were although the
        // mapping is gone.
        if (clearObstacles)
        {
            mObstacles[0] = {};
            mObstacles[1] = {};
            for (ObstacleSet& set : mObstacleSets)
            {
                set.ClearGraphs();
                set.Clear();
            }
        }
        mbOpen = false;
        mbMapped = false;
    }
    mbNotReady = true;
}

// Works on the copy in mHeader, which must be filled first. There is no early return, so one call
// logs every mismatch.
bool QuadrantFile::CheckHeader()
{
    bool ok = true;
    if (mHeader[2] != static_cast<uint32_t>(kQuadrantCells))
    {
        LogLine("quadrant size has changed since this file was created");
        ok = false;
    }
    if (mHeader[3] != static_cast<uint32_t>(kRecordBytes))
    {
        LogLine("quadrant format has changed since this file was created");
        ok = false;
    }
    float version = 0.0f;
    std::memcpy(&version, &mHeader[4], 4);
    if (version != kVersion)
    {
        LogLine("this file was created from version number ", version);
        ok = false;
    }
    const int32_t perRow = GetQuadrantsPerRow();
    // The count is read as signed, so a header word of 2^31 or more turns negative and fails the
    // lower bound.
    if (perRow < 3 || perRow > 64)
    {
        LogLine(" this file has ", perRow, " quadrants per row ");
        ok = false;
    }
    const int32_t rows = GetRows();
    if (rows < 3 || rows > 64)
    {
        LogLine(" this file has ", rows, " rows");
        ok = false;
    }
    return ok;
}

const QuadrantRecord* QuadrantFile::GetRecord(int16_t qx, int16_t qy) const
{
    if (!mbOpen || mbNotReady || !mRecords)
        return nullptr;
    const int x = qx < 0 ? 0 : (qx >= GetQuadrantsPerRow() ? GetQuadrantsPerRow() - 1 : qx);
    const int y = qy < 0 ? 0 : (qy >= GetRows() ? GetRows() - 1 : qy);
    // Records lie row by row: with 4 quadrants per row, (-1, 2) is clamped to (0, 2) and gives
    // record 8.
    return &mRecords[y * GetQuadrantsPerRow() + x];
}

Vector3 QuadrantFile::GetLightDirection(int index) const
{
    if (!mbOpen || index < 0 || index > 7)
        return Vector3(0.0f, 0.0f, 1.0f);
    float v[3];
    // Eight directions of three floats fill words 7 to 30; index 7 starts at word 28 and ends with
    // the header's last word.
    std::memcpy(v, &mHeader[7 + 3 * index], sizeof v);
    return Vector3(v[0], v[1], v[2]);
}

// Callers must check mbOpen first, as mRecords is used untested. For x = 1500 the quadrant is 1,
// the cell 29 (476 / 16 = 29.75), mLowX 1488 and mFx 12. Only the indices are clamped: x = -10
// gives cell 0 with mFx -10, so heights off the map continue the edge triangle's plane.
QuadrantFile::Cell QuadrantFile::LocateCell(float x, float y) const
{
    const int qx = ClampedIndex(x * (1.0f / 1024.0f), GetQuadrantsPerRow() - 1);
    const int qy = ClampedIndex(y * (1.0f / 1024.0f), GetRows() - 1);
    Cell cell;
    cell.mRecord = &mRecords[qy * GetQuadrantsPerRow() + qx];
    cell.mCx = ClampedIndex((x - 1024.0f * qx) * 0.0625f, kQuadrantCells - 1);
    cell.mCy = ClampedIndex((y - 1024.0f * qy) * 0.0625f, kQuadrantCells - 1);
    cell.mLowX = 16.0f * static_cast<float>(64 * qx + cell.mCx);
    cell.mLowY = 16.0f * static_cast<float>(64 * qy + cell.mCy);
    cell.mFx = x - cell.mLowX;
    cell.mFy = y - cell.mLowY;
    return cell;
}

float QuadrantFile::GetHeight(float x, float y) const
{
    if (!mbOpen)
        return 0.0f;
    const Cell c = LocateCell(x, y);
    const QuadrantRecord& r = *c.mRecord;
    const Vector3 p00(0.0f, 0.0f, r.HeightAt(c.mCx, c.mCy));
    const Vector3 p10(16.0f, 0.0f, r.HeightAt(c.mCx + 1, c.mCy));
    const Vector3 p01(0.0f, 16.0f, r.HeightAt(c.mCx, c.mCy + 1));
    const Vector3 p11(16.0f, 16.0f, r.HeightAt(c.mCx + 1, c.mCy + 1));
    // The diagonal runs from p00 to p11. Points on it may take either triangle, as both share that
    // edge. Both corner lists run counterclockwise seen from above.
    if (c.mFx > c.mFy)
        return HeightOnTriangle(p00, p10, p11, c.mFx, c.mFy);
    return HeightOnTriangle(p11, p01, p00, c.mFx, c.mFy);
}

Vector3 QuadrantFile::CellNormal(const Cell& c, bool lower)
{
    const uint8_t* h = c.mRecord->mHeights;
    const int k = QuadrantRecord::kSamples;
    const float h00 = h[c.mCy * k + c.mCx];
    const float h10 = h[c.mCy * k + c.mCx + 1];
    const float h01 = h[(c.mCy + 1) * k + c.mCx];
    const float h11 = h[(c.mCy + 1) * k + c.mCx + 1];
    // This is (-dz/dx, -dz/dy, 1) scaled by the cell width of 16; samples count 2 units each and
    // mHeightBase cancels out. With h00 = 10 and h10 = h11 = 14 the lower triangle gives (-8, 0,
    // 16) before normalizing.
    Vector3 n = lower ? Vector3(2.0f * (h00 - h10), 2.0f * (h10 - h11), 16.0f)
                      : Vector3(2.0f * (h01 - h11), 2.0f * (h00 - h01), 16.0f);
    n.Normalize();
    return n;
}

Vector3 QuadrantFile::GetNormal(float x, float y) const
{
    if (!mbOpen)
        return Vector3(0.0f, 0.0f, 1.0f);
    const Cell c = LocateCell(x, y);
    return CellNormal(c, c.mFx >= c.mFy);
}

// A point of the map finds the cell whose square holds it; one off the map is clamped to an edge cell and
// is not kept, so that the square alone says which cell a later point finds.
Vector3 QuadrantFile::GetNormal(float x, float y, FileNormalCell& cell) const
{
    if (mbOpen && cell.epoch == mEpoch && cell.Holds(x, y))
        return cell.Normal(x, y);
    // Emptied before anything else, so a closed file or a point off the map leaves no reusable
    // cell behind.
    cell.epoch = 0;
    if (!mbOpen)
        return Vector3(0.0f, 0.0f, 1.0f);
    const Cell c = LocateCell(x, y);
    cell.lowX = c.mLowX;
    cell.lowY = c.mLowY;
    cell.highX = c.mLowX + 16.0f;
    cell.highY = c.mLowY + 16.0f;
    // Both triangles are stored, so a later point across the diagonal needs no new lookup.
    cell.lower = CellNormal(c, true);
    cell.upper = CellNormal(c, false);
    if (cell.Holds(x, y))
        cell.epoch = mEpoch;
    return cell.Normal(x, y);
}

uint8_t QuadrantFile::GetGroundLight(float x, float y) const
{
    if (!mbOpen)
        return 0;
    const Cell c = LocateCell(x, y);
    // Takes the sample at the cell's low corner without blending: cell (3, 2) reads index 2 * 65 +
    // 3 = 133.
    return c.mRecord->mGroundLight[c.mCy * QuadrantRecord::kSamples + c.mCx];
}

const std::vector<WaterPatch>* QuadrantFile::GetWaterPatch(int index) const
{
    // The list of lists is empty while closed, so every index gives null then. A returned pointer
    // lasts until the next Open or Close.
    if (index < 0 || static_cast<std::size_t>(index) >= mWaterPatches.size())
        return nullptr;
    return &mWaterPatches[static_cast<std::size_t>(index)];
}

float HeightOnTriangle(const Vector3& a, const Vector3& b, const Vector3& c, float px, float py)
{
    return HeightOnPlane(PlaneOfTriangle(a, b, c), px, py);
}
