/*
 * Enters and leaves the logo, intro and won-campaign movies and decides what follows when a key
 * skips one. Each enter handler installs the same input set, whose key handler SkipMovie picks the
 * next state from the current one.
 */
#include "frontend/MovieScreens.h"

#include "app/Game.h"
#include "core/Input.h"
#include "sound/SoundManager.h"

namespace
{
// A key skips the movie; a click does nothing.
const InputHandlers& MovieInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        // The only handler set, and SkipMovie ignores the key code, so every key skips.
        set.mKeyDown = SkipMovie;
        return set;
    }();
    return handlers;
}

void InstallMovieInput()
{
    if (Input* input = TheGame().mInput)
        input->SetHandlers(&MovieInputHandlers());
}
}  // namespace

void SkipMovie(uint32_t)
{
    GameStateMachine* machine = TheGame().mStateMachine;
    if (!machine)
        return;
    switch (machine->GetState())
    {
    case LogoMovie: machine->SetState(IntroMovie, false); return;
    case WonCampaignMovie:
        // The credits follow, with the main menu beneath them.
        machine->ClearHistory();
        // The order matters: clearing the history after these two steps would also drop the main
        // menu that the credits return to.
        machine->SetState(MainMenu, false);
        machine->SetState(Credits, true);
        return;
    default: machine->SetState(MainMenu, false); return;
    }
}

void EnterLogoMovie(int)
{
    InstallMovieInput();
    TheGame().PlayLogoMovie();
}

void ExitLogoMovie(int next)
{
    // The intro movie takes over from the logo movie by itself.
    if (next != IntroMovie)
        TheGame().CloseMovie();
}

void EnterIntroMovie(int)
{
    InstallMovieInput();
    TheGame().PlayIntroMovie();
}

void ExitIntroMovie(int)
{
    TheGame().CloseMovie();
}

void EnterWonCampaignMovie(int)
{
    Game& game = TheGame();
    // Effects and music of the finished game are silenced first, so that neither plays over the
    // movie.
    if (game.mSoundManager)
    {
        game.mSoundManager->StopAll();
        game.mSoundManager->StopMusic();
    }
    game.EndGame();
    InstallMovieInput();
    game.PlayMovieFromFolder("woncampaign.avi");
}

void ExitWonCampaignMovie(int)
{
    TheGame().CloseMovie();
}
