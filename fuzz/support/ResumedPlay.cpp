/*
 * Starts a server over a world that is already loaded, gives it the save's armies, alliances and
 * player set-ups, then steps it for the requested time. The server is destroyed at the end even
 * when it failed to start or to take the local player.
 */
#include "fuzz/support/ResumedPlay.h"

#include "app/Game.h"
#include "app/SavedGame.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"

namespace fuzz
{
void PlayResumed(World& world, ScenarioScript* script, const SavedGameHeader& header, float seconds,
                 float step)
{
    TheGame().mSetup.mArmies = header.mSetup.mArmies;
    auto* server = new RealServer(&world, nullptr);
    gServer = server;
    if (server->Start() && server->JoinLocalPlayer(1, "Player"))
    {
        for (std::size_t player = 0; player < kPlayerCount; ++player)
        {
            const SavedPlayerTable& table = header.mPlayers[player];
            for (std::size_t other = 0; other < kPlayerCount; ++other)
                SetPlayerAlliance(static_cast<int32_t>(player), static_cast<int32_t>(other),
                                  table.mRelations[other]);
            SetPlayerSetup(static_cast<int32_t>(player), table.mSetup.data());
        }
        if (script)
            script->BindWorld(server);
        // The step must be above zero or the loop never ends. Time is rounded up to whole steps: 1
        // second in steps of 0.4 runs three, at 0, 0.4 and 0.8.
        for (float played = 0.0f; played < seconds; played += step)
        {
            UpdateServer(step);
            if (script)
                script->Run(step);
        }
        // The script outlives this server, so it is unbound before the server is destroyed.
        if (script)
            script->BindWorld(nullptr);
    }
    DestroyServer();
}
}  // namespace fuzz
