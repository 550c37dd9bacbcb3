/*
 * Builds and tears down the running program's subsystems and answers calls from the window and the
 * input. Init settles the settings and flags, then SetupSubsystems makes the window and the
 * objects that need it; EnterFirstState chooses where to begin. CreateGameObjects brings up the
 * renderer, fonts and sound if they are missing and makes a new world and interface. EndGame
 * removes what belongs to one game, and Shutdown calls it before freeing the rest. Freed pointers
 * are set to null, which the null tests in the other methods rely on.
 */
#include "app/Game.h"

#include <cstdlib>
#include <string>

#include "ai/AI.h"
#include "app/CommandLine.h"
#include "app/ConsoleCommands.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "app/SaveSlots.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"
#include "models/MotionDatabase.h"
#include "platform/audio/MusicPlayer.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/Terrain.h"
#include "world/Spectre.h"
#include "world/TerrainGround.h"
#include "world/World.h"

uint8_t gRestart = 0;
uint32_t gFrameCount = 0;
const StateHandlerTable* gStateHandlers = nullptr;
// A hook here may be unset, so the code below tests each one before calling it.
GameServices gGameServices;

Game& TheGame()
{
    // Made first so that it goes last: the game's end shuts it down.
    TheRenderer();
    static Game game;
    // It is the record the lower layers read of the running game; made, it installs that record and the
    // hooks the running game calls through (console commands, server facade, brains). The fatal error box
    // is the program's (WinMain).
    static const bool installed = [] {
        InstallInterfaceContext(&game);
        InstallAppConsoleCommands();
        InstallServerFacade();
        InstallAIBrains();
        return true;
    }();
    (void)installed;
    return game;
}

void Game::ShowLobby()
{
    if (gGameServices.mShowLobby)
        gGameServices.mShowLobby();
}

Game::Game()
{
    mFlags = kFlagFullScreen | kFlagSoftware | kFlagInterfaceShown | kFlagOwnCursor;
    ResetClock();
    gReducedDetail = ReportPhysicalMemory(kReducedDetailMemory) ? 1 : 0;
}

Game::~Game()
{
    Shutdown();
    ShutDownRenderer();
}

int Game::Init(const char* commandLine)
{
    mSettings = new Settings();
    if (gRestart)
    {
        // A restart keeps the first pass's command line and applies the graphics choices.
        mSettings->UseAlpha = mPendingUseAlpha;
        mSettings->Resolution = mPendingLowRes;
        mSettings->UseHardware = mPendingUseHardware;
        mSettings->Save(nullptr);
        if (mPendingUseHardware)
            mFlags &= ~kFlagSoftware;
        else
            mFlags |= kFlagSoftware;
        LogLine("use emulation = ", (mFlags & kFlagSoftware) ? 1 : 0);
        // EndGame clears this flag, so a restart sets it again; EnterFirstState then opens the
        // main menu instead of the logo movie, unless a game is set up to start.
        mFlags |= kFlagSkipMovies;
        if (mPendingLowRes)
            mFlags |= kFlagLowResolution;
        else
            mFlags &= ~kFlagLowResolution;
    }
    else
    {
        // A new run of the program starts from no game set up, whatever an earlier run in this process
        // left (its command line may have started a game at once).
        mSetup = GameSetup();
        // The copy gives the parser a writable buffer and turns a null command line into an empty
        // one.
        std::string line = commandLine ? commandLine : "";
        CommandLineTarget target{mFlags,       mSetup,         *mSettings,
                                 mbNoHardware, gReducedDetail, gForcedReducedDetail};
        ParseCommandLine(target, line.data());
    }
    UseScreenSizeSetting();
    return SetupSubsystems() ? 0 : -1;
}

void Game::SetUpFileFinder()
{
    // Built anew, so no folder of an earlier screen size stays in the search paths. The global
    // pointer is set again at the end because it may still hold the deleted finder.
    delete mFileFinder;
    mFileFinder = new FileFinder();
    mFileFinder->SetMode(FileFinder::kIndexMode);
    mFileFinder->AddSearchPath(".\\models\\textures\\");
    mFileFinder->AddSearchPath(".\\bitmaps\\");
    mFileFinder->AddSearchPath(".\\bitmaps\\sfx\\");
    // The two branches add their folders in opposite order: the settings' folder comes before the
    // fixed one in low resolution and after it otherwise.
    if (mFlags & kFlagLowResolution)
    {
        mFileFinder->AddSearchPath(mSettings->LowRes);
        mFileFinder->AddSearchPath(".\\bitmaps\\320x240\\");
    }
    else
    {
        mFileFinder->AddSearchPath(".\\bitmaps\\640x480\\");
        mFileFinder->AddSearchPath(mSettings->HiRes);
    }
    gFileFinder = mFileFinder;
}

bool Game::SetupSubsystems()
{
    // The window comes first because the input, and later the sound manager, are given it. Without
    // a window nothing further is made and Init returns -1.
    mWindow = CreateMainWindow((mFlags & kFlagFullScreen) != 0, (mFlags & kFlagLowResolution) != 0);
    if (!mWindow)
    {
        LogLine("InitializeWindows() failed.");
        return false;
    }

    mSaveSlots = new SaveSlots(mSettings->SavePath, &mRunningGameParts);
    mSaveSlots->Load();

    SetUpFileFinder();

    // The creatures' motions, read relative to the working folder.
    delete gMotionDatabase;
    gMotionDatabase = new MotionDatabase();
    gMotionDatabase->SetLowMemory(gReducedDetail != 0);

    LogLine("Initializing InputHandler");
    mInput = new Input(*mSettings, mWindow.get(), *this);

    LogLine("Initializing string localization code.");
    const std::string table = "Quorrin." + std::to_string(mSettings->Language);
    // A missing table does not stop the start. Language 2 tries Quorrin.2 and then Quorrin.0;
    // language 0 is not tried twice.
    if (!LoadStringTable(table.c_str()))
    {
        LogLine("Cannot load the string table ", table);
        // Without a table every screen is blank: the first language's texts stand in.
        if (mSettings->Language != 0 && LoadStringTable("Quorrin.0"))
            LogLine("Using the string table Quorrin.0 instead");
    }

    mStateMachine = new GameStateMachine(this);
    mStateMachine->RegisterStates(gStateHandlers ? *gStateHandlers : StateHandlerTable{});

    LogLine("SetupSubsystems successful!");
    return true;
}

// Without a game to start, this leads to the menu or the logo movie. A game that is not a network
// game goes to PlaySingle, a host makes its game objects and loads towards the lobby, and a
// joining machine connects to the stored address.
void Game::EnterFirstState()
{
    if (!mSetup.mbStart)
    {
        mStateMachine->SetState((mFlags & kFlagSkipMovies) ? MainMenu : LogoMovie, true);
        return;
    }
    if (mSetup.mGameType != kGameTypeNetwork)
    {
        mStateMachine->SetState(PlaySingle, true);
        return;
    }
    if (mSetup.mbHosts)
    {
        CreateGameObjects();
        StartLoading(Lobby);
        return;
    }
    ConnectToAddress(mSetup.mHostAddress.CStr());
}

void Game::StartLoading(int stateAfterLoading)
{
    // Stored before the switch, so that it is already in place when the loading state is entered.
    mStateAfterLoading = stateAfterLoading;
    mStateMachine->SetState(Loading, false);
}

bool Game::CreateGameObjects()
{
    if (!(mFlags & kFlagRendererUp))
    {
        // InitializeRenderer returns nothing; the flag tells whether it succeeded.
        InitializeRenderer();
        if (!(mFlags & kFlagRendererUp))
            return false;
    }
    if (!mFontManager)
        mFontManager = new FontManager(GetScreenWidth());
    if (gGameServices.mLoadSpecialFxTextures)
        gGameServices.mLoadSpecialFxTextures();
    // The sound manager outlives single games: it is made once and kept until Shutdown. Its
    // settings are filled from the stored ones only here, which Shutdown depends on when it writes
    // them back.
    if (!(mFlags & kFlagNoSound) && !mSoundManager)
    {
        if (mSettings)
        {
            mSoundSettings.soundVolume = mSettings->SoundVolume;
            mSoundSettings.ambientSound = mSettings->AmbientSound != 0;
            mSoundSettings.musicOn = mSettings->MusicOn != 0;
            mSoundSettings.soundPath = mSettings->SoundPath;
        }
        mSoundManager = new SoundManager(mSoundSettings);
        mSoundManager->Init(mWindow.get());
    }
    // Objects of an earlier game go first, with the server that uses them.
    if (mWorld || mInterface)
        EndGame();
    // Must follow EndGame, which resets this to 0.
    mNetworkGame = mSetup.mGameType == kGameTypeNetwork ? 1 : 0;
    mWorld = new World();
    mInterface = new GameInterface();
    if (mInterface->Create())
        return true;
    // The world and the failed interface stay in place here; the next CreateGameObjects or
    // Shutdown frees them through EndGame.
    mErrorText = GetLocalizedString("ERR_GameIntfFailed");
    return false;
}

void Game::EndGame()
{
    gLevelFactorBase = 1.1f;
    // The server goes before the things, world and terrain it works with.
    DestroyServer();
    if (mSoundManager)
        mSoundManager->StopAll();
    // The list holds bare pointers, so it is emptied before the world is deleted.
    mThings.clear();
    delete mWorld;
    mWorld = nullptr;
    ClearAvoidedThings();
    // The ground is detached before the terrain is deleted, so that it does not keep a pointer to
    // freed memory.
    UseTerrainAsGround(nullptr);
    delete mTerrain;
    mTerrain = nullptr;
    mSpectre = nullptr;
    delete mInterface;
    mInterface = nullptr;
    // Every creature model of the game is gone: their data and motions are freed.
    if (gMotionDatabase)
        gMotionDatabase->Reload();
    // The server that owned it is gone.
    mScript = nullptr;
    mbLobbyStepped = false;
    mNetworkGame = 0;
    mPaused = false;
    mFlags &= ~(kFlagGameLoaded | kFlagWorldHidden | kFlagSkipMovies);
    mFlags |= kFlagInterfaceShown | kFlagMapView;
}

// Can run more than once, as on a restart and again from the destructor: a second call finds null
// settings and does not save again.
void Game::Shutdown()
{
    if (mSettings)
    {
        // Without a sound manager mSoundSettings was never filled from the settings, and copying
        // it back would overwrite the player's stored choices with defaults.
        if (mSoundManager)
        {
            // What the sound manager changed is kept with the other settings.
            mSettings->SoundVolume = mSoundSettings.soundVolume;
            mSettings->AmbientSound = mSoundSettings.ambientSound ? 1 : 0;
            mSettings->MusicOn = mSoundSettings.musicOn ? 1 : 0;
        }
        mSettings->Save(nullptr);
    }
    // Runs while the sound manager and the motion database still exist, since it stops the sounds
    // of the one and reloads the other.
    EndGame();
    mFlags &= ~kFlagRendererUp;
    delete mSaveSlots;
    mSaveSlots = nullptr;
    delete gMotionDatabase;
    gMotionDatabase = nullptr;
    // The global is cleared only if it points to this game's finder, and before that finder is
    // deleted.
    if (gFileFinder == mFileFinder)
        gFileFinder = nullptr;
    delete mFileFinder;
    mFileFinder = nullptr;
    delete mInput;
    mInput = nullptr;
    delete mSettings;
    mSettings = nullptr;
    DropMainCamera();
    delete mStateMachine;
    mStateMachine = nullptr;
    DestroyMenu();
    delete mSoundManager;
    mSoundManager = nullptr;
    delete mFontManager;
    mFontManager = nullptr;
    CloseMovie();
    if (mWindow)
        DestroyMainWindow(mWindow, gRestart != 0);
}

void Game::SelectCursor(int index)
{
    // An index out of range or a cursor that is not loaded keeps the present selection.
    if (index < 0 || index >= kCursorCount || !mCursors[index])
        return;
    mCursorIndex = index;
}

void Game::SetCursorMode(bool ownCursor)
{
    // The system cursor is hidden in both modes; the argument only decides whether the game draws
    // its own.
    if (mWindow)
        mWindow->ShowCursor(false);
    if (ownCursor)
        mFlags |= kFlagOwnCursor;
    else
        mFlags &= ~kFlagOwnCursor;
}

void Game::FlushInput()
{
    if (mWindow)
        FlushInputMessages(*mWindow);
    if (mInput)
        mInput->ResetKeyStates();
}

void Game::OnActivateApp(bool active)
{
    // Only the machine that acts as server pauses when the program loses the focus; a joined
    // machine leaves the clock to the host.
    if (IsDecidingMachine())
    {
        if (active)
            Resume();
        else
            Pause();
    }
    if (mWindow)
        ActivateMainWindow(*mWindow, (mFlags & kFlagFullScreen) != 0, active);
    mActive = active ? 1 : 0;
}

void Game::OnTrackEnded(uint32_t device, int32_t status)
{
    constexpr int32_t kTrackSucceeded = 1;
    // Notices from other devices, or with a status other than success, are ignored.
    if (mSoundManager && status == kTrackSucceeded && device == mSoundManager->GetCdDeviceId())
        mSoundManager->OnCdNotify();
}

void Game::PostMusicNotices()
{
    uint32_t device = 0;
    while (platform::TakeMusicNotice(device))
    {
        // Without a window the notice has already left the queue and is dropped, so the loop still
        // empties it.
        if (!mWindow)
            continue;
        platform::WindowMessage message;
        message.mType = platform::WindowMessageType::TrackEnded;
        message.mCode = device;
        // The same value as kTrackSucceeded in OnTrackEnded.
        message.mX = 1;
        mWindow->PostMessage(message);
    }
}

void Game::RequestQuit()
{
    // A request made before the state machine exists, or after Shutdown, is dropped.
    if (mStateMachine)
        mStateMachine->RequestState(Quit);
}

uint32_t Game::CurrentGameState() const
{
    return mStateMachine ? static_cast<uint32_t>(mStateMachine->GetState()) : 0;
}

bool Game::IsMenuShowing() const
{
    // A menu object alone is not enough: without the hook to ask, the menu counts as hidden.
    return mMenu && gGameServices.mIsMenuShown && gGameServices.mIsMenuShown(*mMenu);
}

bool Game::IsDecidingMachine() const
{
    return IsServer();
}
