// Game updates that act on kinds of things the server does not know (runes held by creatures and
// hives, a hive's creature build, a creature's traitor and terrified bytes). The layers above install
// how each is applied; the joining machine's server hands the update's fields to the handler.
#pragma once

#include <cstdint>

class Buffer;
class World;

using ThingUpdateHandler = void (*)(World& world, Buffer& message);

// Installs the handler of an update type (64 to 127); false for another type.
bool InstallThingUpdate(uint8_t type, ThingUpdateHandler handler);
// The installed handler, or null.
ThingUpdateHandler FindThingUpdate(uint8_t type);
