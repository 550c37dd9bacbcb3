// A deciding server over a world that holds every demo template, with avatars that keep each player's
// anima, for the tests of units, buildings and markers.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "server/ServerFacade.h"
#include "tests/support/LiveServer.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoUnits.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace thingstest
{
// The player's avatar (id 900 + player), with room for the player's anima.
inline Spectre* AddAvatar(World& world, int32_t player)
{
    auto* avatar = new Spectre();
    GameThing& base = *avatar;
    base.s.mId = 900 + player;
    base.s.mPlayerId = player;
    avatar->mAnimaCapacities = Vector3(1000.0f, 1000.0f, 1000.0f);
    world.AddThing(avatar);
    return avatar;
}

class ThingsTest : public testing::Test
{
protected:
    ThingsTest() : mServer((Prepare(mWorld), mWorld)) {}

    // Every demo template in the world's list, and an avatar with room for anima for players 1 and 2.
    static void Prepare(World& world)
    {
        RegisterThingClasses();
        std::vector<tools::KstTemplate> templates;
        for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
            templates.push_back(unit.kst);
        std::istringstream in(tools::KstTemplatesBytes(templates), std::ios::binary);
        EXPECT_TRUE(world.ReadTemplates(in));
        for (int32_t player : {1, 2})
            AddAvatar(world, player);
    }

    // A live copy of the template for the player, spawned through the server (message 128).
    template <typename T = GameThing>
    T* Spawn(const char* name, int32_t player = 1, Vector3 at = {100.0f, 100.0f, 0.0f})
    {
        GameThing* prototype = mWorld.FindPrototype(name);
        EXPECT_NE(prototype, nullptr) << name;
        GameThing* thing = prototype ? SpawnObject(player, prototype, &at, 0) : nullptr;
        EXPECT_NE(thing, nullptr) << name;
        return dynamic_cast<T*>(thing);
    }

    Vector3 Anima(int32_t player) const
    {
        float a = 0, b = 0, c = 0;
        GetPlayerAnima(player, &a, &b, &c);
        return Vector3(a, b, c);
    }

    static void Tick(GameThing& thing, float seconds) { thing.HandleMessage(ThingMsgTick, &seconds, 0); }

    World mWorld;
    testsupport::LiveServer mServer;
};
}  // namespace thingstest
