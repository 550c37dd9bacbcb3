// Starting a game from the set-up block: the scenario read into a new world, a saved game laid
// over it when resuming, the game server started; the first frame of play.
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/SavedGame.h"
#include "app/StartingAnima.h"
#include "core/Debugger.h"
#include "core/LoadingProgress.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/Terrain.h"
#include "world/GameThing.h"
#include "world/ScenarioReader.h"
#include "world/Spectre.h"
#include "world/TerrainGround.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
constexpr int kPlayerSlots = 8;
constexpr uint32_t kOptionalThingFlag = 0x80;
constexpr const char* kNoSpectreText = "No Spectre in map. The level needs an object for army 1.";

// A start that fails ends the game and shows the error screen with the string table's text.
void FailStart(Game& game, const char* key)
{
    game.EndGame();
    game.mErrorText = GetLocalizedString(key);
    if (game.mStateMachine)
        game.mStateMachine->SetState(ErrorScreen, true);
}
}  // namespace

void Game::StartGame()
{
    LogLine("&&&&& STARTING GAME &&&&&&&&&&&");
    EndGame();
    if (!CreateGameObjects())
    {
        EndGame();
        return;
    }

    const bool resuming = mSetup.mbResume != 0;
    if (resuming)
    {
        // The scenario named by a damaged save is no scenario's fault: the save is checked first.
        GameSetup saved;
        std::string why;
        if (!CheckSavedGameFile(mSetup.mSaveFile, saved, why))
        {
            LogLine("Saved game ", mSetup.mSaveFile, ": ", why);
            FailStart(*this, "ERR_SavedGameFailed");
            return;
        }
    }
    // Until the server takes it over, the script is ours.
    std::unique_ptr<ScenarioScript> script;
    SavedGameHeader saved;
    if (const char* failure = ReadGameFiles(resuming, script, saved))
    {
        FailStart(*this, failure);
        return;
    }
    if (resuming)
        mClock.SetElapsedMs(saved.mElapsedMs);
    else if (mSetup.mGameType == kGameTypeNetwork)
    {
        PruneArmies(mSetup.mArmies);
    }

    if (!mTerrain || !mSettings || !mWorld)
    {
        LogLine("HEY! Something broken! ");
        mScript = nullptr;
        return;
    }
    const bool started = CreateLocalServer(mWorld, script.release(), mSetup.mGameType == kGameTypeNetwork,
                                           mSettings->PlayerName, mSetup.mGameName,
                                           mSettings->ConnectPort & 0xFFFF, mSettings->AnnouncePort & 0xFFFF);
    if (!started)
    {
        // The server deleted the script with itself.
        FailStart(*this, "ERR_ServerFailed");
        return;
    }
    mFlags |= kFlagGameLoaded;

    // A saved game's things already hold the anima they had, the starting amounts among it.
    if (!mSetup.mbCampaign && !resuming)
    {
        // Added on top of what the scenario gives each army.
        const std::array<float, 3> anima = StartingAnima(mSetup.mAnimaLevel);
        for (int player = 0; player < kPlayerSlots; ++player)
            for (int kind = 0; kind < 3; ++kind)
                if (anima[kind] > 0.0f)
                    IncreasePlayerAnima(player, anima[kind], kind);
    }

    if (resuming)
    {
        for (int player = 0; player < kPlayerSlots; ++player)
        {
            const SavedPlayerTable& table = saved.mPlayers[player];
            for (int other = 0; other < kPlayerSlots; ++other)
                SetPlayerAlliance(player, other, table.mRelations[other]);
            SetPlayerSetup(player, table.mSetup.data());
        }
    }
}

const char* Game::ReadGameFiles(bool resuming, std::unique_ptr<ScenarioScript>& script,
                                SavedGameHeader& saved)
{
    ScenarioScript* loadedScript = nullptr;
    const bool loaded = LoadKstFile(mSetup.mScenario, mWorld, &mTerrain, &loadedScript, !resuming, true);
    script.reset(loadedScript);
    mScript = loadedScript;
    // The things stand on this map's ground from now on.
    UseTerrainAsGround(mTerrain);
    if (!loaded)
        return "ERR_KSTReaderFailed";
    // An unreadable save is reported like an unreadable scenario, not left on the loading screen.
    if (resuming && !ReadSavedGameFile(mSetup.mSaveFile, saved, mRunningGameParts,
                                       [](float fraction) { SetLoadingProgress(0, fraction); }))
        return "ERR_SavedGameFailed";
    return nullptr;
}

void Game::PruneArmies(int armies)
{
    if (armies == -1 || !mWorld)
        return;
    const bool keepOptional = mSetup.mbDefaultObjects != 0;
    // Removal only marks a thing; it leaves the table at the world's next update.
    for (GameThing* thing : mWorld->GetThingTable())
    {
        const int32_t player = thing->GetPlayerId();
        const bool optional = (thing->s.GetFlagsWord() & kOptionalThingFlag) == 0;
        if (player > armies || (!keepOptional && player >= 1 && player <= armies && optional))
            mWorld->RemoveThing(thing);
    }
    mWorld->Update(0.0f);
}

void Game::BeginPlay()
{
    if (!mWorld || !IsGameLoaded())
        return;
    const int volume = mSoundSettings.soundVolume;
    if (mSoundManager)
        mSoundManager->SetSoundVolume(0);
    mWorld->BroadcastMessage(ThingMsgBeginPlay, nullptr, 0);

    const uint32_t elapsedMs = mClock.GetElapsedMs();
    ResetClock();
    if (mSetup.mbResume)
    {
        mClock.SetElapsedMs(elapsedMs);
        mSetup.mbResume = 0;
    }
    else if (mScript)
    {
        mScript->Begin();
    }

    AttachToSpectre();
    if (mSoundManager)
    {
        mSoundManager->PlayMusicTrack();
        mSoundManager->SetSoundVolume(volume);
    }
}

void Game::AttachToSpectre()
{
    mSpectre = gServer ? GetLocalSpectre() : nullptr;
    if (!mSpectre)
    {
        mErrorText = kNoSpectreText;
        if (mStateMachine)
            mStateMachine->SetState(ErrorScreen, true);
        return;
    }
    if (mTerrain)
        mSpectre->SetStartView(mTerrain->GetStartView());
    if (!mSetup.mbResume && mWorld && CurrentGameState() != MainMenu)
        mSpectre->mAutoPilot = 0;
}
