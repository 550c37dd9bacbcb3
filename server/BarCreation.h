// What a player's command bar asks the server to create (CreateObject; game message 39 from a joining
// machine): a hive for a player that has none, through the build-hive command. The bar and the deciding
// server ask the same question, so the host carries out nothing else that a joining machine asks for.
#pragma once

#include <cstdint>

class Vector3;
class World;

inline constexpr const char* kBarHiveTemplate = "HiveBld1";

// Whether the player's bar may have that template made at the point now: the hive, while the player has
// none (a player with a hive is offered its next stages) and its template is enabled, at a point on the
// map where it may stand (World::IsOnMap, World::IsPlacementClear).
bool MayBarCreate(World& world, int32_t player, const char* templateName, const Vector3& point);
