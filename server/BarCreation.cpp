/*
 * Settles the refusals by template name and by an existing hive first, and only then looks up the
 * prototype index that the world's own tests need.
 */
#include "server/BarCreation.h"

#include <cstring>

#include "server/ServerFacade.h"
#include "world/World.h"

bool MayBarCreate(World& world, int32_t player, const char* templateName, const Vector3& point)
{
    if (!templateName || std::strcmp(templateName, kBarHiveTemplate) != 0 || GetPlayerHive(player))
        return false;
    const int32_t index = world.FindPrototypeIndex(kBarHiveTemplate);
    return world.IsTemplateEnabled(index) && world.IsOnMap(point) && world.IsPlacementClear(index, point);
}
