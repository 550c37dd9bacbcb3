/*
 * Runs a scenario load from start to finish as one state of the game. EnterLoading puts up the
 * loading screen, silences the input and loads in one blocking call; it then moves to the error
 * screen, to the next network state, or hands the input to the briefing, where Enter or a click
 * goes on. ExitLoading frees the screen.
 */
#include "frontend/LoadingState.h"

#include "app/Game.h"
#include "core/Input.h"
#include "frontend/LoadingScreen.h"
#include "frontend/Menu.h"
#include "frontend/MenuScreens.h"

namespace
{
constexpr uint32_t kEnter = 28;

const InputHandlers& NoInputHandlers()
{
    // Static because the input is given the address of the set, not a set of its own.
    static const InputHandlers handlers{};
    return handlers;
}

void SetHandlers(const InputHandlers& handlers)
{
    if (Input* input = TheGame().mInput)
        input->SetHandlers(&handlers);
}

void StartAfterBriefing()
{
    Game& game = TheGame();
    if (IsLoadComplete() && game.mStateMachine)
        game.mStateMachine->SetState(game.mStateAfterLoading, true);
}
}  // namespace

int LoadingModeAfter(int stateAfterLoading)
{
    if (stateAfterLoading == Lobby)
        return kLoadingHost;
    if (stateAfterLoading == ClientLoading || stateAfterLoading == ServerScenarioLoad)
        return kLoadingJoin;
    return kLoadingSingle;
}

void EnterLoading(int)
{
    Game& game = TheGame();
    game.SetCursorMode(false);
    if (game.mMenu)
        game.mMenu->Clear();
    const int after = game.mStateAfterLoading;
    const int mode = LoadingModeAfter(after);
    CreateLoadingScreen(mode);
    // Keys and clicks that arrive during the load find empty handlers and do nothing.
    SetHandlers(NoInputHandlers());
    game.StartGame();
    if (!game.IsGameLoaded())
    {
        // Clears away the partly started game before the error screen takes over.
        game.EndGame();
        EndIfASettingFolderIsAmiss();
        if (game.mStateMachine)
            game.mStateMachine->SetState(ErrorScreen, true);
        game.SetCursorMode(true);
        return;
    }
    // Marks the load as complete; until this is set, StartAfterBriefing does nothing.
    game.SetCursorMode(true);
    if (mode != kLoadingSingle)
    {
        if (game.mStateMachine)
            game.mStateMachine->SetState(after, true);
        return;
    }
    SetHandlers(BriefingInputHandlers());
}

void ExitLoading(int)
{
    DestroyLoadingScreen();
}

void BriefingKeyDown(uint32_t keyCode)
{
    if (keyCode == kEnter)
        StartAfterBriefing();
}

void BriefingLeftUp(int x, int y)
{
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    // On a 640 by 480 screen this is x above 588 and y from 256 to 342, a frame around the button
    // drawn at (590, 257).
    if (x > width * 588 / 640 && y > height * 255 / 480 && y < height * 343 / 480)
        StartAfterBriefing();
}

const InputHandlers& BriefingInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mKeyDown = BriefingKeyDown;
        set.mLeftUpFirst = BriefingLeftUp;
        return set;
    }();
    return handlers;
}
