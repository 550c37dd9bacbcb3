#include "frontend/MovieScreens.h"

#include "app/Game.h"
#include "sound/SoundManager.h"

void EnterLogoMovie(int)
{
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
    TheGame().PlayIntroMovie();
}

void ExitIntroMovie(int)
{
    TheGame().CloseMovie();
}

void EnterWonCampaignMovie(int)
{
    Game& game = TheGame();
    if (game.mSoundManager)
    {
        game.mSoundManager->StopAll();
        game.mSoundManager->StopMusic();
    }
    game.EndGame();
    game.PlayMovieFromFolder("woncampaign.avi");
}

void ExitWonCampaignMovie(int)
{
    TheGame().CloseMovie();
}
