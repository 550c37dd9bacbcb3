/*
 * Holds the one shared table of effect callbacks, and finds or spawns effect templates by name in
 * the current world.
 */
#include "world/EffectHooks.h"

#include "world/World.h"

EffectHooks& TheEffectHooks()
{
    static EffectHooks hooks;
    return hooks;
}

GameThing* FindEffectPrototype(const char* name)
{
    World* world = CurrentWorld();
    GameThing* prototype = world ? world->FindPrototype(name) : nullptr;
    const EffectHooks& hooks = TheEffectHooks();
    // While mIsEffect is unset no template passes, so SpawnEffect gives null too.
    return prototype && hooks.mIsEffect && hooks.mIsEffect(prototype) ? prototype : nullptr;
}

GameThing* SpawnEffect(const char* name, const Vector3& at)
{
    GameThing* prototype = FindEffectPrototype(name);
    World* world = prototype ? CurrentWorld() : nullptr;
    return world ? world->Spawn(prototype, at) : nullptr;
}
