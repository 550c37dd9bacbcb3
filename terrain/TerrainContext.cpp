#include "terrain/TerrainContext.h"

namespace
{
TerrainContext* gTerrainContext = nullptr;
}  // namespace

TerrainContext& TheTerrainContext()
{
    static TerrainContext empty;
    return gTerrainContext ? *gTerrainContext : empty;
}

void InstallTerrainContext(TerrainContext* context)
{
    gTerrainContext = context;
    InstallProgramContext(context);
}
