/*
 * Loads a map's materials, culling images and quadrant atlas, then keeps the ground mesh around
 * the viewer up to date and answers height queries on it. Load comes first; until an atlas exists
 * the queries return flat defaults. On each tick UpdateResidentQuadrants stores the view, lets the
 * atlas refresh mSlotRecords, and rebuilds and links the affected blocks, while UpdateBackground
 * moves the sky offsets, background colour and water. Height queries search those blocks and fall
 * back on the file. mMeshEpoch is renewed when the mesh changes, which is how a GroundCell kept by
 * a caller goes stale.
 */
#include "terrain/Terrain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "common/renderer/Camera.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "terrain/TerrainContext.h"

namespace
{
// Indexed by the TerrainLOD setting, or by 3 (a value of 8) without settings. The constructor
// copies one entry into mDetail, so a later SetTerrainDetail does not by itself reach a Terrain
// already built.
float gDetailTable[10] = {0.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 24.0f, 28.0f, 32.0f};

// A view transform element that moves less than this leaves the view as it was.
constexpr float kViewEpsilon = 0.0001f;

int TerrainLOD()
{
    const Settings* settings = TheTerrainContext().mSettings;
    return settings ? settings->TerrainLOD : 3;
}

// A text field of at most `size` bytes, cut at its first NUL.
std::string FieldText(const uint8_t* field, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size - 1));
}

void ReadMaterialScript(const char* name)
{
    if (MaterialManager* materials = TheRenderer().mMaterialManager.get())
        materials->ReadMaterialFile(Filename(name));
}

void SetViewportBackground(const Material* material)
{
    Camera* camera = TheTerrainContext().mCamera;
    if (camera && camera->mViewport && material)
        camera->mViewport->SetBackgroundMaterial(TheRenderer(), material);
}
}  // namespace

void SetTerrainDetail(int index, float value)
{
    if (index < 0 || index > 9)
    {
        LogLine("*** Bad detail value.");
        return;
    }
    gDetailTable[index] = value;
}

float GetTerrainDetail(int index)
{
    return gDetailTable[std::clamp(index, 0, 9)];
}

Terrain::Terrain()
    : mDetail(GetTerrainDetail(TerrainLOD())), mBlocks(std::make_unique<QuadtreeBlock[]>(TerrainAtlas::kSlots))
{
    ChangeMesh();
}

Terrain::~Terrain()
{
    Renderer& renderer = TheRenderer();
    for (auto& surface : mWaterSurfaces)
        surface.reset();
    if (mOverlayMaterial)
        renderer.ReleaseMaterial(mOverlayMaterial);
    ReleaseWaterMaterials();
    mAtlas.reset();
    mDayNight.reset();
    ReleaseTextureSets();
}

void Terrain::ReleaseTextureSets()
{
    Renderer& renderer = TheRenderer();
    for (TerrainTextureSet& set : mTextureSets)
    {
        for (Material*& material : set.mMaterials)
        {
            if (material)
                renderer.ReleaseMaterial(material);
            material = nullptr;
        }
    }
    mTextureSets.clear();
}

void Terrain::ReleaseWaterMaterials()
{
    Renderer& renderer = TheRenderer();
    for (Material*& material : mWaterMaterials)
    {
        if (material)
            renderer.ReleaseMaterial(material);
        material = nullptr;
    }
    mWaterMaterialCount = 0;
}

// Owns textureIndexGrid from entry, on failure as well; textureSets is only read during the call.
// Calling it again reuses the atlas and the day/night cycle instead of constructing new ones.
int Terrain::Load(const char* quadrantPath, uint8_t* textureIndexGrid, int textureSetCount,
                  const uint8_t* textureSets, std::size_t textureIndexGridBytes)
{
    ChangeMesh();
    std::unique_ptr<uint8_t[]> grid(textureIndexGrid);
    Renderer& renderer = TheRenderer();
    LogLine("reading terrain from ", quadrantPath ? quadrantPath : "");
    LogLine("creating materials");
    mWhiteMaterial = renderer.GetColorMaterial(Color(255, 255, 255, 255));

    LogLine("terrain textures from kst file");
    ReadMaterialScript("terrain.cxp");
    ReleaseTextureSets();
    const int count = textureSets ? std::max(textureSetCount, 0) : 0;
    mTextureSets.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // A record is 4 bytes skipped here, then twelve 32-byte names: 4 + 12 x 32 = 388. Name 2
        // of record 1 starts at 388 + 4 + 64 = 456.
        const uint8_t* record = textureSets + static_cast<std::size_t>(i) * kTextureRecordBytes;
        for (int k = 0; k < TerrainTextureSet::kMaterials; ++k)
        {
            const std::string name = FieldText(record + 4 + k * kTextureNameBytes, kTextureNameBytes);
            mTextureSets[i].mMaterials[k] = name.empty() ? nullptr : renderer.GetMaterial(name.c_str(), true);
        }
    }
    mCurrentTextureSet = -1;

    renderer.BuildProjectionMatrix(mProjection);
    // This row multiplies the view's z. The kept view looks along -z, so the row's sign is turned
    // to suit.
    for (int c = 0; c < 4; ++c)
        mProjection.m[8 + c] = -mProjection.m[8 + c];

    mPickOrigin = Vector3(0.0f, 0.0f, 0.0f);
    mPickDirection = Vector3(1.0f, 0.0f, 0.0f);

    LogLine("creating culling images");
    mCullingImages.clear();
    for (int k = 0; k < kCullingLevels; ++k)
        mCullingImages.emplace_back(3 << k);
    ClearFinestSpans();

    LogLine("initializing map");
    if (!mAtlas)
        mAtlas = std::make_unique<TerrainAtlas>();
    // The grid passes to the atlas only when there are texture sets to index; otherwise the
    // unique_ptr frees it on return. Any non-zero result from the atlas becomes 1.
    const int result =
        mAtlas->Initialize(quadrantPath, count >= 1 ? grid.release() : nullptr, textureIndexGridBytes) == 0
            ? 0
            : 1;

    if (!mDayNight)
        mDayNight = std::make_unique<DayNightCycle>(this);

    if (result == 0)
    {
        const float side = GetWorldSide();
        mStartView[0] = std::bit_cast<uint32_t>(0.0f);
        mStartView[1] = std::bit_cast<uint32_t>(0.0f);
        mStartView[2] = std::bit_cast<uint32_t>(side);
        mStartView[3] = std::bit_cast<uint32_t>(side);
    }
    return result;
}

Material* Terrain::SetOverlayMaterial(const char* name, const char* script)
{
    Renderer& renderer = TheRenderer();
    if (mOverlayMaterial)
        renderer.ReleaseMaterial(mOverlayMaterial);
    mOverlayMaterial = nullptr;
    if (script)
        ReadMaterialScript(script);
    mOverlayMaterial = renderer.GetMaterial(name, true);
    return mOverlayMaterial;
}

void Terrain::LoadTextures(int count, const char* const* names)
{
    ReleaseWaterMaterials();
    if (count > kMaxWaterMaterials)
    {
        LogLine("*** too many water textures: ", count);
        count = kMaxWaterMaterials;
    }
    if (count < 1 || !names)
    {
        BuildWater();
        return;
    }
    Renderer& renderer = TheRenderer();
    for (int i = 0; i < count; ++i)
    {
        // A null name keeps its index, so later names stay at their own positions and
        // mWaterMaterialCount includes the gap.
        if (!names[i])
            continue;
        const std::string name = names[i];
        ReadMaterialScript((name + ".cxp").c_str());
        mWaterMaterials[i] = renderer.GetMaterial((name + ".bmp").c_str(), true);
    }
    mWaterMaterialCount = count;
    BuildWater();
}

bool Terrain::SetBackgroundColor(int r, int g, int b)
{
    Renderer& renderer = TheRenderer();
    if (mBackgroundMaterial)
        renderer.ReleaseMaterial(mBackgroundMaterial);
    mBackgroundMaterial = renderer.GetColorMaterial(Color(r, g, b, 255));
    SetViewportBackground(mBackgroundMaterial);
    return mBackgroundMaterial != nullptr;
}

void Terrain::SetSkyTextureOffset(float u, float v)
{
    mSkyOffsetU = u;
    mSkyOffsetV = v;
}

void Terrain::SetSkyScrollSpeed(float u, float v)
{
    mSkyScrollU = u;
    mSkyScrollV = v;
}

void Terrain::SetSkyTextureScale(float scale)
{
    mSkyTextureScale = scale;
}

void Terrain::SetSkyHeight(float height)
{
    mSkyHeight = height;
}

void Terrain::SetSkyExtraValue(float value)
{
    mSkyExtraValue = value;
}

void Terrain::SetWaterSettings(int32_t textureValue, int32_t value2, int32_t value3)
{
    mWaterTextureValue = textureValue;
    mWaterValue2 = value2;
    mWaterValue3 = value3;
}

void Terrain::SetWaterLayerSettings(const float amplitudes[2], const float frequencies[2],
                                    const float phases[2])
{
    for (int k = 0; k < 2; ++k)
    {
        mWaterAmplitudes[k] = amplitudes[k];
        mWaterFrequencies[k] = frequencies[k];
        mWaterPhases[k] = phases[k];
    }
}

float Terrain::GetWorldSide() const
{
    return mAtlas && mAtlas->IsInitialized() ? static_cast<float>(mAtlas->GetWorldSize()) : 0.0f;
}

// An atlas that exists is enough here, whereas GetWorldSide also asks for it to be initialized. On
// false x and y are untouched.
bool Terrain::GetWorldSize(float& x, float& y) const
{
    if (!mAtlas)
        return false;
    x = static_cast<float>(mAtlas->GetWorldSize());
    y = x;
    return true;
}

void Terrain::UpdateResidentQuadrants(const Vector3& viewer, const Matrix4& eyeFrame)
{
    // The eye frame's columns are forward, left and up; the terrain's view has x to the right, y up and
    // looks along -z.
    Matrix4 eyeView = eyeFrame;
    if (mbTopDown)
    {
        Transform frame;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                frame.m[3 * row + column] = eyeFrame.m[4 * row + column];
        eyeView = Matrix4(TopDownEyeFrame(frame));
    }
    Matrix4 viewFrame = eyeView;
    for (int row = 0; row < 4; ++row)
    {
        const float* in = eyeView.m + 4 * row;
        float* out = viewFrame.m + 4 * row;
        // Right is minus left and backward is minus forward, on the translation row too. A point
        // 10 ahead and 2 to the left, (10, 2, 0), becomes (-2, 0, -10). Reading from eyeView keeps
        // in[0] intact after out[0] is written.
        out[0] = -in[1];
        out[1] = in[2];
        out[2] = -in[0];
    }
    for (int k = 0; k < 16; ++k)
    {
        // Compared with the stored view, not the last tick's, so slow drift adds up until it
        // counts. The negated test also treats a NaN element as a change.
        if (!(std::fabs(viewFrame.m[k] - mViewMatrix.m[k]) < kViewEpsilon))
        {
            mViewMatrix = viewFrame;
            mbViewChanged = 1;
            break;
        }
    }
    mEyePoint = viewer;
    if (!mAtlas || !mAtlas->IsInitialized())
        return;
    if (!mAtlas->UpdateResidency(mEyePoint, mSlotRecords, mSlotChanged))
    {
        UpdateView();
        return;
    }
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (mSlotChanged[slot])
            BuildBlock(slot);
    }
    // A second pass, because links point at other blocks' roots and those must be rebuilt first.
    // It covers unchanged slots too, since a neighbour of theirs may have come or gone.
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        int16_t qx = 0;
        int16_t qy = 0;
        mAtlas->GetSlotQuadrant(slot, qx, qy);
        if (qx == TerrainAtlas::kFreeSlot || !mSlotRecords[slot])
            continue;
        // Side order is -y, +x, +y, -x: quadrant (4, 7) asks for (4, 6), (5, 7), (4, 8) and (3,
        // 7). A side with no resident quadrant stays null.
        const int16_t around[4][2] = {{qx, static_cast<int16_t>(qy - 1)},
                                      {static_cast<int16_t>(qx + 1), qy},
                                      {qx, static_cast<int16_t>(qy + 1)},
                                      {static_cast<int16_t>(qx - 1), qy}};
        QuadtreeNode* neighbours[4] = {};
        for (int s = 0; s < 4; ++s)
        {
            const int other = mAtlas->GetQuadrantSlot(around[s][0], around[s][1]);
            if (other >= 0 && mSlotRecords[other])
                neighbours[s] = mBlocks[other].Root();
        }
        LinkBlockNeighbours(mBlocks[slot].Root(), neighbours);
    }
    ChangeMesh();
    mbViewChanged = 1;
    UpdateView();
}

void Terrain::UpdateBackground(float seconds)
{
    mSkyOffsetU += seconds * mSkyScrollU;
    mSkyOffsetV += seconds * mSkyScrollV;
    for (float* offset : {&mSkyOffsetU, &mSkyOffsetV})
    {
        // Wraps by whole repeats of 5, so a tiling texture does not jump: 12.5 becomes 2.5. The
        // reset at 50 keeps the loop to nine steps at most.
        if (*offset >= 50.0f)
            *offset = 0.0f;
        while (*offset >= 5.0f)
            *offset -= 5.0f;
    }
    if (mDayNight && mBackgroundMaterial)
    {
        int r = 0;
        int g = 0;
        int b = 0;
        mDayNight->GetBackgroundColor(r, g, b);
        mBackgroundMaterial->SetColor(r, g, b, 255);
        mBackgroundMaterial->SetSpecular(r, g, b, 0);
        mBackgroundMaterial->Update();
        // Repeated on each update, so a viewport that appears after SetBackgroundColor still gets
        // the material.
        SetViewportBackground(mBackgroundMaterial);
    }
    UpdateWater(seconds);
}

float Terrain::GetFileHeight(float x, float y) const
{
    return mAtlas ? mAtlas->GetFileHeight(x, y) : 0.0f;
}

Vector3 Terrain::GetFileNormal(float x, float y) const
{
    return mAtlas ? mAtlas->GetFileNormal(x, y) : Vector3(0.0f, 0.0f, 1.0f);
}

Vector3 Terrain::GetFileNormal(float x, float y, FileNormalCell& cell) const
{
    return mAtlas ? mAtlas->GetFileNormal(x, y, cell) : Vector3(0.0f, 0.0f, 1.0f);
}

bool Terrain::FindSquare(float x, float y, Vector3 (&corner)[4], const QuadrantRecord*& record) const
{
    int slot = 0;
    const QuadtreeNode* leaf = nullptr;
    if (!FindLeaf(x, y, slot, leaf))
        return false;
    record = mSlotRecords[slot];
    for (int k = 0; k < 4; ++k)
        corner[k] = CornerPoint(*record, leaf, k);
    return true;
}

// Corners 0 and 2 are the low and high ends of the diagonal that splits the square. With corner 0
// at (0, 0), point (10, 4) uses corners 0, 1, 2 and (4, 10) uses 0, 2, 3.
float Terrain::GetHeight(float x, float y) const
{
    Vector3 k[4];
    const QuadrantRecord* record = nullptr;
    if (!FindSquare(x, y, k, record))
        return GetFileHeight(x, y);
    // A point on the diagonal lies on the upper triangle, as in GroundCell.
    return (y - k[0].y) < (x - k[0].x) ? HeightOnTriangle(k[0], k[1], k[2], x, y)
                                       : HeightOnTriangle(k[0], k[2], k[3], x, y);
}

namespace
{
// Quadrants on the grid of whole quadrants from the map's corner: their squares either coincide or do not
// meet, and the search's arithmetic on their corners is exact, so a point in a kept square would be found
// in the same square by a fresh search.
bool OnQuadrantGrid(float origin)
{
    // 2048 passes and 1536 does not. Below 4194304, which is 2 to the power 22, floats are at most
    // 0.25 apart, which leaves the corner arithmetic room to stay exact; a NaN fails the
    // comparisons.
    return origin >= 0.0f && origin <= 4194304.0f && std::fmod(origin, 1024.0f) == 0.0f;
}
}  // namespace

float Terrain::GetHeight(float x, float y, GroundCell& cell) const
{
    if (cell.epoch == mMeshEpoch && cell.Holds(x, y))
        return cell.Height(x, y);
    // Zero marks the cell unusable until it is filled, so a failed search cannot leave old planes
    // looking current.
    cell.epoch = 0;
    Vector3 k[4];
    const QuadrantRecord* record = nullptr;
    if (!FindSquare(x, y, k, record))
        return GetFileHeight(x, y);
    cell.lowX = k[0].x;
    cell.lowY = k[0].y;
    cell.highX = k[2].x;
    cell.highY = k[2].y;
    cell.lower = PlaneOfTriangle(k[0], k[1], k[2]);
    cell.upper = PlaneOfTriangle(k[0], k[2], k[3]);
    // Off the grid the planes still answer this call, but the epoch stays 0 and the next call
    // searches again.
    if (OnQuadrantGrid(record->mOriginX) && OnQuadrantGrid(record->mOriginY))
        cell.epoch = mMeshEpoch;
    return cell.Height(x, y);
}

void Terrain::ChangeMesh()
{
    // One count for every terrain, so that a cell kept from one is never taken for another's.
    static uint32_t next = 0;
    // Wrapping skips 0, the value that marks an unusable cell.
    next = next == UINT32_MAX ? 1 : next + 1;
    mMeshEpoch = next;
}

bool Terrain::WriteState(std::ostream& out) const
{
    // Time, u, v: ReadSavedTerrainState relies on this order. Without a day/night cycle 0 is
    // written, which keeps the layout the same, and a single check at the end suffices because a
    // stream's failure sticks.
    binio::WriteF32(out, mDayNight ? mDayNight->GetTime() : 0.0f);
    binio::WriteF32(out, mSkyOffsetU);
    binio::WriteF32(out, mSkyOffsetV);
    if (!out)
    {
        LogLine("*** couldn't write the terrain state");
        return false;
    }
    return true;
}

namespace
{
struct SavedTerrainState
{
    float mTime = 0.0f;
    float mSkyOffsetU = 0.0f;
    float mSkyOffsetV = 0.0f;
};

bool ReadSavedTerrainState(std::istream& in, SavedTerrainState& state)
{
    if (!binio::ReadF32(in, state.mTime) || !binio::ReadF32(in, state.mSkyOffsetU) ||
        !binio::ReadF32(in, state.mSkyOffsetV))
    {
        LogLine("*** couldn't read the terrain state");
        return false;
    }
    // The bytes of an infinity or NaN read without error, so they are caught here before they can
    // reach the offsets or the clock.
    if (!std::isfinite(state.mTime) || !std::isfinite(state.mSkyOffsetU) || !std::isfinite(state.mSkyOffsetV))
    {
        LogLine("*** terrain state is damaged");
        return false;
    }
    return true;
}
}  // namespace

bool Terrain::ReadState(std::istream& in)
{
    // Read in full into a local first, so a short or damaged state changes nothing in the terrain.
    SavedTerrainState state;
    if (!ReadSavedTerrainState(in, state))
        return false;
    mSkyOffsetU = state.mSkyOffsetU;
    mSkyOffsetV = state.mSkyOffsetV;
    if (mDayNight)
        mDayNight->SetTime(state.mTime);
    return true;
}

bool Terrain::ReadStateAside(std::istream& in)
{
    SavedTerrainState state;
    // Consumes the same bytes as ReadState, leaving the stream at whatever follows.
    return ReadSavedTerrainState(in, state);
}
