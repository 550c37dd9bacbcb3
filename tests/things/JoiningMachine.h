// A joining machine's server over a world of its own, the game's server while it lives: the test hands
// it the host's game messages one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Buffer.h"
#include "server/FakeServer.h"
#include "server/ServerFacade.h"
#include "tests/support/ServerTestContext.h"
#include "things/NetworkUpdates.h"
#include "world/World.h"

namespace thingstest
{
class JoiningMachine
{
public:
    explicit JoiningMachine(World& world)
        : mServer(&world), mOldServer(gServer), mOldWorld(testsupport::TestServerContext().mWorld)
    {
        InstallThingNetworkUpdates();
        gServer = &mServer;
        testsupport::TestServerContext().mWorld = &world;
    }
    ~JoiningMachine()
    {
        gServer = mOldServer;
        testsupport::TestServerContext().mWorld = mOldWorld;
    }
    JoiningMachine(const JoiningMachine&) = delete;
    JoiningMachine& operator=(const JoiningMachine&) = delete;

    // One game message from the host.
    void Hear(const std::vector<uint8_t>& message)
    {
        Buffer received(message.data(), static_cast<uint16_t>(message.size()));
        mServer.ReceiveMessage(&received, static_cast<uint32_t>(-1));
    }

    FakeServer& Server() { return mServer; }

private:
    FakeServer mServer;
    GServer* mOldServer;
    World* mOldWorld;
};
}  // namespace thingstest
