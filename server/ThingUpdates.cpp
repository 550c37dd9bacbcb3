/*
 * Keeps one handler slot for each update type from 64 to 127, found by its offset from 64, so type
 * 70 uses slot 6.
 */
#include "server/ThingUpdates.h"

#include <array>

namespace
{
constexpr uint8_t kFirstUpdate = 64;
constexpr uint8_t kLastUpdate = 127;

std::array<ThingUpdateHandler, kLastUpdate - kFirstUpdate + 1>& Handlers()
{
    static std::array<ThingUpdateHandler, kLastUpdate - kFirstUpdate + 1> handlers{};
    return handlers;
}
}  // namespace

bool InstallThingUpdate(uint8_t type, ThingUpdateHandler handler)
{
    if (type < kFirstUpdate || type > kLastUpdate)
        return false;
    // A later install for the same type replaces the earlier handler.
    Handlers()[type - kFirstUpdate] = handler;
    return true;
}

ThingUpdateHandler FindThingUpdate(uint8_t type)
{
    if (type < kFirstUpdate || type > kLastUpdate)
        return nullptr;
    return Handlers()[type - kFirstUpdate];
}
