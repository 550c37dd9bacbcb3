/*
 * Entering the screen installs its own key and click handlers, turns the cursor on, logs the error
 * text and clears the menu. Both handlers leave through one helper, which ends the game before it
 * switches to the main menu.
 */
#include "frontend/ErrorScreen.h"

#include <string>

#include "app/Game.h"
#include "core/Debugger.h"
#include "core/Input.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"

namespace
{
constexpr uint32_t kEnter = 28;

void BackToMainMenu()
{
    Game& game = TheGame();
    game.EndGame();
    if (game.mStateMachine)
    {
        game.mStateMachine->SetState(MainMenu, false);
        // Cleared after the switch, so no state recorded up to then is left to go back to.
        game.mStateMachine->ClearHistory();
    }
}

const InputHandlers& ErrorScreenHandlers()
{
    // Static, because the input keeps using the table through the pointer it was given.
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mKeyUpFirst = ErrorScreenKeyUp;
        set.mLeftUpFirst = ErrorScreenLeftUp;
        return set;
    }();
    return handlers;
}
}  // namespace

void EnterErrorScreen(int)
{
    Game& game = TheGame();
    if (game.mInput)
        game.mInput->SetHandlers(&ErrorScreenHandlers());
    game.SetCursorMode(true);
    // The error window shows the text; no menu stays behind it.
    LogLine("Error screen: ", game.mErrorText.CStr());
    if (game.mMenu)
        game.mMenu->Clear();
}

void ErrorScreenKeyUp(uint32_t keyCode)
{
    // Only the low byte holds the scan code; the mask drops the flags above it, so Enter is still
    // ignored when a modifier is held.
    if ((keyCode & 0xFF) != kEnter)
        BackToMainMenu();
}

void ErrorScreenLeftUp(int, int)
{
    BackToMainMenu();
}
