#include <cerrno>
#include <cstdlib>

#include "app/Game.h"
#include "core/Debugger.h"
#include "platform/sys/Clock.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"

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
}  // namespace

void Game::RunMainLoop()
{
    mWindow->Show();
    const uint32_t limit = FrameLimit();
    uint32_t frames = 0;
    while (mStateMachine->GetState() != Quit)
    {
        platform::AdvanceFrame();
        mWindow->BeginFrame();
        PostMusicNotices();
        PumpMessages(*this, *mWindow);
        Tick();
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
    case Credits: return;
    case Lobby:
        // The lobby runs over the live world of a hosted game.
        if (mSpectre)
            gnet::update();
        return;
    case ClientLoading:
    case ServerScenarioLoad:
    case ErrorScreen:
    case Loading: gnet::update(); return;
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
        gnet::update();
        CommonWork();
        return;
    default: CommonWork(); return;
    }
}

void Game::UpdateSoundListener()
{
    // While a movie plays its own sound is all there is.
    if (IsMoviePlaying())
        return;
    if (mSoundManager && mSpectre && mTerrain)
        mSoundManager->Update();
}

void Game::CommonWork()
{
    if (!mSpectre)
        return;
    UpdateServer(StepClock());
}
