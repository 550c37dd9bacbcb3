// A deciding server over a test's world, installed as the game's server for the test's length.
#pragma once

#include <gtest/gtest.h>

#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "tests/support/ServerTestContext.h"
#include "world/World.h"

namespace testsupport
{
class LiveServer
{
public:
    explicit LiveServer(World& world, ScenarioScript* script = nullptr)
        : mSetup(Game().mSetup), mNoAvatar(Game().mNoAvatar), mOldWorld(Game().mWorld)
    {
        InstallServerFacade();
        Game().mSetup.mArmies = 4;
        Game().mNoAvatar = 1;
        Game().mWorld = &world;
        mServer = new RealServer(&world, script);
        EXPECT_TRUE(mServer->Start());
        gServer = mServer;
    }
    ~LiveServer()
    {
        gServer = nullptr;
        delete mServer;
        Game().mSetup = mSetup;
        Game().mNoAvatar = mNoAvatar;
        Game().mWorld = mOldWorld;
    }
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    RealServer* operator->() const { return mServer; }
    RealServer& Get() const { return *mServer; }

private:
    static ServerContext& Game() { return TestServerContext(); }

    GameSetup mSetup;
    uint8_t mNoAvatar;
    World* mOldWorld;
    RealServer* mServer = nullptr;
};
}  // namespace testsupport
