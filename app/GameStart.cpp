#include "app/Game.h"
#include "core/Debugger.h"

void Game::StartGame()
{
    LogLine("&&&&& STARTING GAME &&&&&&&&&&&");
    EndGame();
    if (!CreateGameObjects())
        EndGame();
}

void Game::BeginPlay()
{
}

void Game::AttachToSpectre()
{
}

void Game::PruneArmies(int)
{
}
