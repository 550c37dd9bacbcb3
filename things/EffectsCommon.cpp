#include "things/EffectsCommon.h"

#include "app/Game.h"
#include "server/ServerFacade.h"
#include "world/GameThing.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldDraw.h"

namespace effects
{
namespace
{
uint32_t gState = 1;

int Next()
{
    gState = gState * 214013u + 2531011u;
    return static_cast<int>((gState >> 16) & 0x7FFF);
}
}  // namespace

float DetailFactor()
{
    return gEffectsDensity;
}

bool HighGibs()
{
    return gExtraGore != 0;
}

bool GetViewer(Vector3& at)
{
    if (!TheGame().mCamera)
        return false;
    at = GetDrawEye();
    return true;
}

World* CurrentWorld()
{
    if (gServer && gServer->GetWorld())
        return gServer->GetWorld();
    return TheGame().mWorld;
}

GameThing* SpawnLocal(const char* templateName, const Vector3& at)
{
    World* world = CurrentWorld();
    const GameThing* prototype = world ? world->FindPrototype(templateName) : nullptr;
    return prototype ? world->Spawn(prototype, at) : nullptr;
}

void PlayCue(const char* cue, const Vector3& at)
{
    if (const SoundCueId id = thingsound::Register(cue))
        thingsound::PlayAt(id, at);
}

void SeedRandom(uint32_t seed)
{
    gState = seed;
}

float Unit()
{
    return static_cast<float>(Next()) * (1.0f / 32767.0f);
}

float Spread(float centre, float spread)
{
    return centre + (2.0f * Unit() - 1.0f) * spread;
}

float Range(float a, float b)
{
    return a + (b - a) * Unit();
}

int Bool()
{
    return Next() & 1;
}
}  // namespace effects
