// The application object: owns the subsystems of the running program, drives the main loop and
// the per-frame tick, and holds what every subsystem reads of the running game (the set-up
// record, the flags, the clock, the error text).
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "app/MainWindow.h"
#include "app/RunningGameParts.h"
#include "core/GameClock.h"
#include "core/GameStateMachine.h"
#include "core/Input.h"
#include "core/String.h"
#include "interface/InterfaceContext.h"
#include "sound/SoundSettings.h"
#include "world/GameSetup.h"

class Camera;
class Renderer;
class ScenarioScript;
class FileFinder;
class FontManager;
class GameInterface;
class GameThing;
class Menu;
class MoviePlayer;
class SaveSlots;
class Settings;
class SoundManager;
class Spectre;
class Surface;
class Terrain;
class Transform;
class TimedAnimSprite;
class World;

// What the lower layers read of it, it holds in the records it derives from (InterfaceContext and below).
class Game : public StateMachineHost, public WindowClient, public InputHost, public InterfaceContext
{
public:
    static constexpr int kCursorCount = 6;

    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Settings, command line (first pass only) and the subsystems. 0 on success, -1 on failure.
    int Init(const char* commandLine);
    bool SetupSubsystems();
    // The folders bitmaps and textures are looked for in, by the screen size.
    void SetUpFileFinder();
    void RunMainLoop();
    void Tick();
    void Shutdown();
    void EndGame();
    // Stores the state that follows loading and enters the loading state without history.
    void StartLoading(int stateAfterLoading);

    // The first state after start-up, from what the command line asked for.
    void EnterFirstState();
    // True when the world and the interface of a game were made.
    bool CreateGameObjects();
    // Brings the renderer up (hardware, else software); sets the renderer-up flag on success, else
    // leaves the error text and the log line.
    void InitializeRenderer();
    // 0 on success, -1 on failure.
    int InitRendererWithFallback();
    // Textures loaded at half or quarter size: by the SubSample setting, or when texture memory is short.
    void ChooseTextureSubsampling(uint32_t memoryBase);
    // The device-create callback: the main camera and its viewport; true when both exist.
    bool SetupMainCamera(int width, int height);
    // Forgets the main camera (the device-destroy callback's work).
    void DropMainCamera();
    // The main camera's viewport: the whole view right of the side panel, or the view above the panel
    // (left of the big map while it shows) scaled about its centre by mViewScale.
    void UpdateViewport(bool full) override;
    // The main camera's aspect and far clip (from its field of view), on the camera and the renderer;
    // nothing for a far clip outside [1.1, 2048] or an aspect that is not a positive number.
    void SetCameraShape(float aspect);
    // A scale within [0.25, 1.0] for the scaled view; a change of 0.01 or less is ignored.
    void SetViewScale(float scale);
    // The scale the ScreenSize setting gives (0.55 to 1.0): set at start and when the setting changes; the
    // scale keys go on from there.
    void UseScreenSizeSetting();
    bool IsRendererUp() const;
    // The 3D frame callback's work: the view from the local avatar, the terrain, the things around it
    // and the interface's markers.
    void Draw3DFrame();
    // The 2D frame callback's work: view border, software edge, the state's overlay, the game cursor.
    void Draw2DFrame();
    void DrawOverlay2D();
    void DrawTriangleCount(int count);
    void DrawViewBorder();
    // A black strip 2 pixels wide at the right edge of the screen (software drivers).
    void DrawSoftwareEdge();
    // What the current state shows: its screen, the interface or the menu.
    void DrawStateOverlay();
    void DrawErrorWindow();
    void DrawMissionEndText();
    void DrawGameCursor();
    // The six cursor sprites (100 ms frames, looping) and the low-frame-rate indicator's two bitmaps;
    // cursor 0 selected and the game's own cursor on.
    void LoadCursors();
    void FreeCursors();
    // The main camera's viewport size; without one, the view the 3D frame would have.
    int GetViewportWidth() const;
    int GetViewportHeight() const;
    void DestroyMenu();
    // Hides the system cursor; with `ownCursor` the game draws its own (kFlagOwnCursor).
    void SetCursorMode(bool ownCursor) override;
    // One frame through the renderer when it is up; true when a frame was drawn.
    bool RenderFrame();
    // Hands every ended music track waiting in the queue to the window as a message.
    void PostMusicNotices();
    // Makes the movie player and plays the file (the renderer brought up first); when it cannot be
    // opened, the main menu.
    void PlayMovie(const char* file);
    // "Logo.avi" and "Intro.avi" of the movie folder.
    void PlayLogoMovie();
    void PlayIntroMovie();
    // A file of the movie folder (the MoviePath setting).
    void PlayMovieFromFolder(const char* name);
    // Stops and frees the movie player.
    void CloseMovie();
    // A movie player that is open and playing.
    bool IsMoviePlaying() const;
    // Joining a network game: the n-th game found on the network, or the host at an address (kept in
    // the set-up block). A join that cannot start shows "ERR_TCPIPJoinGame" on the error screen.
    void JoinTcpIpGame(int32_t foundGameIndex);
    // The joining machine reads the scenario the host named (no script: the host runs it).
    bool LoadJoinedScenario();
    void ConnectToAddress(const char* address);
    void JoinAddress(const GameSetup& setup);
    // Takes the local avatar that the host gave this machine and starts its view.
    void AttachJoinedSpectre();

    // Game start: the scenario of the set-up block read into a new world (a saved game laid over it
    // when resuming), the game server started and the starting anima handed out.
    void StartGame();
    // The files of a start, read into the game objects just made: the set-up block's scenario (its script
    // into `script`, the caller's until the server takes it) and, when resuming, the saved game laid over
    // it (its header into `saved`). Null when all was read, else the string-table key of the error
    // screen's text.
    const char* ReadGameFiles(bool resuming, std::unique_ptr<ScenarioScript>& script, SavedGameHeader& saved);
    // The first frame of a loaded game: things told, clock reset, script started, avatar taken.
    void BeginPlay();
    // Takes the local player's Spectre from the game server and gives it the terrain's start view.
    void AttachToSpectre();
    // Network games: removes the armies above `armies` (and, without default objects, the optional
    // things of the armies that play). -1 keeps everything.
    void PruneArmies(int armies);

    // Game clock (scaled game time, stopped while paused).
    void ResetClock();
    float StepClock();
    void SetTimeScale(float rate) override;
    void IncreaseTimeScale();
    void DecreaseTimeScale();
    void Pause();
    void Resume();
    void SendPauseState() override;

    // Campaign.
    void LoadCampaignMission(int mission);
    void SaveCampaignProgress();
    void ContinueCampaign();

    // What a save writes of the running game.
    SavedGameSource& GetRunningGameParts() { return mRunningGameParts; }

    // StateMachineHost
    void SelectCursor(int index) override;
    void FlushInput() override;

    // WindowClient
    bool FilterMessage(const platform::WindowMessage& message, bool& failed) override;
    void ShutDownRenderer() override;
    void OnActivateApp(bool active) override;
    void OnTrackEnded(uint32_t device, int32_t status) override;
    void RequestQuit() override;
    Input* GetInput() override { return mInput; }

    // ServerContext
    void ShowLobby() override;

    // InterfaceContext
    platform::Window* GetWindow() const override { return mWindow.get(); }

    // InputHost
    uint32_t CurrentGameState() const override;
    bool IsMenuShowing() const override;
    int ScreenWidth() const override { return GetScreenWidth(); }
    int ScreenHeight() const override { return GetScreenHeight(); }

    // The subsystems (owned unless noted; the world, the terrain, the avatar, the sound manager, the
    // main camera, the settings, the input, the state machine and the interface are in the records it derives
    // from, owned here as well).
    FileFinder* mFileFinder = nullptr;
    FontManager* mFontManager = nullptr;
    // The running game's script: owned by the game server once it runs, by the game start before.
    ScenarioScript* mScript = nullptr;
    SaveSlots* mSaveSlots = nullptr;
    std::unique_ptr<platform::Window> mWindow;
    Menu* mMenu = nullptr;

    // Fountains and hive buildings register themselves here; emptied when a game ends.
    std::list<GameThing*> mThings;
    uint8_t mActive = 1;
    int32_t mStateAfterLoading = -1;
    uint8_t mViewScaled = 0;
    // Graphics choices noted by the options screen, copied into the settings on a restart.
    uint8_t mPendingUseAlpha = 0;
    uint8_t mPendingLowRes = 0;
    uint8_t mPendingUseHardware = 0;
    MoviePlayer* mMoviePlayer = nullptr;
    TimedAnimSprite* mCursors[kCursorCount] = {};
    // The renderer may not use a hardware device (command line "software").
    bool mbNoHardware = false;

    // What the front end keeps here (the game servers' own is in ServerContext). The victory condition (3
    // until a scenario sets it), the army count, the time limit (minutes, -1 none) and the campaign start
    // flag are the set-up block's fields; the low-memory mode is gReducedDetail.
    String mStoredName;           // shown for a player-list entry without a name
    uint8_t mFurtherSetting = 0;  // the further game setting the host sends a joining machine

private:
    void CommonWork();
    // The lobby's frame over the live world of a hosted game: flight, view, terrain and sky, drawn.
    void LobbyStep();
    // The movie's frame onto the screen ("Movie could not update!" when it fails).
    void UpdateMovie();
    bool IsDecidingMachine() const;
    bool StartRenderer(uint32_t flags);
    bool SetDisplayMode();
    bool SwitchToSoftwareRenderer();
    // The first texture format of 8-bit palettised, 5-6-5, 5-5-5, with the texture memory it is planned for.
    bool ChooseDefaultTextureFormat(uint32_t& memoryBase);
    void UpdateSoundListener();
    void DrawLobbyWait();
    bool UsesHardwareDriver() const;
    // The big map's left edge while the interface shows it, else -1.
    int GetBigMapLeftShown() const;
    // The error screen's bitmap (the bitmap manager's), loaded on first use.
    Surface* mErrorWindow = nullptr;
    // The sound manager's view of the settings, kept in step with them.
    SoundSettings mSoundSettings;
    // What the save slots write of the running game.
    RunningGameParts mRunningGameParts{*this};
    // The lobby steps by the growth of the game time since its previous frame.
    uint32_t mLobbyElapsedMs = 0;
    bool mbLobbyStepped = false;
};

// The one application object.
Game& TheGame();

// Set by the front end when a confirmed graphics change needs the program to start again.
extern uint8_t gRestart;
// A new run of the program in this process (not a restart): the main loop's test switches
// (QUORRIN_DRAW_EVERY, QUORRIN_STATE_STEPS, QUORRIN_PLAY_CONSOLE, QUORRIN_THING_DIGEST, QUORRIN_NET_TRACE,
// QUORRIN_HEAP_TRACE, QUORRIN_QUIT_FILE) are read again and their steps start from the first.
void StartProgramRun();
// +1 per tick.
extern uint32_t gFrameCount;
// The enter and exit handlers of the states, handed over by the front end before start-up (null:
// none).
extern const StateHandlerTable* gStateHandlers;
// The field of view of the 3D view (pi / 4).
extern float gFieldOfView;
// The device's view transform of an eye frame (columns forward, left, up): x right, y up, z forward.
Transform MakeDeviceView(const Transform& eyeFrame);
// Test hook: called after every successful start of the renderer, with the start flags.
using RendererStartHook = void (*)(Renderer& renderer, uint32_t flags);
extern RendererStartHook gRendererStartHook;
