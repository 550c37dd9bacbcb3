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

float TerrainGround::GetFileHeight(float x, float y) const
{
    return mTerrain ? mTerrain->GetFileHeight(x, y) : 0.0f;
}

Vector3 TerrainGround::GetFileNormal(float x, float y) const
{
    return mTerrain ? mTerrain->GetFileNormal(x, y) : Vector3::UnitZ;
}

float TerrainGround::GetWaterLevel() const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    const QuadrantFile* file = atlas ? atlas->GetQuadrantFile() : nullptr;
    return file ? file->GetWaterLevel() : -1.0f;
}

int16_t TerrainGround::QuadrantIndex(float coordinate) const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    return atlas && atlas->IsInitialized() ? atlas->QuadrantIndex(coordinate) : GroundQuery::QuadrantIndex(coordinate);
}

bool TerrainGround::IsQuadrantResident(int16_t qx, int16_t qy) const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    return atlas && atlas->IsInitialized() && atlas->GetQuadrantSlot(qx, qy) >= 0;
}

void UseTerrainAsGround(Terrain* terrain)
{
    gTerrainGround = TerrainGround(terrain);
    SetGroundQuery(terrain ? &gTerrainGround : nullptr);
}
