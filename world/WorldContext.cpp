#include "world/WorldContext.h"

float gEffectsDensity = 0.1f;
uint8_t gExtraGore = 0;

namespace
{
WorldContext* gWorldContext = nullptr;
}  // namespace

WorldContext& TheWorldContext()
{
    static WorldContext empty;
    return gWorldContext ? *gWorldContext : empty;
}

void InstallWorldContext(WorldContext* context)
{
    gWorldContext = context;
    InstallTerrainContext(context);
}
