// The game's movies: one player at most, made by PlayMovie and freed by CloseMovie.
#include <cstdio>

#include "app/Game.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "sound/MoviePlayer.h"

namespace
{
// Opens tried before a movie is given up: the first and five more.
constexpr int kMovieOpenAttempts = 6;
}  // namespace

// Starts a movie in place of the current one, bringing the renderer up first. If the renderer
// stays down it returns early, leaving any earlier player alone.
void Game::PlayMovie(const char* file)
{
    if (!IsRendererUp())
    {
        InitializeRenderer();
        if (!IsRendererUp())
            return;
    }
    CloseMovie();
    // A successful open leaves mMoviePlayer set, which ends the loop; a failed one deletes the
    // player, so each retry begins with a new object.
    for (int attempt = 0; attempt < kMovieOpenAttempts && !mMoviePlayer; ++attempt)
    {
        mMoviePlayer = new MoviePlayer();
        if (!mMoviePlayer->Open(file))
        {
            if (attempt == kMovieOpenAttempts - 1)
            {
                // Logged before the delete below, because the error text is read from the failed
                // player.
                LogLine("mMovie could not open ", file ? file : "");
                LogLine("Movie: ", mMoviePlayer->GetLastError());
            }
            delete mMoviePlayer;
            mMoviePlayer = nullptr;
        }
    }
    if (!mMoviePlayer)
    {
        if (mStateMachine)
            mStateMachine->SetState(MainMenu, true);
        return;
    }
    // A player that fails to start is kept until CloseMovie frees it.
    if (!mMoviePlayer->Play())
        LogLine("Movie could not play: ", mMoviePlayer->GetLastError());
}

void Game::CloseMovie()
{
    if (!mMoviePlayer)
        return;
    mMoviePlayer->Stop();
    mMoviePlayer->Close();
    delete mMoviePlayer;
    mMoviePlayer = nullptr;
}

void Game::PlayMovieFromFolder(const char* name)
{
    char path[600];
    // Folder and name are joined without a separator, so MoviePath must end in one. Results beyond
    // 599 characters are cut.
    std::snprintf(path, sizeof(path), "%s%s", mSettings ? mSettings->MoviePath : "", name);
    PlayMovie(path);
}

void Game::PlayLogoMovie()
{
    PlayMovieFromFolder("Logo.avi");
}

void Game::PlayIntroMovie()
{
    PlayMovieFromFolder("Intro.avi");
}

bool Game::IsMoviePlaying() const
{
    return mMoviePlayer && mMoviePlayer->IsOpen() && mMoviePlayer->IsPlaying();
}

// Needs an existing player, as mMoviePlayer is used without a test.
void Game::UpdateMovie()
{
    if (!mMoviePlayer->Update())
    {
        LogLine("Movie could not update!");
        const std::string& reason = mMoviePlayer->GetLastError();
        if (!reason.empty())
            LogLine("Movie: ", reason);
        return;
    }
    TheRenderer().Flip();
}
