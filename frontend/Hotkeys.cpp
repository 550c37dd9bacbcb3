/*
 * Turns key events into motion of the local avatar and pointer movement into turning. A press and
 * its release both look up their action in the settings' key map; HotkeyAction then starts a
 * motion and HotkeyRelease stops it. Keys count only in the normal input mode, and Escape is left
 * alone. The handler table at the end joins these functions to the interface's mouse handlers.
 */
#include "frontend/Hotkeys.h"

#include "app/Game.h"
#include "app/Input.h"
#include "app/KeyBindings.h"
#include "app/Settings.h"
#include "interface/GameInterface.h"
#include "interface/InGameInput.h"
#include "world/Spectre.h"

namespace
{
constexpr uint32_t kEscape = 1;
constexpr uint32_t kNormalMode = 2;

int ActionOf(uint32_t keyCode)
{
    const Settings* settings = TheGame().mSettings;
    // The range check keeps the lookup inside KeyMap. The 0 returned for a missing or out-of-range
    // entry matches no case in either switch, so such a key does nothing.
    if (!settings || keyCode >= static_cast<uint32_t>(kKeyCodeCount))
        return 0;
    return settings->KeyMap[keyCode];
}

uint32_t InputMode()
{
    const Input* input = TheGame().mInput;
    return input ? input->GetMode() : kNormalMode;
}
}  // namespace

void InGameKeyDown(uint32_t keyCode)
{
    if (InputMode() != kNormalMode || keyCode == kEscape)
        return;
    HotkeyAction(ActionOf(keyCode));
}

void InGameKeyUp(uint32_t keyCode)
{
    if (keyCode == kEscape || InputMode() != kNormalMode)
        return;
    HotkeyRelease(ActionOf(keyCode));
}

void HotkeyAction(int action)
{
    Game& game = TheGame();
    Spectre* avatar = game.mSpectre;
    // Pause blocks only the start of a motion; HotkeyRelease has no such check, so a key let go
    // during a pause still stops the avatar.
    if (game.mPaused || !avatar)
        return;
    switch (action)
    {
    case ActionCameraForward: avatar->MoveForward(); break;
    case ActionCameraBackward: avatar->MoveBackward(); break;
    case ActionCameraUp: avatar->MoveUp(); break;
    case ActionCameraDown: avatar->MoveDown(); break;
    case ActionCameraPitchUp: avatar->PitchUp(); break;
    case ActionCameraPitchDown: avatar->PitchDown(); break;
    case ActionCameraLevel: avatar->LevelView(); break;
    case ActionCameraSwingLeft: avatar->SwingLeft(); break;
    case ActionCameraSwingRight: avatar->SwingRight(); break;
    case ActionCameraStrafeLeft: avatar->StrafeLeft(); break;
    case ActionCameraStrafeRight: avatar->StrafeRight(); break;
    default: break;
    }
}

void HotkeyRelease(int action)
{
    Spectre* avatar = TheGame().mSpectre;
    if (!avatar)
        return;
    // Opposite directions share one stop, so releasing either key of a pair ends motion on that
    // axis. Levelling the view has no stop.
    switch (action)
    {
    case ActionCameraForward:
    case ActionCameraBackward: avatar->StopForward(); break;
    case ActionCameraUp:
    case ActionCameraDown: avatar->StopVertical(); break;
    case ActionCameraPitchUp:
    case ActionCameraPitchDown: avatar->StopPitch(); break;
    case ActionCameraSwingLeft:
    case ActionCameraSwingRight: avatar->StopSwing(); break;
    case ActionCameraStrafeLeft:
    case ActionCameraStrafeRight: avatar->StopStrafe(); break;
    default: break;
    }
}

void InGameMouseLook(int x, int y)
{
    Game& game = TheGame();
    if (game.mPaused || !game.mSpectre)
        return;
    if (game.mInterface && game.mInterface->IsMouseLook() && game.mInput)
    {
        // The turn is the distance from the previous pointer position: from 320 to 325 gives dx =
        // 5.
        const int dx = game.mInput->GetMouseX() - game.mInput->GetPrevX();
        const int dy = game.mInput->GetMouseY() - game.mInput->GetPrevY();
        if (dx != 0 || dy != 0)
        {
            game.mSpectre->ApplyMouseMotion(dx, dy);
            game.mInput->CenterMouse();
        }
    }
    // Runs whether or not mouse look is on, with the x and y of the event and not the recentred
    // position.
    InGameMouseMove(x, y);
}

const InputHandlers& InGameInputHandlers()
{
    static const InputHandlers handlers = []
    {
        // Starts from the interface's mouse set and replaces its movement entry, which is why
        // InGameMouseLook has to call InGameMouseMove itself.
        InputHandlers set = InGameMouseHandlers();
        set.mMouseMove = InGameMouseLook;
        set.mKeyDown = InGameKeyDown;
        set.mKeyUpFirst = InGameKeyUp;
        return set;
    }();
    return handlers;
}
