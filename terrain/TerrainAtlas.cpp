/*
 * Maps world coordinates to quadrants of an open map file and keeps the nine quadrants around the
 * eye in slots. Initialize finds or expands the file, checks its side and empties the slots; after
 * that, UpdateResidency frees slots that fell out of range and fills them again through Assign.
 * mSlotTable leads from quadrant to slot, mSlotQuadrantX and mSlotQuadrantY lead back, and
 * mFreeStack holds the unused slots below mFreeCount, so a change to one has to be matched in the
 * others.
 */
#include "terrain/TerrainAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/Debugger.h"
#include "core/Huffman.h"
#include "core/Settings.h"
#include "platform/sys/FileSystem.h"
#include "terrain/TerrainContext.h"

namespace
{
// The settings' temporary folder, empty without settings.
const char* TemporaryFolder()
{
    const Settings* settings = TheTerrainContext().mSettings;
    return settings ? settings->TempPath : "";
}

// The name of a quadrant file's compressed form.
Filename CompressedForm(const Filename& name)
{
    Filename compressed(name);
    compressed.SetExtension("tgz");
    return compressed;
}

// Nearest integer of v clamped to 0..hi; NaN gives 0.
int RoundedIndex(float v, int hi)
{
    // The negated test also catches NaN, for which any comparison is false.
    if (!(v >= 0.5f))
        return 0;
    // Tested before the conversion, so a huge or infinite v never reaches lrint.
    if (v >= static_cast<float>(hi))
        return hi;
    // In the default rounding mode halves go to the even integer: 1.5 and 2.5 both give 2.
    return static_cast<int>(std::lrint(v));
}
}  // namespace

TerrainAtlas::TerrainAtlas()
{
    for (int16_t& entry : mSlotTable)
        entry = -1;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        mSlotQuadrantX[slot] = kFreeSlot;
        mSlotQuadrantY[slot] = kFreeSlot;
        // Slots are popped from the top, so slot 8 is handed out first.
        mFreeStack[slot] = static_cast<int16_t>(slot);
    }
}

TerrainAtlas::~TerrainAtlas()
{
    CloseFile();
}

void TerrainAtlas::CloseFile()
{
    // The file is closed before the expansion it may have been opened from is removed.
    mFile.reset();
    DeleteTemporaryFile();
}

int TerrainAtlas::Initialize(const char* name, uint8_t* textureIndexGrid, std::size_t gridBytes)
{
    // Owned from the first line, so each early return frees the caller's grid.
    std::unique_ptr<uint8_t[]> grid(textureIndexGrid);
    if (mFile)
        CloseFile();
    Filename found;
    if (!name || !FindQuadrantFile(Filename(name), found))
        return 1;
    auto file = std::make_unique<QuadrantFile>();
    if (!file->Open(found))
    {
        DeleteTemporaryFile();
        return 1;
    }
    const int32_t quadrants = QuadrantsPerSideOf(*file);
    if (quadrants == 0)
    {
        // Closed by hand here because the local would otherwise outlive the deletion below.
        file.reset();
        DeleteTemporaryFile();
        return 1;
    }
    const int32_t cells = quadrants * QuadrantFile::kQuadrantCells;

    // A new map starts with nothing resident.
    for (int16_t& entry : mSlotTable)
        entry = -1;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        mSlotQuadrantX[slot] = kFreeSlot;
        mSlotQuadrantY[slot] = kFreeSlot;
        mFreeStack[slot] = static_cast<int16_t>(slot);
    }
    mFreeCount = kSlots;

    // The map's members are set only now, when the file has opened and its side has been accepted.
    mFile = std::move(file);
    mCellsPerSide = cells;
    mQuadrantsPerSide = quadrants;
    mWorldSize = mQuadrantsPerSide * 1024;
    // The eye is kept one quadrant away from the border so that it has neighbours on each side. A
    // map of 8 quadrants is 8192 units wide and holds the eye within 1024 to 7168.
    mEyeMinX = 1024.0f;
    mEyeMinY = 1024.0f;
    mEyeMaxX = static_cast<float>(mWorldSize - 1024);
    mEyeMaxY = static_cast<float>(mWorldSize - 1024);
    // One grid entry spans two cells, so 512 cells give a side of 256.
    mGridSide = cells * 16 / 32;
    const std::size_t needed = static_cast<std::size_t>(mGridSide) * mGridSide;
    // With the default kGridSizeUnknown this test cannot fail, and the caller vouches for the
    // size.
    if (grid && gridBytes < needed)
    {
        LogLine("*** texture index grid is too small: ", gridBytes, " bytes for ", mGridSide, " x ",
                mGridSide);
        grid.reset();
    }
    mGrid = std::move(grid);
    LogLine("atlas is initialized");
    mbInitialized = true;
    return 0;
}

int32_t TerrainAtlas::QuadrantsPerSideOf(const QuadrantFile& file)
{
    // A map of zero cells passes the first two tests and is refused as too small.
    const int32_t cells = file.GetCellsPerRow();
    if (file.GetCellsPerColumn() != cells)
        LogLine("ERROR: map is not square.");
    else if (cells % QuadrantFile::kQuadrantCells != 0)
        LogLine("ERROR: map is not a multiple of quadrant size: ", cells, ":", QuadrantFile::kQuadrantCells);
    else if (cells / QuadrantFile::kQuadrantCells > kMaxSide)
        LogLine("ERROR: map is too big:", cells);
    else if (cells / QuadrantFile::kQuadrantCells < 3)
        LogLine("ERROR: map is too small:", cells);
    else
        return cells / QuadrantFile::kQuadrantCells;
    return 0;
}

bool TerrainAtlas::ReadWorldSizeAside(const char* name, int32_t& worldSize)
{
    worldSize = 0;
    const Filename path(name ? name : "");
    if (platform::FileExists(path.CStr()))
    {
        QuadrantFile file;
        const int32_t quadrants = file.Open(path) ? QuadrantsPerSideOf(file) : 0;
        worldSize = quadrants * 1024;
        return quadrants != 0;
    }
    if (platform::ResolveExistingPath(CompressedForm(path).CStr()))
        return true;
    LogLine("*** no quadrant file ", path.CStr());
    return false;
}

bool TerrainAtlas::FindQuadrantFile(const Filename& name, Filename& found)
{
    // An uncompressed file takes precedence, and nothing is expanded for it.
    if (platform::FileExists(name.CStr()))
    {
        found = name;
        return true;
    }
    const Filename compressed = CompressedForm(name);
    const std::optional<std::string> input = platform::ResolveExistingPath(compressed.CStr());
    if (!input)
        return false;

    Filename output(compressed);
    output.SetExtension("tgf");
    output.SetDirectory(TemporaryFolder());
    const std::string outputPath = platform::NativePathForWriting(output.CStr());
    std::FILE* in = std::fopen(input->c_str(), "rb");
    if (!in)
        return false;
    std::FILE* out = std::fopen(outputPath.c_str(), "wb");
    if (!out)
    {
        std::fclose(in);
        return false;
    }
    const bool decoded = HuffmanDecodeFile(in, out);
    std::fclose(in);
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    const bool written = std::fclose(out) == 0;
    if (!decoded || !written)
    {
        // A partial expansion is never mapped.
        LogLine("*** couldn't expand compressed terrain file: ", compressed.CStr());
        platform::RemoveFile(output.CStr());
        return false;
    }
    if (!platform::FileExists(output.CStr()))
        return false;
    DeleteTemporaryFile();
    // Remembered so that CloseFile, or an Initialize that fails later, removes the expansion.
    mTemporaryFile = output;
    found = output;
    return true;
}

void TerrainAtlas::DeleteTemporaryFile()
{
    if (!mTemporaryFile.IsEmpty())
    {
        platform::RemoveFile(mTemporaryFile.CStr());
        mTemporaryFile = "";
    }
}

int16_t TerrainAtlas::QuadrantIndex(float coordinate) const
{
    if (mQuadrantsPerSide <= 0)
        return 0;
    const float v = coordinate * (1.0f / 1024.0f);
    // Below the map (and NaN or infinity) is quadrant 0; beyond it wraps.
    if (!(v >= 1.0f) || !std::isfinite(v))
        return 0;
    // The wrap is done in float, before the narrowing, so a far coordinate cannot overflow
    // int16_t. With 8 quadrants, 5000 gives 4 and 9216 gives 9, which wraps to 1.
    return static_cast<int16_t>(std::fmod(std::trunc(v), static_cast<float>(mQuadrantsPerSide)));
}

bool TerrainAtlas::IsResident(int16_t qx, int16_t qy) const
{
    return GetQuadrantSlot(qx, qy) > -1;
}

int TerrainAtlas::GetQuadrantSlot(int16_t qx, int16_t qy) const
{
    // Without the check, a qy of 64 would read the next row's entry: (2, 64) and (3, 0) share
    // index 192.
    if (qx < 0 || qy < 0 || qx >= mQuadrantsPerSide || qy >= mQuadrantsPerSide)
        return -1;
    // The stride is kMaxSide whatever the map's side, so Assign and UpdateResidency must index the
    // same way.
    return mSlotTable[qx * kMaxSide + qy];
}

void TerrainAtlas::GetSlotQuadrant(int slot, int16_t& qx, int16_t& qy) const
{
    if (slot < 0 || slot >= kSlots)
    {
        qx = kFreeSlot;
        qy = kFreeSlot;
        return;
    }
    qx = mSlotQuadrantX[slot];
    qy = mSlotQuadrantY[slot];
}

void TerrainAtlas::GetEyeQuadrant(uint16_t& qx, uint16_t& qy) const
{
    // Uses the clamped eye of the last UpdateResidency, without the cap applied there: on the far
    // bound of 8 quadrants this gives 7, while the resident block is centred on 6.
    qx = static_cast<uint16_t>(QuadrantIndex(mEyeX));
    qy = static_cast<uint16_t>(QuadrantIndex(mEyeY));
}

// records[] is written only for slots that receive a quadrant, so the caller has to keep the array
// between calls. Before Initialize has succeeded, neither array is touched.
bool TerrainAtlas::UpdateResidency(const Vector3& eye, const QuadrantRecord* records[kSlots],
                                   bool changed[kSlots])
{
    if (!mbInitialized)
        return false;
    float x = eye.x;
    float y = eye.y;
    // NaN goes to the low bound like a point below it.
    if (!(x >= mEyeMinX))
        x = mEyeMinX;
    if (x > mEyeMaxX)
        x = mEyeMaxX;
    if (!(y >= mEyeMinY))
        y = mEyeMinY;
    if (y > mEyeMaxY)
        y = mEyeMaxY;
    mEyeX = x;
    mEyeY = y;
    // An eye on the far bound lies on the last quadrant's edge: its neighbourhood is still the three
    // quadrants before the edge, so nine quadrants stay resident.
    const int16_t last = static_cast<int16_t>(mQuadrantsPerSide - 2);
    const int16_t qx = std::min(QuadrantIndex(x), last);
    const int16_t qy = std::min(QuadrantIndex(y), last);

    // Freeing comes before assigning, since a full cache has no slot to give. When the centre
    // moves from 3 to 4 in x, the three slots of column 2 are released here and then take column
    // 5.
    for (int slot = 0; slot < kSlots && mFreeCount < kSlots; ++slot)
    {
        const int16_t sx = mSlotQuadrantX[slot];
        const int16_t sy = mSlotQuadrantY[slot];
        // kFreeSlot is larger than any quadrant index, so the comparison picks out occupied slots.
        if (sx < kFreeSlot && sy < kFreeSlot && (std::abs(sx - qx) > 1 || std::abs(sy - qy) > 1))
        {
            mSlotTable[sx * kMaxSide + sy] = -1;
            mSlotQuadrantX[slot] = kFreeSlot;
            mSlotQuadrantY[slot] = kFreeSlot;
            mFreeStack[mFreeCount++] = static_cast<int16_t>(slot);
        }
    }

    // The centre comes first, then its neighbours.
    static constexpr int kOrder[kSlots][2] = {{0, 0},  {-1, 1}, {-1, 0}, {-1, -1}, {0, 1},
                                              {0, -1}, {1, 1},  {1, 0},  {1, -1}};
    bool any = false;
    for (const auto& step : kOrder)
    {
        const int16_t x2 = static_cast<int16_t>(qx + step[0]);
        const int16_t y2 = static_cast<int16_t>(qy + step[1]);
        const int slot = GetQuadrantSlot(x2, y2);
        if (slot < 0)
        {
            // Assign returns nothing; a lower free count is the sign that it took a slot.
            const int16_t before = mFreeCount;
            Assign(x2, y2, records);
            if (mFreeCount < before)
            {
                // The popped slot number still stands just above the top of the stack, so it can
                // be read back here.
                changed[mFreeStack[mFreeCount]] = true;
                any = true;
            }
        }
        else
        {
            changed[slot] = false;
        }
    }
    return any;
}

void TerrainAtlas::Assign(int16_t qx, int16_t qy, const QuadrantRecord* records[kSlots])
{
    if (mFreeCount < 1)
    {
        LogLine("uh-oh, logic error -- no room in quadrant cache");
        return;
    }
    // The eye is clamped one quadrant inside the map, so its neighbours always lie on it.
    if (qx < 0 || qy < 0 || qx >= mQuadrantsPerSide || qy >= mQuadrantsPerSide)
        return;
    --mFreeCount;
    const int16_t slot = mFreeStack[mFreeCount];
    mSlotQuadrantX[slot] = qx;
    mSlotQuadrantY[slot] = qy;
    mSlotTable[qx * kMaxSide + qy] = slot;
    records[slot] = mFile->GetRecord(qx, qy);
}

float TerrainAtlas::GetFileHeight(float x, float y) const
{
    if (!mFile)
        return 0.0f;
    const float side = static_cast<float>(mWorldSize);
    // fmin and fmax pass over a NaN operand, so a NaN coordinate ends up at the far edge.
    return mFile->GetHeight(std::fmax(0.0f, std::fmin(x, side)), std::fmax(0.0f, std::fmin(y, side)));
}

Vector3 TerrainAtlas::GetFileNormal(float x, float y) const
{
    if (!mFile)
        return Vector3(0.0f, 0.0f, 1.0f);
    // Unlike the height lookup, the coordinates are handed on unclamped.
    return mFile->GetNormal(x, y);
}

Vector3 TerrainAtlas::GetFileNormal(float x, float y, FileNormalCell& cell) const
{
    if (!mFile)
        return Vector3(0.0f, 0.0f, 1.0f);
    return mFile->GetNormal(x, y, cell);
}

int TerrainAtlas::GetTextureIndex(float x, float y) const
{
    if (!mGrid || mGridSide <= 0)
        return 0;
    const int n = mGridSide;
    const int xi = RoundedIndex(x / 32.0f, n - 1);
    const int yi = RoundedIndex(y / 32.0f, n - 1);
    // Rows are stored from the highest y down, hence the flip. With a side of 256, the point (100,
    // 40) rounds to column 3 and yi 1, so row 254 and entry 65027. A stored 0 comes out as -1.
    return static_cast<int>(mGrid[static_cast<std::size_t>(n - 1 - yi) * n + xi]) - 1;
}
