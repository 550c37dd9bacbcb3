// The terrain of the running game as the ground the things ask about: heights and normals, the water
// level, the resident quadrants. The game installs it when a map is read and takes it away before the
// terrain goes.
#pragma once

#include "world/GroundQuery.h"

class Terrain;

class TerrainGround : public GroundQuery
{
public:
    explicit TerrainGround(Terrain* terrain = nullptr) : mTerrain(terrain) {}

    float GetHeight(float x, float y) const override;
    float GetHeightInCell(float x, float y, GroundCell& cell) const override;
    float GetFileHeight(float x, float y) const override;
    Vector3 GetFileNormal(float x, float y) const override;
    Vector3 GetFileNormalInCell(float x, float y, FileNormalCell& cell) const override;
    // -1 (no water) without a map.
    float GetWaterLevel() const override;
    int16_t QuadrantIndex(float coordinate) const override;
    bool IsQuadrantResident(int16_t qx, int16_t qy) const override;
    void ForceHighDetailInQuadrant(int16_t qx, int16_t qy, const Vector3& low, const Vector3& high) override;
    // By the terrain's culling of the view (the finest culling image).
    bool IsPointVisible(const Vector3& point) const override;
    bool IsSquareVisible(const Vector3& centre, float r) const override;
    bool IsAreaVisible(const Vector3& a, const Vector3& b) const override;

    Terrain* GetTerrain() const { return mTerrain; }

private:
    Terrain* mTerrain;
};

// Makes the terrain (null: none) the ground of the world's things.
void UseTerrainAsGround(Terrain* terrain);
