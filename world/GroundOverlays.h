// Textures laid on the ground under things: the ground sprite (a square of six lit vertices draped
// over the terrain, drawn as a fan) and the terrain decal (a grid of lit vertices over a rectangle, one
// point per 16-unit cell, drawn as strips). A VObject owns one of them as its overlay.
#pragma once

#include <cstdint>
#include <memory>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "common/renderer/Direct3DLitVertex.h"
#include "platform/gfx/Device3D.h"

class Material;

class GroundSprite
{
public:
    static constexpr int kVertices = 6;

    GroundSprite();
    virtual ~GroundSprite() = default;

    // The half sizes; with `readScript` the material script of the name (its extension replaced by
    // ".cxp") is read first. True when the name's material has a texture.
    virtual bool Init(const char* name, float halfWidth, float halfHeight, bool readScript);
    virtual GroundSprite& operator=(const GroundSprite& other);

    // Lays the square, turned by the orientation and scaled, at the position on the ground (at least
    // 1 above the water, the centre 1 higher than the corners) and draws it.
    void Draw(const Vector3& position, const Quat& orientation, float scaleX, float scaleY);
    void Draw(const Vector3& position, const Quat& orientation, float scale)
    {
        Draw(position, orientation, scale, scale);
    }

    const Direct3DLitVertex* GetVertices() const { return mVertices; }
    Material* GetMaterial() const { return mMaterial; }
    float GetHalfWidth() const { return mHalfWidth; }
    float GetHalfHeight() const { return mHalfHeight; }

protected:
    Direct3DLitVertex mVertices[kVertices];
    Material* mMaterial = nullptr;
    float mHalfWidth = 0.0f;
    float mHalfHeight = 0.0f;
};

// The kind of ground sprite a thing makes for its overlay.
class ThingGroundSprite : public GroundSprite
{
public:
    bool Init(const char* name, float halfWidth, float halfHeight, bool readScript) override
    {
        return GroundSprite::Init(name, halfWidth, halfHeight, readScript);
    }
    ThingGroundSprite& operator=(const GroundSprite& other) override
    {
        GroundSprite::operator=(other);
        return *this;
    }
};

class TerrainDecal
{
public:
    static constexpr int kMaxPoints = 18;
    static constexpr float kCell = 16.0f;

    TerrainDecal() = default;
    TerrainDecal(const TerrainDecal&) = delete;
    TerrainDecal& operator=(const TerrainDecal&) = delete;

    // True when the material exists and has a texture.
    bool SetMaterial(const char* name);
    // The grid over the box's cells (at most 18 x 18 points), heights from the ground 1 above it or
    // the water; a box narrower than two cell points leaves the decal empty.
    void Build(const Vector3& minimum, const Vector3& maximum);
    void Draw() const;
    // Clears the refresh mark when the four corner quadrants are resident, sets it otherwise.
    void CheckResident();
    // Full terrain detail under the decal, in each quadrant of its corners; clears the refresh mark.
    void Refresh();

    bool IsEmpty() const { return !mVertices; }
    int GetColumns() const { return mColumns; }
    int GetRows() const { return mRows; }
    int GetStripCount() const { return mStrips; }
    int GetVerticesPerStrip() const { return mVerticesPerStrip; }
    const Direct3DLitVertex* GetVertices() const { return mVertices.get(); }
    float GetOriginX() const { return mOriginX; }
    float GetOriginY() const { return mOriginY; }
    float GetFarX() const { return mFarX; }
    float GetFarY() const { return mFarY; }
    bool NeedsRefresh() const { return mRefreshMark != 0; }
    Material* GetMaterial() const { return mMaterial; }

private:
    int mColumns = 0;
    int mRows = 0;
    int mVerticesPerStrip = 0;
    int mStrips = 0;
    std::unique_ptr<Direct3DLitVertex[]> mVertices;
    Material* mMaterial = nullptr;
    float mOriginX = 0.0f;
    float mOriginY = 0.0f;
    float mFarX = 0.0f;
    float mFarY = 0.0f;
    int16_t mCornerQuadrants[4] = {};  // origin column, origin row, far column, far row
    uint8_t mRefreshMark = 0;
};

// Draws lit vertices in world space (the world matrix made identity first), counted into the
// renderer's frame statistics.
void DrawLitTriangles(platform::gfx::PrimitiveType type, const Direct3DLitVertex* vertices, int count);
