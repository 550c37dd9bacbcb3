/*
 * Makes the effect classes available to code that knows them just by name or as plain GameThing
 * pointers. One macro list yields a creator function for each class and its registration under the
 * class name. The remaining helpers cast a GameThing to the effect they serve and forward the
 * call. RegisterEffectClasses installs both, so it has to run before these classes are created by
 * name or the hooks are used.
 */
#include "things/EffectClasses.h"

#include <new>

#include "things/DyingThing.h"
#include "things/GoreEffects.h"
#include "things/ProjectileKinds.h"
#include "things/SprayEffects.h"
#include "world/ClassFactory.h"
#include "world/EffectHooks.h"

// The list is expanded twice, so a class added here gets both its creator and its registration. It
// needs a default constructor reachable from here and its header included above; its spelling
// becomes the name it is registered under.
#define QUORRIN_EFFECT_CLASSES(ROW)                                                                          \
    ROW(SpecialFx)                                                                                           \
    ROW(DyingThing) ROW(Projectile) ROW(Explosion1) ROW(Fireball) ROW(AcidBlob) ROW(AcidExplosion)           \
        ROW(EnergyBallExplosion) ROW(EnergyBall) ROW(EnergySpiral) ROW(Lightning) ROW(Lightning2)            \
            ROW(Lightning2Explosion) ROW(PlasmaBall) ROW(PlasmaSpiral) ROW(BuildingProj) ROW(ObjectLauncher) \
                ROW(RandomThing) ROW(FountainSpray) ROW(Gibs) ROW(BloodyBits) ROW(Debris) ROW(AnimaBurst)    \
                    ROW(Zots) ROW(Missile) ROW(LaserBolt) ROW(Vulcan) ROW(SuckRay) ROW(EnergyBeam) ROW(Halo)

namespace
{
// The creator returns null when memory runs out instead of throwing.
#define QUORRIN_DEFINE_CREATE(name)       \
    GameThing* New##name()                \
    {                                     \
        return new (std::nothrow) name(); \
    }
QUORRIN_EFFECT_CLASSES(QUORRIN_DEFINE_CREATE)
#undef QUORRIN_DEFINE_CREATE

bool IsEffect(const GameThing* thing)
{
    return dynamic_cast<const SpecialFx*>(thing) != nullptr;
}

// As in the other helpers, a null pointer or a thing of another class fails the cast and the call
// does nothing.
void StartSpray(GameThing* spray, int32_t colour)
{
    if (auto* fx = dynamic_cast<FountainSpray*>(spray))
        fx->Start(colour);
}

void PrepareSpray(GameThing* spray, int32_t kind)
{
    if (auto* fx = dynamic_cast<FountainSpray*>(spray))
        fx->Prepare(kind);
}

void StartDebris(GameThing* debris)
{
    if (auto* fx = dynamic_cast<Debris*>(debris))
        fx->Start();
}

void StopDebris(GameThing* debris)
{
    if (auto* fx = dynamic_cast<Debris*>(debris))
        fx->Stop();
}

void LaunchGibs(GameThing* gibs, int32_t colour, int32_t count, float scale)
{
    if (auto* fx = dynamic_cast<Gibs*>(gibs))
        fx->Launch(colour, count, scale);
}

void SpawnBodyFor(GameThing* body, GameThing* dead)
{
    if (auto* dying = dynamic_cast<DyingThing*>(body))
        dying->SpawnFor(dead);
}
}  // namespace

void RegisterEffectClasses()
{
#define QUORRIN_REGISTER(name) RegisterThingClass(#name, &New##name);
    QUORRIN_EFFECT_CLASSES(QUORRIN_REGISTER)
#undef QUORRIN_REGISTER
    EffectHooks& hooks = TheEffectHooks();
    hooks.mIsEffect = &IsEffect;
    hooks.mStartSpray = &StartSpray;
    hooks.mPrepareSpray = &PrepareSpray;
    hooks.mStartDebris = &StartDebris;
    hooks.mStopDebris = &StopDebris;
    hooks.mLaunchGibs = &LaunchGibs;
    hooks.mSpawnBodyFor = &SpawnBodyFor;
}
