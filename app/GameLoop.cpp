#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/FrameDumps.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "core/Debugger.h"
#include "platform/sys/Clock.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "world/Spectre.h"

namespace
{
// QUORRIN_FRAMES=<n>: the program quits cleanly after n frames; 0 when unset.
uint32_t FrameLimit()
{
    const char* text = std::getenv("QUORRIN_FRAMES");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFul)
    {
        LogLine("QUORRIN_FRAMES ignored: ", text);
        return 0;
    }
    return static_cast<uint32_t>(value);
}

// A frame that presented nothing (or presented faster than this) waits out the rest of it, so the
// loop never spins a core. The fixed clock of a test run is not paced.
constexpr uint32_t kFrameMs = 16;

void PaceFrame(uint32_t frameStart)
{
    if (platform::IsClockFixed())
        return;
    const uint32_t spent = platform::ClockMs() - frameStart;
    if (spent < kFrameMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs - spent));
}
}  // namespace

void Game::RunMainLoop()
{
    mWindow->Show();
    LoadFrameDumpRequests();
    const uint32_t limit = FrameLimit();
    uint32_t frames = 0;
    while (mStateMachine->GetState() != Quit)
    {
        const uint32_t frameStart = platform::ClockMs();
        platform::AdvanceFrame();
        PostMusicNotices();
        PumpMessages(*this, *mWindow);
        Tick();
        PaceFrame(frameStart);
        if (limit != 0 && ++frames >= limit && mStateMachine->GetState() != Quit)
        {
            LogLine("Frame limit of ", limit, " reached");
            mStateMachine->SetState(Quit, true);
        }
    }
}

void Game::Tick()
{
    ++gFrameCount;
    mStateMachine->Update();
    if (mMoviePlayer)
        UpdateMovie();
    else
        UpdateSoundListener();

    switch (mStateMachine->GetState())
    {
    case LogoMovie:
        if (!IsMoviePlaying())
            mStateMachine->SetState(IntroMovie, true);
        return;
    case IntroMovie:
        if (!IsMoviePlaying())
            mStateMachine->SetState(MainMenu, true);
        return;
    case Credits: RenderFrame(); return;
    case NetFindGame:
        if (gGameServices.mUpdateNetFindGame)
            gGameServices.mUpdateNetFindGame();
        CommonWork();
        return;
    case Lobby: LobbyStep(); return;
    case ClientLoading:
    case ServerScenarioLoad:
    case ErrorScreen:
    case Loading:
        RenderFrame();
        gnet::update();
        return;
    case WonCampaignMovie:
        if (!IsMoviePlaying())
        {
            mStateMachine->ClearHistory();
            EndGame();
            mStateMachine->SetState(Credits, true);
        }
        return;
    case NetShutdownWait:
        if (AreAllPlayersReady(nullptr, nullptr))
        {
            if (mStateAfterLoading == MainMenu)
            {
                EndGame();
                mStateMachine->SetState(MainMenu, true);
            }
            else
            {
                mStateMachine->SetState(Quit, true);
            }
            return;
        }
        RenderFrame();
        gnet::update();
        CommonWork();
        return;
    default: CommonWork(); return;
    }
}

void Game::UpdateSoundListener()
{
    if (!mSoundManager || !mSpectre || !mTerrain)
        return;
    mSoundManager->SetListener(mSpectre->GetPosition(), mSpectre->VObject::s.mOrientation, 0.0f);
    mSoundManager->Update();
}

void Game::LobbyStep()
{
    if (!mSpectre)
        BeginPlay();
    if (!mSpectre || !mTerrain)
        return;
    // The lobby does not step the clock: it follows the game time that the rest of the game makes.
    const uint32_t elapsedMs = mClock.GetElapsedMs();
    float step = 0.02f;
    if (mbLobbyStepped)
        step = elapsedMs > mLobbyElapsedMs ? static_cast<float>(elapsedMs - mLobbyElapsedMs) * 0.001f : 0.0f;
    mbLobbyStepped = true;
    mLobbyElapsedMs = elapsedMs;

    mSpectre->UpdateFlight();
    Matrix4 viewFrame;
    Vector3 eye;
    mSpectre->GetViewFrame(viewFrame, eye);
    mTerrain->UpdateResidentQuadrants(eye, viewFrame);
    if (DayNightCycle* cycle = mTerrain->GetDayNightCycle())
        cycle->Advance(step);
    mTerrain->UpdateBackground(step);
    if (TextureManager* textures = TheRenderer().mTextureManager.get())
        textures->UpdateAnimatedTextures(step);
    RenderFrame();
    gnet::update();
    if (gGameServices.mUpdateLobby && mStateMachine->GetState() == Lobby)
        gGameServices.mUpdateLobby();
}

void Game::CommonWork()
{
    if (!mSpectre)
        BeginPlay();
    if (!mSpectre)
    {
        // Screens without a game behind them are drawn all the same.
        if (IsMenuShowing() && !mMoviePlayer && mActive)
            RenderFrame();
        return;
    }
    const float step = StepClock();
    UpdateServer(step);
    if (TextureManager* textures = TheRenderer().mTextureManager.get())
        textures->UpdateAnimatedTextures(step);
    if (!mMoviePlayer && mActive)
        RenderFrame();
}
