/*
 * Keeps one pointer to the installed record, which installing also passes on as the program's own.
 */
#include "terrain/TerrainContext.h"

#include "core/InstalledRecord.h"

namespace
{
TerrainContext* gTerrainContext = nullptr;
}  // namespace

TerrainContext& TheTerrainContext()
{
    return InstalledOrEmpty(gTerrainContext);
}

void InstallTerrainContext(TerrainContext* context)
{
    gTerrainContext = context;
    InstallProgramContext(context);
}
