// Game messages from the host on a joining machine whose world holds the skirmish, so every class of
// thing is there: things' states read into each class (1), spawns (17), move updates (80), fountain
// updates (68) and the brains' tasks (104) among the rest, up to 64 messages an input; then two
// steps of the joining machine's server. Each input starts from the skirmish as it was read: the one
// before brings it back, freeing what it made.
#include <string>

#include "app/Game.h"
#include "core/Buffer.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/HostMessages.h"
#include "fuzz/support/ScenarioSetup.h"
#include "server/FakeServer.h"
#include "server/ServerFacade.h"
#include "things/NetworkUpdates.h"
#include "tools/writers/KstWriter.h"

namespace
{
fuzz::LoadedScenario* gScenario = nullptr;  // kept for the whole run
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    InstallThingNetworkUpdates();
    Game& game = TheGame();
    game.mNoAvatar = 1;
    game.mSetup.mArmies = 4;
    tools::WriteKstFile("scenarios\\join.kst", fuzz::SkirmishScenario());
    gScenario = fuzz::LoadForTheRun("join.kst", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gScenario || size > (1u << 18))
        return 0;
    auto* server = new FakeServer(&gScenario->mWorld);
    gServer = server;
    server->Start();
    for (const std::string& bytes : fuzz::SplitMessages(std::string(fuzz::Bytes(data, size)), 64))
    {
        if (bytes.empty() || bytes.size() > 0xFFFF)
            continue;
        Buffer message(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
        server->ReceiveMessage(&message, static_cast<uint32_t>(-1));
    }
    server->Update(0.1f);
    server->Update(0.1f);
    DestroyServer();
    if (!gScenario->Restore())
        gScenario = nullptr;
    return 0;
}
