// Test machinery for the deciding server: a world of plain things with chosen kind bits, a server
// that records what it sends, and scripts built from the section writer.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Buffer.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "tests/support/ServerTestContext.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace servertest
{
// A deciding server that keeps every message it would send, by player.
class RecordingRealServer : public RealServer
{
public:
    using RealServer::RealServer;
    void SendToPlayer(int32_t player, Buffer* message) override
    {
        mSent.emplace_back(
            player, std::vector<uint8_t>(message->GetData(), message->GetData() + message->GetLength()));
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> mSent;
};

// Keeps the game settings the server reads and puts them back afterwards; the world reaches the server
// through its facade, as in the program.
class GameSettingsGuard
{
public:
    GameSettingsGuard() : mSetup(Record().mSetup), mNoAvatar(Record().mNoAvatar) { InstallServerFacade(); }
    ~GameSettingsGuard()
    {
        Record().mSetup = mSetup;
        Record().mNoAvatar = mNoAvatar;
        Record().mResultText = String("");
    }

private:
    static ServerContext& Record() { return testsupport::TestServerContext(); }

    GameSetup mSetup;
    uint8_t mNoAvatar;
};

// A thing of the given kind bits, as a class's constructor would set them; copies keep them.
class KindThing : public GameThing
{
public:
    explicit KindThing(uint32_t kind) { mKind |= kind; }
    KindThing(const KindThing& other) : GameThing(other) { mKind = other.mKind; }
    GameThing* Clone() const override { return new KindThing(*this); }
};

// A plain thing in play with the given id, owner and kind bits.
inline GameThing* AddThing(World& world, int32_t id, int32_t player, uint32_t kind = 0,
                           Vector3 at = {0, 0, 0})
{
    auto* thing = new KindThing(kind);
    thing->s.mId = id;
    thing->s.mPlayerId = player;
    thing->SetPosition(at);
    world.AddThing(thing);
    return thing;
}

inline Spectre* AddSpectre(World& world, int32_t id, int32_t player, Vector3 capacity)
{
    auto* spectre = new Spectre();
    GameThing& base = *spectre;
    base.s.mId = id;
    base.s.mPlayerId = player;
    spectre->mAnimaCapacities = capacity;
    world.AddThing(spectre);
    return spectre;
}

inline GameThing* AddTemplate(World& world, const char* name, uint32_t kind = 0, int32_t scriptIndex = -1)
{
    auto* prototype = new KindThing(kind);
    prototype->mName = String(name);
    prototype->mScriptIndex = scriptIndex;
    world.mTemplates.AddTail(prototype);
    return prototype;
}

// A script read from the writer's bytes; the scenario's handlers are group 0.
inline ScenarioScript* MakeScript(const tools::ScriptSectionSpec& section, int32_t scenarioGroup = 0)
{
    auto* script = new ScenarioScript();
    std::istringstream in(tools::ScriptSectionBytes(section));
    EXPECT_TRUE(script->ReadFromKst(in, scenarioGroup));
    return script;
}
}  // namespace servertest
