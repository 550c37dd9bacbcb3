// A deciding server over a test's world, installed as the game's server for the test's length.
#pragma once

#include <gtest/gtest.h>

#include "app/Game.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "world/World.h"

namespace testsupport
{
class LiveServer
{
public:
    explicit LiveServer(World& world, ScenarioScript* script = nullptr)
        : mSetup(TheGame().mSetup), mNoAvatar(TheGame().mNoAvatar), mOldWorld(TheGame().mWorld)
    {
        TheGame().mSetup.mArmies = 4;
        TheGame().mNoAvatar = 1;
        TheGame().mWorld = &world;
        mServer = new RealServer(&world, script);
        EXPECT_TRUE(mServer->Start());
        gServer = mServer;
    }
    ~LiveServer()
    {
        gServer = nullptr;
        delete mServer;
        TheGame().mSetup = mSetup;
        TheGame().mNoAvatar = mNoAvatar;
        TheGame().mWorld = mOldWorld;
    }
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    RealServer* operator->() const { return mServer; }
    RealServer& Get() const { return *mServer; }

private:
    GameSetup mSetup;
    uint8_t mNoAvatar;
    World* mOldWorld;
    RealServer* mServer = nullptr;
};
}  // namespace testsupport
