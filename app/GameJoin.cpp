// Joining a network game hosted elsewhere: the game objects made, the join asked of the game
// server, and the avatar the host gives this machine taken.
#include <functional>

#include "app/Game.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/Terrain.h"
#include "world/ScenarioReader.h"
#include "world/Spectre.h"
#include "world/TerrainGround.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
void BecomeJoiningMachine(GameSetup& setup)
{
    setup.mGameType = kGameTypeNetwork;
    setup.mbHosts = 0;
    setup.mbCampaign = 0;
}

// Fresh game objects, the client-loading state, then the server's join; a join that cannot start shows
// "ERR_TCPIPJoinGame" (unless `keepShownError` and the error screen already shows).
void Join(Game& game, bool keepShownError, const std::function<bool(const String& playerName)>& join)
{
    game.EndGame();
    if (!game.CreateGameObjects())
    {
        game.EndGame();
        return;
    }
    if (!game.mSettings)
        return;
    GameStateMachine& machine = *game.mStateMachine;
    machine.SetState(ClientLoading, true);
    if (!join(String(game.mSettings->PlayerName)))
    {
        if (!keepShownError || machine.GetState() != ErrorScreen)
        {
            // The text first: the error screen shows and logs it as it is entered.
            game.mErrorText = GetLocalizedString("ERR_TCPIPJoinGame");
            machine.SetState(ErrorScreen, true);
        }
        return;
    }
    game.AttachJoinedSpectre();
}
}  // namespace

bool Game::LoadJoinedScenario()
{
    if (!mWorld)
        return false;
    delete mTerrain;
    mTerrain = nullptr;
    // Neither the script nor the layers: the host sends every thing of its world once this side has loaded.
    if (!LoadKstFile(mSetup.mScenario, mWorld, &mTerrain, nullptr, false, false) || !mTerrain)
        return false;
    // The host's things stand on this map's ground (and the avatar flies above it) from now on.
    UseTerrainAsGround(mTerrain);
    mFlags |= kFlagGameLoaded;
    return true;
}

void Game::JoinTcpIpGame(int32_t foundGameIndex)
{
    BecomeJoiningMachine(mSetup);
    // Ending the menu's game stops the network, and the games found go with it: the chosen game's
    // address is taken first.
    String host;
    int32_t port = 0;
    const bool found = foundGameIndex >= 0 && gnet::found_game_address(static_cast<uint32_t>(foundGameIndex), host, port);
    if (found)
        mSetup.mHostAddress = host;
    // The connection's own failure may already have shown the error screen with its text.
    Join(*this, true,
         [&](const String& playerName)
         {
             return found && CreateClientServer(mWorld, host, playerName, port, mSettings->AnnouncePort);
         });
}

void Game::ConnectToAddress(const char* address)
{
    BecomeJoiningMachine(mSetup);
    mSetup.mHostAddress = address;
    JoinAddress(mSetup);
}

void Game::JoinAddress(const GameSetup& setup)
{
    const String hostAddress = setup.mHostAddress;
    Join(*this, false,
         [&](const String& playerName)
         {
             return CreateClientServer(mWorld, hostAddress, playerName, mSettings->ConnectPort,
                                       mSettings->AnnouncePort);
         });
}

void Game::AttachJoinedSpectre()
{
    mSpectre = gServer ? GetLocalSpectre() : nullptr;
    if (!mSpectre || !mTerrain)
        return;
    mSpectre->mAutoPilot = 0;
    mSpectre->SetStartView(mTerrain->GetStartView());
    const int volume = mSoundSettings.soundVolume;
    if (mSoundManager)
        mSoundManager->SetSoundVolume(0);
    if (mWorld)
        mWorld->BroadcastMessage(ThingMsgArrived, nullptr, 0);
    if (mSoundManager)
    {
        mSoundManager->SetSoundVolume(volume);
        mSoundManager->PlayMusicTrack();
    }
}
