// A deciding server over a world holding every demo unit and effect template, with the detail factor and
// the looks' random source fixed for each test.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "server/ServerFacade.h"
#include "tests/support/LiveServer.h"
#include "things/EffectsCommon.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoEffects.h"
#include "tools/writers/DemoUnits.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace effectstest
{
class EffectsTest : public testing::Test
{
protected:
    // The comma expression runs Prepare before the server is constructed, so the server starts
    // over a world that already has its templates. It relies on mWorld being declared before
    // mServer.
    EffectsTest() : mServer((Prepare(mWorld), mWorld))
    {
        gEffectsDensity = 1.0f;
        gExtraGore = 0;
        effects::SeedRandom(7);
    }
    ~EffectsTest() override
    {
        // These globals outlive the fixture, so the values found at the start are put back for
        // whatever test runs next.
        gEffectsDensity = mDensity;
        gExtraGore = mGore;
    }

    // Static because it runs while the fixture is still being constructed. The templates are
    // written to bytes and read back, so they enter the world through the same reader as a
    // scenario's.
    static void Prepare(World& world)
    {
        RegisterThingClasses();
        std::vector<tools::KstTemplate> templates;
        for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
            templates.push_back(unit.kst);
        for (const tools::KstTemplate& effect : tools::DemoEffectTemplates())
            templates.push_back(effect);
        std::istringstream in(tools::KstTemplatesBytes(templates), std::ios::binary);
        EXPECT_TRUE(world.ReadTemplates(in));
        world.SendAfterLoad(ThingMsgAfterLoad, nullptr, 0);
    }

    // Spawned through the server for the player (message 128), as the game spawns shared things.
    template <typename T = GameThing>
    T* Spawn(const char* name, int32_t player = 1, Vector3 at = {1000.0f, 1000.0f, 0.0f})
    {
        GameThing* prototype = mWorld.FindPrototype(name);
        EXPECT_NE(prototype, nullptr) << name;
        // A failed EXPECT does not stop the test, so a missing prototype or a thing of another
        // type comes back as null, and callers should check before use.
        GameThing* thing = prototype ? SpawnObject(player, prototype, &at, 0) : nullptr;
        EXPECT_NE(thing, nullptr) << name;
        return dynamic_cast<T*>(thing);
    }

    // A local copy, as effects are spawned.
    template <typename T = GameThing>
    T* SpawnLocal(const char* name, Vector3 at = {1000.0f, 1000.0f, 0.0f})
    {
        GameThing* thing = effects::SpawnLocal(name, at);
        EXPECT_NE(thing, nullptr) << name;
        return dynamic_cast<T*>(thing);
    }

    static void Tick(GameThing& thing, float seconds) { thing.HandleMessage(ThingMsgTick, &seconds, 0); }

    // Things removed but not yet deleted are still in the table, so only active ones count.
    int CountNamed(const char* name) const
    {
        int n = 0;
        for (const GameThing* thing : mWorld.GetThingTable())
            n += thing->IsActive() && thing->mName == String(name) ? 1 : 0;
        return n;
    }

    // Takes an id, not a pointer, because the thing may already have been deleted.
    bool Gone(int32_t id) const
    {
        const GameThing* thing = mWorld.FindThing(id);
        return !thing || !thing->IsActive();
    }

    World mWorld;
    testsupport::LiveServer mServer;
    // Initialised before the constructor body overwrites the globals, so these hold the earlier
    // values.
    float mDensity = gEffectsDensity;
    uint8_t mGore = gExtraGore;
};
}  // namespace effectstest
