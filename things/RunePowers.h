// The eighteen rune powers as each machine carries them out, and a hive's hand-over to its next stage.
#pragma once

#include <cstdint>

class GameThing;
class Vector3;
class World;
struct PowerRecord;

// Gives the server the powers and the hive hand-over (with the thing classes at start-up).
void InstallRunePowers();

// Checks the target, pays with the rune's hive, then the effect and its cue; the parts that make
// things or give orders only where `decides`. False when nothing was paid: no rune, a target that
// does not fit, or too few charges.
bool ApplyRunePower(World& world, const PowerRecord& power, bool decides);
// The old hive's runes and stored anima go to the new one.
void HandOverHive(GameThing& from, GameThing& to);
