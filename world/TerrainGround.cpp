/*
 * Answers the things' questions about the ground by passing them to a Terrain, with a fixed answer
 * to each while there is none: height 0, an upward normal, everything visible. The water level and
 * the quadrant queries go one step further, through the terrain's atlas, and fall back when that
 * is absent too. One object here serves as the installed query, and UseTerrainAsGround changes its
 * terrain and its registration together.
 */
#include "world/TerrainGround.h"

#include "terrain/QuadrantFile.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainAtlas.h"

namespace
{
TerrainGround gTerrainGround;
}

float TerrainGround::GetHeight(float x, float y) const
{
    return mTerrain ? mTerrain->GetHeight(x, y) : 0.0f;
}

float TerrainGround::GetHeightInCell(float x, float y, GroundCell& cell) const
{
    return mTerrain ? mTerrain->GetHeight(x, y, cell) : 0.0f;
}

float TerrainGround::GetFileHeight(float x, float y) const
{
    return mTerrain ? mTerrain->GetFileHeight(x, y) : 0.0f;
}

Vector3 TerrainGround::GetFileNormal(float x, float y) const
{
    return mTerrain ? mTerrain->GetFileNormal(x, y) : Vector3::UnitZ;
}

Vector3 TerrainGround::GetFileNormalInCell(float x, float y, FileNormalCell& cell) const
{
    return mTerrain ? mTerrain->GetFileNormal(x, y, cell) : Vector3::UnitZ;
}

float TerrainGround::GetWaterLevel() const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    const QuadrantFile* file = atlas ? atlas->GetQuadrantFile() : nullptr;
    // The same -1 answers for a missing terrain, atlas or quadrant file.
    return file ? file->GetWaterLevel() : -1.0f;
}

int16_t TerrainGround::QuadrantIndex(float coordinate) const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    // Until the atlas is initialized, the base class's mapping supplies the index.
    return atlas && atlas->IsInitialized() ? atlas->QuadrantIndex(coordinate) : GroundQuery::QuadrantIndex(coordinate);
}

bool TerrainGround::IsQuadrantResident(int16_t qx, int16_t qy) const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    // Slot 0 counts as resident; only a negative slot means the quadrant is not.
    return atlas && atlas->IsInitialized() && atlas->GetQuadrantSlot(qx, qy) >= 0;
}

void TerrainGround::ForceHighDetailInQuadrant(int16_t qx, int16_t qy, const Vector3& low, const Vector3& high)
{
    if (mTerrain)
        mTerrain->ForceHighDetailInQuadrant(qx, qy, Vector2(low.x, low.y), Vector2(high.x, high.y));
}

bool TerrainGround::IsPointVisible(const Vector3& point) const
{
    return !mTerrain || mTerrain->IsPointVisible(point.x, point.y);
}

bool TerrainGround::IsSquareVisible(const Vector3& centre, float r) const
{
    return !mTerrain || mTerrain->IsSquareVisible(centre.x, centre.y, r);
}

bool TerrainGround::IsAreaVisible(const Vector3& a, const Vector3& b) const
{
    return !mTerrain || mTerrain->IsAreaVisible(a, b);
}

void UseTerrainAsGround(Terrain* terrain)
{
    // The object is refilled in place, so its address stays the same from one terrain to the next.
    gTerrainGround = TerrainGround(terrain);
    SetGroundQuery(terrain ? &gTerrainGround : nullptr);
}
