/*
 * Holds the installed context pointer, without owning it, and passes each newly installed record
 * on to the terrain.
 */
#include "world/WorldContext.h"

#include "core/InstalledRecord.h"

float gEffectsDensity = 0.1f;
uint8_t gExtraGore = 0;

namespace
{
WorldContext* gWorldContext = nullptr;
}  // namespace

WorldContext& TheWorldContext()
{
    return InstalledOrEmpty(gWorldContext);
}

void InstallWorldContext(WorldContext* context)
{
    gWorldContext = context;
    InstallTerrainContext(context);
}
