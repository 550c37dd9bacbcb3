// A world that knows the demo's unit and building templates, with a started deciding server and the
// creatures' brains installed, for the frame benchmarks; the game's world and server pointers are cleared
// again when it goes.
#pragma once

#include <memory>
#include <sstream>
#include <vector>

#include "ai/AI.h"
#include "core/Debugger.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "tests/support/ServerTestContext.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoUnits.h"
#include "world/World.h"

namespace benchsupport
{
class DemoUnitsWorld
{
public:
    DemoUnitsWorld()
    {
        TheDebugger().SetEcho(false);
        testsupport::TestServerContext().mNoAvatar = 1;
        InstallServerFacade();
        InstallAIBrains();
        RegisterThingClasses();
        testsupport::TestServerContext().mWorld = &mWorld;
        std::vector<tools::KstTemplate> templates;
        for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
            templates.push_back(unit.kst);
        std::istringstream in(tools::KstTemplatesBytes(templates), std::ios::binary);
        mWorld.ReadTemplates(in);
        mServer = std::make_unique<RealServer>(&mWorld, nullptr);
        mServer->Start();
        gServer = mServer.get();
    }
    ~DemoUnitsWorld()
    {
        gServer = nullptr;
        mServer.reset();
        testsupport::TestServerContext().mWorld = nullptr;
    }
    DemoUnitsWorld(const DemoUnitsWorld&) = delete;
    DemoUnitsWorld& operator=(const DemoUnitsWorld&) = delete;

    World& GetWorld() { return mWorld; }
    RealServer& GetServer() { return *mServer; }

private:
    World mWorld;
    std::unique_ptr<RealServer> mServer;
};
}  // namespace benchsupport
