// What every effect and projectile needs around it: the detail factor and the extra-gore flag that the
// frame sets, the local viewer, the world, local effect spawns, and the random source of looks (kept
// apart from the game's, so that how many sparks fly never changes what the game decides).
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"
#include "world/World.h"

class GameThing;
class Model;
class ParticleFountain;

namespace effects
{
// (the SFXLOD setting + 1) × 0.1, set by the frame.
float DetailFactor();
// The extra-gore setting as the frame copies it.
bool HighGibs();
// The local viewer's position; false when there is no camera (nothing to draw for).
bool GetViewer(Vector3& at);
// A fountain's step: its sprites turn to the local viewer (as they were without a camera), then it moves
// on by `seconds`.
void UpdateFacingViewer(ParticleFountain& fountain, float seconds);
using ::CurrentWorld;
// A local copy of the named template at the point (no network message); null when missing.
GameThing* SpawnLocal(const char* templateName, const Vector3& at);
// A shared copy of the named template for `player` at the point through the server (announced to the
// other machines when `announce`); null when the template or the spawn is missing.
GameThing* SpawnNamed(const char* templateName, int32_t player, const Vector3& at, bool announce);
// The static model ".\Models\<name>.sob" (shared by name); null without one.
Model* LoadModel(const char* name);
// Cue by name, played at the point (nothing without a sound manager).
void PlayCue(const char* cue, const Vector3& at);

// The looks' own generator (same recurrence as the game's, its own state).
void SeedRandom(uint32_t seed);
float Unit();
float Spread(float centre, float spread);
float Range(float a, float b);
int Bool();
}  // namespace effects
