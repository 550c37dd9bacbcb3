/*
 * Drapes two kinds of flat texture over the terrain by sampling ground heights into lit vertices.
 * The sprite fixes its colours and texture co-ordinates once and lays its positions anew at each
 * draw. The decal samples its heights once, when it is built, and draws the stored vertices until
 * the next build. Both hand their vertices to one function that sets an identity world matrix,
 * because the positions are already in world space. The decal also remembers the quadrants under
 * its corners, which its refresh mark and its request for full terrain detail depend on.
 */
#include "world/GroundOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/math/Matrix4.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "world/GroundQuery.h"

namespace gfx = platform::gfx;

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The ground under a sprite: never lower than 1 above the water (when the map has any).
float SpriteGround(const GroundQuery* ground, float x, float y)
{
    if (!ground)
        return 0.0f;
    const float height = ground->GetHeight(x, y);
    const float water = ground->GetWaterLevel();
    // A negative water level stands for a map without water, so the ground height is then used as
    // it is.
    return water >= 0.0f ? std::max(height, water + 1.0f) : height;
}

// A decal's lattice height: 1 above the file's ground, or 1 above the water wherever the ground lies
// lower than that (ground just above the water takes the water's height, not its own).
float DecalHeight(const GroundQuery* ground, float x, float y)
{
    if (!ground)
        return 1.0f;
    const float height = ground->GetFileHeight(x, y);
    const float water = ground->GetWaterLevel();
    // With water at 9.5, ground at 10 is below 10.5 and gives 10.5, not 11; ground at 12 gives 13.
    if (water >= 0.0f && height < water + 1.0f)
        return water + 1.0f;
    return height + 1.0f;
}

// Triangles drawn from a vertex count: 6 vertices are 2 triangles in a list but 4 in a strip or
// fan. Other types count as 0.
int Triangles(gfx::PrimitiveType type, int count)
{
    switch (type)
    {
    case gfx::PrimitiveType::TriangleList: return count / 3;
    case gfx::PrimitiveType::TriangleStrip:
    case gfx::PrimitiveType::TriangleFan: return count >= 3 ? count - 2 : 0;
    default: return 0;
    }
}
}  // namespace

void DrawLitTriangles(gfx::PrimitiveType type, const Direct3DLitVertex* vertices, int count)
{
    Renderer& renderer = TheRenderer();
    if (!vertices || count < 3)
        return;
    renderer.SetWorldMatrix(Matrix4());
    // The statistics are counted before the device is looked at, so they grow even when there is
    // none to draw with.
    renderer.mTrianglesThisFrame += static_cast<uint32_t>(Triangles(type, count));
    renderer.mVerticesThisFrame += static_cast<uint32_t>(count);
    if (renderer.mDevice)
        renderer.mDevice->DrawPrimitive(type, gfx::VertexType::LitVertex, vertices, count, 0);
}

// ---- ground sprite ----

GroundSprite::GroundSprite()
{
    // The centre comes first, then the four corners, then the first corner again. Draw fills in
    // the positions in this same order, so the two must change together.
    static constexpr float kUv[kVertices][2] = {{0.5f, 0.5f}, {0.0f, 1.0f}, {0.0f, 0.0f},
                                                {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < kVertices; ++i)
    {
        mVertices[i].color = kWhite;
        mVertices[i].SetUV(kUv[i][0], kUv[i][1]);
    }
}

bool GroundSprite::Init(const char* name, float halfWidth, float halfHeight, bool readScript)
{
    mHalfWidth = halfWidth;
    mHalfHeight = halfHeight;
    if (!name)
        return false;
    Renderer& renderer = TheRenderer();
    if (readScript && renderer.mMaterialManager)
    {
        // The last dot begins the extension: "rock.tga" gives "rock.cxp", and a name without a dot
        // just gets ".cxp" added. The script is read before the lookup below so that the lookup
        // can find what it defines.
        const char* dot = std::strrchr(name, '.');
        const std::string script = (dot ? std::string(name, dot) : std::string(name)) + ".cxp";
        renderer.mMaterialManager->ReadMaterialFile(script.c_str());
    }
    // The result is stored even when it has no texture; the caller learns of that from the return
    // value alone.
    mMaterial = renderer.GetMaterial(name, true);
    return mMaterial && mMaterial->mTexture;
}

GroundSprite& GroundSprite::operator=(const GroundSprite& other)
{
    if (this != &other)
    {
        std::copy(std::begin(other.mVertices), std::end(other.mVertices), mVertices);
        // The material is shared by pointer; this class never frees it.
        mMaterial = other.mMaterial;
        mHalfWidth = other.mHalfWidth;
        mHalfHeight = other.mHalfHeight;
    }
    return *this;
}

void GroundSprite::Draw(const Vector3& position, const Quat& orientation, float scaleX, float scaleY)
{
    const float hx = mHalfWidth * scaleX;
    const float hy = mHalfHeight * scaleY;
    // Around the square in the order of the corners' texture co-ordinates; the last closes the fan.
    const Vector3 corners[4] = {{-hx, -hy, 0.0f}, {-hx, hy, 0.0f}, {hx, hy, 0.0f}, {hx, -hy, 0.0f}};
    const GroundQuery* ground = GetGroundQuery();
    // Each vertex takes its height from the ground at its own x and y. The centre's extra unit
    // lifts the middle of the fan above the corners.
    mVertices[0].SetPosition(position.x, position.y, SpriteGround(ground, position.x, position.y) + 2.0f);
    for (int i = 0; i < 4; ++i)
    {
        // Only x and y of the turned corner are used; its height is replaced by the ground's, so a
        // tilted orientation narrows the square without lifting it.
        const Vector3 p = position + orientation.Rotate(corners[i]);
        mVertices[i + 1].SetPosition(p.x, p.y, SpriteGround(ground, p.x, p.y) + 1.0f);
    }
    mVertices[5].SetPosition(mVertices[1].x, mVertices[1].y, mVertices[1].z);
    if (!mMaterial)
        return;
    TheRenderer().SetMaterial(mMaterial);
    DrawLitTriangles(gfx::PrimitiveType::TriangleFan, mVertices, kVertices);
}

// ---- terrain decal ----

bool TerrainDecal::SetMaterial(const char* name)
{
    // The lookup goes into a local first, so a failed call leaves the earlier material in place.
    Material* material = name ? TheRenderer().GetMaterial(name, true) : nullptr;
    if (!material || !material->mTexture)
        return false;
    mMaterial = material;
    return true;
}

void TerrainDecal::Build(const Vector3& minimum, const Vector3& maximum)
{
    mVertices.reset();
    mColumns = mRows = mVerticesPerStrip = mStrips = 0;
    const auto cell = [](float coordinate)
    {
        // Rounds to the nearest lattice point: 100 / 16 = 6.25 gives 6. The clamp keeps the
        // conversion to long and the subtractions below in range, and a NaN or infinite coordinate
        // becomes 0.
        const float index = std::round(coordinate / kCell);
        return std::isfinite(index) ? static_cast<long>(std::clamp(index, -1.0e6f, 1.0e6f)) : 0L;
    };
    const long x0 = cell(minimum.x);
    const long y0 = cell(minimum.y);
    const long columns = cell(maximum.x) - x0 + 1;
    const long rows = cell(maximum.y) - y0 + 1;
    if (columns < 2 || rows < 2)
        return;
    // A box wider than 17 cells (272 units) is cut at its far side while the origin stays. For x
    // from 100 to 180 the cells are 6 to 11: 6 columns, origin 96, far edge 176 and 12 vertices
    // per strip.
    mColumns = static_cast<int>(std::min<long>(columns, kMaxPoints));
    mRows = static_cast<int>(std::min<long>(rows, kMaxPoints));
    mVerticesPerStrip = 2 * mColumns;
    mStrips = mRows - 1;
    mOriginX = kCell * static_cast<float>(x0);
    mOriginY = kCell * static_cast<float>(y0);
    mFarX = mOriginX + kCell * static_cast<float>(mColumns - 1);
    mFarY = mOriginY + kCell * static_cast<float>(mRows - 1);

    // The lattice's file heights, one above the ground or the water.
    float heights[kMaxPoints][kMaxPoints];
    // Heights are gathered first because each inner row belongs to two strips; sampling once asks
    // the ground less and makes neighbouring strips meet exactly.
    const GroundQuery* ground = GetGroundQuery();
    for (int r = 0; r < mRows; ++r)
        for (int c = 0; c < mColumns; ++c)
            heights[r][c] = DecalHeight(ground, mOriginX + kCell * static_cast<float>(c),
                                        mOriginY + kCell * static_cast<float>(r));

    mVertices.reset(new Direct3DLitVertex[static_cast<std::size_t>(mStrips * mVerticesPerStrip)]);
    Direct3DLitVertex* out = mVertices.get();
    // At least two columns and two rows are certain here, so neither divisor below is 0.
    const float lastColumn = static_cast<float>(mColumns - 1);
    const float lastRow = static_cast<float>(mRows - 1);
    for (int r = 0; r < mStrips; ++r)
        for (int c = 0; c < mColumns; ++c)
            for (int row : {r, r + 1})
            {
                out->SetPosition(mOriginX + kCell * static_cast<float>(c), mOriginY + kCell * static_cast<float>(row),
                                 heights[row][c]);
                out->SetUV(static_cast<float>(c) / lastColumn, static_cast<float>(row) / lastRow);
                out->color = kWhite;
                ++out;
            }

    // These come from the lattice's corners after the cut to 18 points, not from the box that was
    // asked for.
    const int16_t qx0 = ground ? ground->QuadrantIndex(mOriginX) : 0;
    const int16_t qy0 = ground ? ground->QuadrantIndex(mOriginY) : 0;
    const int16_t qx1 = ground ? ground->QuadrantIndex(mFarX) : 0;
    const int16_t qy1 = ground ? ground->QuadrantIndex(mFarY) : 0;
    mCornerQuadrants[0] = qx0;
    mCornerQuadrants[1] = qy0;
    mCornerQuadrants[2] = qx1;
    mCornerQuadrants[3] = qy1;
    mRefreshMark = 1;
}

void TerrainDecal::Draw() const
{
    if (!mVertices)
        return;
    // Without a material of its own the decal is drawn with whatever the renderer has set.
    if (mMaterial)
        TheRenderer().SetMaterial(mMaterial);
    for (int strip = 0; strip < mStrips; ++strip)
        DrawLitTriangles(gfx::PrimitiveType::TriangleStrip, mVertices.get() + strip * mVerticesPerStrip,
                         mVerticesPerStrip);
}

void TerrainDecal::CheckResident()
{
    const GroundQuery* ground = GetGroundQuery();
    const int16_t* q = mCornerQuadrants;
    // Tests all four pairings of near and far column and row. Without a ground the decal counts as
    // not resident, so the mark is set.
    const bool resident = ground && ground->IsQuadrantResident(q[0], q[1]) &&
                          ground->IsQuadrantResident(q[2], q[1]) && ground->IsQuadrantResident(q[0], q[3]) &&
                          ground->IsQuadrantResident(q[2], q[3]);
    mRefreshMark = resident ? 0 : 1;
}

void TerrainDecal::Refresh()
{
    if (GroundQuery* ground = GetGroundQuery())
    {
        const Vector3 low(mOriginX, mOriginY, 0.0f);
        const Vector3 high(mFarX, mFarY, 0.0f);
        const int16_t* q = mCornerQuadrants;
        ground->ForceHighDetailInQuadrant(q[0], q[1], low, high);
        // Corners often share a quadrant, so each comparison skips one already asked for. A decal
        // spans at most 272 units, so with 1024-unit quadrants its corners reach every quadrant it
        // touches.
        if (q[2] != q[0])
            ground->ForceHighDetailInQuadrant(q[2], q[1], low, high);
        if (q[3] != q[1])
            ground->ForceHighDetailInQuadrant(q[0], q[3], low, high);
        if (q[2] != q[0] && q[3] != q[1])
            ground->ForceHighDetailInQuadrant(q[2], q[3], low, high);
    }
    mRefreshMark = 0;
}
