// The eighteen rune powers as each machine carries them out, and a hive's hand-over to its next stage.
#pragma once

#include <cstdint>

class GameThing;
class Vector3;
class World;
struct PowerRecord;

// What the powers ask of a unit's brain, given by the brains' library when it starts: an order that
// replaces the unit's orders (13 frozen, 14 distracted, 15 traitor) and the teleport's event.
struct PowerBrainHooks
{
    void (*setOrder)(GameThing& unit, uint32_t code, const Vector3& point, uint32_t target) = nullptr;
    void (*whereAmI)(GameThing& unit, const Vector3& point, int32_t value) = nullptr;
};

void InstallPowerBrainHooks(const PowerBrainHooks& hooks);

// Gives the server the powers and the hive hand-over (with the thing classes at start-up).
void InstallRunePowers();

// Checks the target, pays with the rune's hive, then the effect and its cue; the parts that make
// things or give orders only where `decides`.
void ApplyRunePower(World& world, const PowerRecord& power, bool decides);
// The old hive's runes and stored anima go to the new one.
void HandOverHive(GameThing& from, GameThing& to);
