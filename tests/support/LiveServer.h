// A deciding server over a test's world, installed as the game's server for the test's length.
#pragma once

#include <gtest/gtest.h>

#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "tests/support/ServerTestContext.h"
#include "world/World.h"

namespace testsupport
{
// Puts a started RealServer behind gServer and the shared record of TestServerContext, and gives
// the record its earlier values back at the end. The world must outlive this object.
class LiveServer
{
public:
    // The initialiser list saves the record's values before the body overwrites them.
    explicit LiveServer(World& world, ScenarioScript* script = nullptr)
        : mSetup(Record().mSetup), mNoAvatar(Record().mNoAvatar), mOldWorld(Record().mWorld)
    {
        InstallServerFacade();
        Record().mSetup.mArmies = 4;
        Record().mNoAvatar = 1;
        Record().mWorld = &world;
        mServer = new RealServer(&world, script);
        // EXPECT_TRUE does not stop the test: after a failed start gServer is still set and the
        // test runs on.
        EXPECT_TRUE(mServer->Start());
        gServer = mServer;
    }
    ~LiveServer()
    {
        // Cleared before the delete, so that nothing reaches a half-destroyed server through the
        // global.
        gServer = nullptr;
        delete mServer;
        Record().mSetup = mSetup;
        Record().mNoAvatar = mNoAvatar;
        Record().mWorld = mOldWorld;
    }
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    RealServer* operator->() const { return mServer; }
    RealServer& Get() const { return *mServer; }

private:
    static ServerContext& Record() { return TestServerContext(); }

    GameSetup mSetup;
    uint8_t mNoAvatar;
    World* mOldWorld;
    RealServer* mServer = nullptr;
};
}  // namespace testsupport
