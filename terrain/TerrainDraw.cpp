// The terrain's frame: render states, the level-of-detail and culling passes when the view moved, the
// sky, the ground, the debug overlays and the water; forcing full detail over an area.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/math/MathCore.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gfx/Device3D.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainContext.h"
#include "terrain/TerrainGeometry.h"

namespace gfx = platform::gfx;

namespace
{
// Horizon culling runs when the view is pitched further than this (radians) from level.
constexpr float kHorizonCullAngle = 0.05f;
// Cells of 16 units along the side of each size of water tile, so the tiles are 128, 64 and 32
// units wide.
constexpr int kWaterCells[3] = {8, 4, 2};
// Divided by the distance in SelectNodeDetail, this still gives a ratio far above ordinary detail
// limits, so the node is refined.
constexpr float kForcedError = 1e9f;

const Settings* GameSettings()
{
    return TheTerrainContext().mSettings;
}

void DrawLines(const Direct3DLitVertex* vertices, int count)
{
    Renderer& renderer = TheRenderer();
    // A line list needs whole pairs, so the lowest bit of the count is dropped: 5 vertices draw as
    // 4.
    if (renderer.mDevice && count >= 2)
        renderer.mDevice->DrawPrimitive(gfx::PrimitiveType::LineList, gfx::VertexType::LitVertex, vertices,
                                        count & ~1, 0);
}
}  // namespace

// Returns the number of triangles drawn. Node selection is kept between frames and redone only
// when mbViewChanged is set, so anything that alters what should be selected has to set that flag.
int Terrain::Draw()
{
    Renderer& renderer = TheRenderer();
    const Settings* settings = GameSettings();
    // SetNodeMaterial reseeds the shared generator for each plain tile when random textures are
    // on. This value, drawn beforehand, reseeds it at the end of the frame, so later users of Rand
    // do not get the last tile's sequence.
    const uint32_t seed = mbRandomTextures ? static_cast<uint32_t>(Rand()) : 0;
    mTriangleCount = 0;
    // Other drawing may have changed the renderer's material since the last frame, so the
    // remembered one is dropped and the first node sets its own.
    mCurrentMaterial = nullptr;
    mCurrentTextureSet = -1;
    mStats.mNodesDrawn = 0;
    mStats.mFans = 0;
    mStats.mWaterTiles = 0;
    mStats.mSkyDrawn = false;
    mDetail = GetTerrainDetail(settings ? settings->TerrainLOD : 3);

    RenderStateCache& states = renderer.mRenderStateCache;
    states.SetTextureWrapU(RenderStateWrapUOff);
    states.SetTextureWrapV(RenderStateWrapVOff);
    states.SetPerspectiveCorrect(RenderStatePerspectiveOn);
    if (settings && settings->AntiAlias == 1)
        states.SetAntiAliasing(RenderStateAntiAliasingOn);
    states.SetSpecular(RenderStateSpecularOff);
    states.SetCull(RenderStateCullCCW);
    if (!settings || settings->FogOn)
    {
        int r = 0, g = 0, b = 0;
        if (mDayNight)
            mDayNight->GetBackgroundColor(r, g, b);
        states.SetFog(RenderStateFogOn);
        states.SetFogMode(RenderStateFogModeLinear);
        // Each channel is cut to a byte and packed below a full alpha: 16, 32, 48 becomes
        // 0xFF102030.
        states.SetFogColor(0xFF000000ul | (static_cast<unsigned long>(r & 0xFF) << 16) |
                           (static_cast<unsigned long>(g & 0xFF) << 8) | static_cast<unsigned long>(b & 0xFF));
        states.SetFogStart(mFogStart);
        states.SetFogEnd(mFogEnd);
    }
    else
    {
        states.SetFog(RenderStateFogOff);
    }
    states.SetShadeMode(RenderStateShadeGouraud);
    renderer.SetWorldMatrix(Matrix4());

    // This has to come before the eye and the view matrix are read below, since both belong to the
    // view being updated.
    if (renderer.mProjection.mAspectRatio != mAspectRatio)
        UpdateView();
    const Vector3 eye = mEyePoint;
    // The point mFarDistance ahead on the view axis, which is -z in view space, brought into the
    // world by the inverse matrix. The eye and this point together give the pitch.
    const Vector3 far = Vector3(0.0f, 0.0f, -mFarDistance) * mViewMatrix.Inverse();

    if (mbViewChanged && mAtlas && mAtlas->IsInitialized())
    {
        // Stamps run from 1 to 32767 and then start again at 1. Zero is never a frame's stamp,
        // because nodes use it to mean "not selected".
        mFrameStamp = mFrameStamp >= 32767 ? 1 : static_cast<int16_t>(mFrameStamp + 1);
        ChangeMesh();
        mbViewChanged = 0;
        mStats.mNodesHidden = 0;
        mStats.mWaterTilesHidden = 0;
        for (std::vector<uint8_t>& hidden : mWaterHidden)
            hidden.clear();
        SelectDetail();
        const float rise = far.z - eye.z;
        const float run = std::sqrt((far.x - eye.x) * (far.x - eye.x) + (far.y - eye.y) * (far.y - eye.y));
        const float pitch = std::atan2(rise, run);
        // Nearer ground lies lower on the screen only while the view sees neither straight down nor up.
        const float halfVertical = std::atan(std::tan(mHalfFieldOfView) / (mAspectRatio > 0.0f ? mAspectRatio : 1.0f));
        // With an aspect ratio of 4:3 and a half field of view of 45 degrees, halfVertical is
        // atan(0.75), about 0.64 radians. The limit is about 1.52, so horizon culling is allowed
        // up to a pitch of about 0.88 radians, or 50 degrees.
        const bool nadirHidden = std::fabs(pitch) + halfVertical < 0.5f * std::numbers::pi_v<float> - 0.05f;
        // Comparing squares tests the size of the pitch whatever its sign, so looking up and
        // looking down are treated alike.
        if ((!settings || settings->HorizonCullOn) && pitch * pitch > kHorizonCullAngle * kHorizonCullAngle &&
            nadirHidden)
        {
            HorizonCullBlocks();
            HideCoveredWater();
        }
    }

    if (!settings || settings->CloudsOn == 1)
        DrawSkyDome(far, eye);

    // The filter chosen for the ground is put back after DrawBlocks, so the overlays and the water
    // draw with the one that was set before.
    const RenderStateTextureFilter filter = states.mTextureFilter;
    states.SetTextureFilter(settings && settings->MipMapOn ? RenderStateFilterMipLinear : RenderStateFilterNearest);
    DrawBlocks();
    states.SetTextureFilter(filter);

    DrawDebugOverlays();
    if (mbDrawWater)
        DrawWater();
    if (mbRandomTextures)
        SeedRand(seed);
    renderer.mTrianglesThisFrame += mTriangleCount;
    return static_cast<int>(mTriangleCount);
}

void Terrain::DrawDebugOverlays()
{
    if (!mbDrawPickRay && mDebugLines.empty())
        return;
    Renderer& renderer = TheRenderer();
    renderer.SetMaterial(mWhiteMaterial);
    // The material was set directly on the renderer, so the record is kept in step with it.
    mCurrentMaterial = mWhiteMaterial;
    if (mbDrawPickRay)
    {
        // Two segments from the same origin: one runs 999 times the direction, the other ends at
        // the last hit. A gap between them shows a hit that is off the ray.
        Direct3DLitVertex ray[4];
        ray[0].SetPosition(mPickOrigin.x, mPickOrigin.y, mPickOrigin.z);
        const Vector3 end = mPickOrigin + mPickDirection * 999.0f;
        ray[1].SetPosition(end.x, end.y, end.z);
        ray[2] = ray[0];
        ray[3].SetPosition(mLastHit.x, mLastHit.y, mLastHit.z);
        for (Direct3DLitVertex& v : ray)
            v.color = 0xFFFFFFFFu;
        DrawLines(ray, 4);
    }
    for (const std::vector<Direct3DLitVertex>& line : mDebugLines)
        DrawLines(line.data(), static_cast<int>(line.size()));
}

void Terrain::SetPickRay(const Vector3& direction)
{
    // The eye is stored along with the direction, so the drawn ray stays where it was cast while
    // the view moves on.
    mPickOrigin = mEyePoint;
    mPickDirection = direction;
}

void Terrain::ForceHighDetail(const Vector2& a, const Vector2& b)
{
    if (!mAtlas || !mAtlas->IsInitialized())
        return;
    // The two corners may come in any order; the box is sorted here, while the quadrants are
    // looked up from the corners as given.
    const Vector2 low(std::min(a.x, b.x), std::min(a.y, b.y));
    const Vector2 high(std::max(a.x, b.x), std::max(a.y, b.y));
    const int16_t ax = mAtlas->QuadrantIndex(a.x);
    const int16_t ay = mAtlas->QuadrantIndex(a.y);
    const int16_t bx = mAtlas->QuadrantIndex(b.x);
    const int16_t by = mAtlas->QuadrantIndex(b.y);
    // Only the quadrants under the four corners of the box are visited, so it should span at most
    // two along each axis. The comparisons keep a quadrant from being done twice when both corners
    // share a column or a row.
    ForceHighDetailInQuadrant(ax, ay, low, high);
    if (bx != ax)
        ForceHighDetailInQuadrant(bx, ay, low, high);
    if (by != ay)
        ForceHighDetailInQuadrant(ax, by, low, high);
    if (bx != ax && by != ay)
        ForceHighDetailInQuadrant(bx, by, low, high);
    mbViewChanged = 1;
}

namespace
{
void ForceNode(QuadtreeNode* node, int level, const QuadrantRecord& record, const Vector2& low, const Vector2& high)
{
    // Level 6 nodes are left out because SelectNodeDetail does not use their error.
    if (level > 5)
        return;
    const Vector2 c0(record.mOriginX + 16.0f * node->mCorners[0][0], record.mOriginY + 16.0f * node->mCorners[0][1]);
    const Vector2 c2(record.mOriginX + 16.0f * node->mCorners[2][0], record.mOriginY + 16.0f * node->mCorners[2][1]);
    // Children lie inside their parent's square, so a miss here rules out the whole branch. Boxes
    // that only touch count as overlapping.
    if (!BoxesOverlap(c0, c2, low, high))
        return;
    // This overwrites the error copied from the record, so the forcing lasts until BuildNode
    // copies it again.
    node->mError = kForcedError;
    if (node->mChildren)
    {
        for (int k = 0; k < 4; ++k)
            ForceNode(&node->mChildren[k], level + 1, record, low, high);
    }
}
}  // namespace

void Terrain::ForceHighDetailInQuadrant(int16_t qx, int16_t qy, const Vector2& low, const Vector2& high)
{
    if (!mAtlas)
        return;
    const int slot = mAtlas->GetQuadrantSlot(qx, qy);
    if (slot < 0 || !mSlotRecords[slot])
        return;
    ForceNode(mBlocks[slot].Root(), 0, *mSlotRecords[slot], low, high);
    mbViewChanged = 1;
}

// ---- water ----

void Terrain::BuildWater()
{
    const Settings* settings = GameSettings();
    const bool waterOn = !settings || settings->WaterOn;
    Material* materials[WaterSurface::kMaxMaterials + kMaxWaterMaterials] = {};
    int count = 0;
    // Empty names leave no material behind.
    for (int i = 0; i < mWaterMaterialCount; ++i)
    {
        if (mWaterMaterials[i])
            materials[count++] = mWaterMaterials[i];
    }
    // With no usable water material the plain white one stands in, so the surfaces still have
    // something to draw with.
    if (count == 0 && mWhiteMaterial)
        materials[count++] = mWhiteMaterial;
    const float textureValue = static_cast<float>(mWaterTextureValue);
    for (int c = 0; c < kWaterSurfaces; ++c)
    {
        const int k = kWaterCells[c];
        auto surface = std::make_unique<WaterSurface>();
        // With water off, a single large cell replaces the k by k grid, and its texture scale
        // grows with it: k = 8 gives 4 times the value, k = 4 twice and k = 2 once.
        surface->SetTextureScale(waterOn ? textureValue : static_cast<float>(k / 2) * textureValue);
        surface->SetCopiedValues(static_cast<float>(mWaterValue2), static_cast<float>(mWaterValue3));
        surface->SetLayers(mWaterAmplitudes, mWaterFrequencies, mWaterPhases);
        if (waterOn)
            surface->Build(k + 1, k + 1, 16.0f, 16.0f, count, materials, 0.0f, 0.0f);
        else
            surface->Build(2, 2, 16.0f * k + 4.0f, 16.0f * k + 4.0f, count, materials, 0.0f, 0.0f);
        mWaterSurfaces[c] = std::move(surface);
    }
}

void Terrain::UpdateWater(float seconds)
{
    const Settings* settings = GameSettings();
    const int waterOn = settings ? (settings->WaterOn ? 1 : 0) : 1;
    // mLastWaterOn is negative until the first call, which therefore only records the setting.
    // Later calls rebuild the surfaces when the setting flips, because the grid size depends on
    // it.
    if (mLastWaterOn >= 0 && waterOn != mLastWaterOn)
    {
        BuildWater();
        for (auto& surface : mWaterSurfaces)
        {
            if (surface)
                surface->SetLayers(mWaterAmplitudes, mWaterFrequencies, mWaterPhases);
        }
    }
    mLastWaterOn = waterOn;
    // The time is only stored here; AnimateWater applies it when the water is drawn.
    mWaterElapsed = seconds;
}

void Terrain::AnimateWater()
{
    int r = 255, g = 255, b = 255;
    if (mDayNight)
        mDayNight->GetBackgroundColor(r, g, b);
    // The water takes the mean brightness of the background, but not below 100, so it stays
    // visible at night. A background of 60, 90, 120 has a mean of 90, which becomes 100, with 25
    // as the darker shade.
    const int m = std::max(RoundFloatToInt(static_cast<float>(r + g + b) / 3.0f), 100);
    for (auto& surface : mWaterSurfaces)
    {
        if (!surface)
            continue;
        surface->SetShades(RoundFloatToInt(static_cast<float>(m) * 0.25f), m);
        surface->Animate(mWaterElapsed);
    }
}

void Terrain::DrawWater()
{
    const QuadrantFile* file = mAtlas ? mAtlas->GetQuadrantFile() : nullptr;
    // A negative level means the quadrant file has no water; a level of exactly 0 still draws.
    if (!file || !file->IsOpen() || file->GetWaterLevel() < 0.0f)
        return;
    AnimateWater();
    Renderer& renderer = TheRenderer();
    RenderStateCache& states = renderer.mRenderStateCache;
    const RenderStateCull cull = states.mCull;
    // Culling is switched off so the tiles show from above and from below, and the old mode is
    // restored after the loop.
    states.SetCull(RenderStateCullNone);
    const float level = file->GetWaterLevel();
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        const std::vector<WaterPatch>* patches = DrawnWaterPatches(slot, *file);
        if (!patches)
            continue;
        for (std::size_t i = 0; i < patches->size(); ++i)
        {
            const WaterPatch& patch = (*patches)[i];
            // Only three sizes of tile exist.
            if (patch.mSizeClass >= kWaterSurfaces || !mWaterSurfaces[patch.mSizeClass])
                continue;
            // The hidden marks are looked up by the patch's position in this list, so i has to
            // count skipped patches as well.
            if (!IsCellCornerVisible(patch.mX, patch.mY, patch.mSizeClass + 3) || IsWaterTileHidden(slot, i))
                continue;
            mWaterSurfaces[patch.mSizeClass]->DrawAt(Vector3(patch.mX, patch.mY, level));
            ++mStats.mWaterTiles;
        }
    }
    states.SetCull(cull);
    renderer.SetWorldMatrix(Matrix4());
    // The water draws with its own materials, so the next ground node must not rely on the
    // remembered one.
    mCurrentMaterial = nullptr;
}
