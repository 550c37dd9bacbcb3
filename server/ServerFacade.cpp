#include "server/ServerFacade.h"

#include "app/Program.h"
#include "server/Buffer.h"
#include "server/GServer.h"
#include "server/NetGlue.h"

GServer* gServer = nullptr;
float gLevelFactorBase = 1.1f;

bool IsServer()
{
    return gServer == nullptr || gServer->IsServer();
}

bool IsNetworkGame()
{
    return gnet::is_network_game();
}

void UpdateServer(float seconds)
{
    if (!gServer)
        return;
    gServer->Update(seconds);
    gnet::update();
}

void DestroyServer()
{
    if (gServer)
    {
        gServer->Shutdown();
        delete gServer;
        gServer = nullptr;
    }
    gnet::shutdown();
}

void BroadcastBuffer(Buffer* message)
{
    if (!gServer)
    {
        delete message;
        FatalError("GServer Connection Invalid");
    }
    gServer->Broadcast(message);
}

bool AreAllPlayersReady(String*, int*)
{
    // Only the deciding server keeps players busy; without it everyone is ready.
    return true;
}
