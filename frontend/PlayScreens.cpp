#include "frontend/PlayScreens.h"

#include "app/Game.h"
#include "app/Input.h"
#include "frontend/InGameKeys.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"

namespace
{
// The common part of entering play: input, the view above the interface, avatar, clock running.
void EnterPlay(int state)
{
    Game& game = TheGame();
    if (game.mInput)
        game.mInput->SetHandlers(&InGameInputHandlers());
    game.UpdateViewport(false);
    SetDayNightMenuFlag(false);
    if (!game.mSpectre)
        game.BeginPlay();
    game.Resume();
    if (game.mStateMachine && game.mStateMachine->GetState() == state)
        game.mStateMachine->ClearHistory();
    game.SetCursorMode(true);
}
}  // namespace

void SetDayNightMenuFlag(bool shown)
{
    Game& game = TheGame();
    if (DayNightCycle* cycle = game.mTerrain ? game.mTerrain->GetDayNightCycle() : nullptr)
        cycle->mMenuFlag = shown ? 1 : 0;
}

void EnterPlaySingle(int)
{
    Game& game = TheGame();
    if (!game.IsGameLoaded() && game.mSetup.mbStart)
        game.StartGame();
    if (!game.IsGameLoaded())
    {
        game.EndGame();
        if (game.mStateMachine)
            game.mStateMachine->SetState(ErrorScreen, true);
        game.SetCursorMode(true);
        return;
    }
    game.ResetClock();
    EnterPlay(PlaySingle);
}

void EnterResumeSingle(int)
{
    EnterPlay(ResumeSingle);
}
