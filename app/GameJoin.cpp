// Joining a network game hosted elsewhere: the game objects made, the join asked of the game
// server, and the avatar the host gives this machine taken.
#include "app/Game.h"
#include "app/Settings.h"
#include "core/StringTable.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/Terrain.h"
#include "world/Spectre.h"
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
}  // namespace

void Game::JoinTcpIpGame(int32_t foundGameIndex)
{
    BecomeJoiningMachine(mSetup);
    EndGame();
    if (!CreateGameObjects())
    {
        EndGame();
        return;
    }
    if (!mSettings)
        return;
    mStateMachine->SetState(ClientLoading, true);
    if (!CreateClientServerFromList(mWorld, String(mSettings->PlayerName), foundGameIndex))
    {
        // The connection's own failure may already have shown the error screen.
        if (mStateMachine->GetState() != ErrorScreen)
        {
            mStateMachine->SetState(ErrorScreen, true);
            mErrorText = GetLocalizedString("ERR_TCPIPJoinGame");
        }
        return;
    }
    AttachJoinedSpectre();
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
    EndGame();
    if (!CreateGameObjects())
    {
        EndGame();
        return;
    }
    if (!mSettings)
        return;
    mStateMachine->SetState(ClientLoading, true);
    if (!CreateClientServer(mWorld, hostAddress, String(mSettings->PlayerName), mSettings->ConnectPort,
                            mSettings->AnnouncePort))
    {
        mStateMachine->SetState(ErrorScreen, true);
        mErrorText = GetLocalizedString("ERR_TCPIPJoinGame");
        return;
    }
    AttachJoinedSpectre();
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
