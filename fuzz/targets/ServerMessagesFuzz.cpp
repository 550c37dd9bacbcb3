// Game messages from joining machines decoded by the deciding server, over the small seed scenario's
// things (read once; each input starts from them as they were read, the one before bringing them back
// and freeing what it made). The input is a list of messages: u8 sending player, u16 length, the
// message bytes.
#include <cstring>

#include "app/Game.h"
#include "core/Buffer.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScenarioSetup.h"
#include "server/RealServer.h"
#include "tools/writers/KstWriter.h"

namespace
{
fuzz::LoadedScenario* gScenario = nullptr;  // kept for the whole run
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    tools::WriteKstFile("scenarios\\messages.kst", fuzz::SmallDemoScenario());
    TheGame().mSetup.mArmies = 4;
    TheGame().mNoAvatar = 1;
    gScenario = fuzz::LoadForTheRun("messages.kst", true);
    return 0;
}

namespace
{
void ReceiveMessages(const uint8_t* data, size_t size)
{
    RealServer server(&gScenario->mWorld, nullptr);
    if (!server.Start())
        return;
    for (int32_t player = 0; player < 8; ++player)
        if (PlayerRecord* record = server.GetRecord(player))
            record->connection = 100 + static_cast<uint32_t>(player);
    std::size_t at = 0;
    while (size - at >= 3)
    {
        const uint32_t connection = 100 + data[at] % 9;
        const uint16_t length = static_cast<uint16_t>(data[at + 1] | data[at + 2] << 8);
        at += 3;
        const uint16_t taken = static_cast<uint16_t>(std::min<std::size_t>(length, size - at));
        Buffer message(taken);
        if (taken > 0)
            message.Write(taken, data + at);
        at += taken;
        server.ReceiveMessage(&message, connection);
    }
    gScenario->mWorld.Update(0.0f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gScenario)
        return 0;
    ReceiveMessages(data, size);
    if (!gScenario->Restore())
        gScenario = nullptr;
    return 0;
}
