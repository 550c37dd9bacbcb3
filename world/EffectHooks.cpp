#include "world/EffectHooks.h"

#include "app/Game.h"
#include "server/ServerFacade.h"
#include "world/World.h"

EffectHooks& TheEffectHooks()
{
    static EffectHooks hooks;
    return hooks;
}

GameThing* FindEffectPrototype(const char* name)
{
    World* world = gServer && gServer->GetWorld() ? gServer->GetWorld() : TheGame().mWorld;
    GameThing* prototype = world ? world->FindPrototype(name) : nullptr;
    const EffectHooks& hooks = TheEffectHooks();
    return prototype && hooks.mIsEffect && hooks.mIsEffect(prototype) ? prototype : nullptr;
}
