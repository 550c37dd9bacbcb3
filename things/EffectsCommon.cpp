/*
 * Gives effects their shared services: settings, viewer, spawning, models, cues and random
 * numbers. SpawnLocal goes straight to the world, while SpawnNamed goes through the server facade;
 * both look up a prototype first and return null without one. The random helpers all draw from the
 * single state gState through Next, so each call shifts the results of later ones.
 */
#include "things/EffectsCommon.h"

#include <string>

#include "common/renderer/Renderer.h"
#include "core/FileFinder.h"
#include "core/Filename.h"
#include "core/Settings.h"
#include "models/Model.h"
#include "models/ModelDataManager.h"
#include "server/ServerFacade.h"
#include "things/ParticleFountain.h"
#include "world/GameThing.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldContext.h"
#include "world/WorldDraw.h"

namespace effects
{
namespace
{
uint32_t gState = 1;

int Next()
{
    // Unsigned arithmetic wraps by definition. The result is 15 bits from the upper half: from
    // state 1 the next state is 2745024 and the value is 41.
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
    if (!TheWorldContext().mCamera)
        return false;
    at = GetDrawEye();
    return true;
}

void UpdateFacingViewer(ParticleFountain& fountain, float seconds)
{
    Vector3 viewer;
    // Without a camera the old facing stays, but the particles still move on.
    if (GetViewer(viewer))
        fountain.SetViewer(viewer);
    fountain.Update(seconds);
}

GameThing* SpawnLocal(const char* templateName, const Vector3& at)
{
    World* world = CurrentWorld();
    const GameThing* prototype = world ? world->FindPrototype(templateName) : nullptr;
    return prototype ? world->Spawn(prototype, at) : nullptr;
}

GameThing* SpawnNamed(const char* templateName, int32_t player, const Vector3& at, bool announce)
{
    World* world = CurrentWorld();
    GameThing* prototype = world && templateName && *templateName ? world->FindPrototype(templateName) : nullptr;
    // SpawnObject takes the address of a changeable vector, so it is handed a copy of the caller's
    // point.
    Vector3 place = at;
    return prototype ? SpawnObject(player, prototype, &place, announce ? 1 : 0) : nullptr;
}

Model* LoadModel(const char* name)
{
    ModelDataManager* models = TheModelDataManager();
    if (!models || !name)
        return nullptr;
    const Settings* settings = TheWorldContext().mSettings;
    const std::string folder = settings ? settings->ModelPath : ".\\Models\\";
    // "weapons\\missile": files are found through the search folders, so its folder becomes one (a
    // folder met twice is kept once).
    const std::string file = folder + name + ".sob";
    if (gFileFinder)
        gFileFinder->AddSearchPath(String(file.substr(0, file.find_last_of('\\') + 1).c_str()));
    return models->GetStaticModel(Filename(file.c_str()), false);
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
    // Both ends are reachable: 0 gives 0 and 32767 gives 1, so a result used as an index needs an
    // upper bound.
    return static_cast<float>(Next()) * (1.0f / 32767.0f);
}

float Spread(float centre, float spread)
{
    // Reaches equally far to both sides: a centre of 10 and a spread of 2 give 8 to 12.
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
