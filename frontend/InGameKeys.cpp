/*
 * Routes the keys of play by input mode. In play mode a press is mapped to an action number, and
 * HotkeyAction handles it or passes it on to the camera, pane or interface helpers; in the chat
 * and console modes a press is typed into the line until the end-line action sends it. Releases
 * stop camera motion in every mode, while releasing Escape in play mode opens the in-game menu.
 * The mode kept by the input object is the state that ties these paths together.
 */
#include "frontend/InGameKeys.h"

#include "app/Game.h"
#include "common/renderer/Renderer.h"
#include "core/Filename.h"
#include "core/Input.h"
#include "core/KeyBindings.h"
#include "core/Settings.h"
#include "interface/ChatLine.h"
#include "interface/GameInterface.h"
#include "interface/InGameInput.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "world/EffectTextures.h"
#include "world/Spectre.h"

namespace
{
constexpr uint32_t kEscape = 1;
constexpr int kEndLineAction = 2;
constexpr float kViewScaleStep = 0.05f;

int ActionOf(uint32_t keyCode)
{
    const Settings* settings = TheGame().mSettings;
    // The whole code is the index, flag bits included, so a key with a modifier can have an action
    // of its own. Codes outside the map give 0, which no switch here handles.
    return settings && keyCode < static_cast<uint32_t>(kKeyCodeCount) ? settings->KeyMap[keyCode] : 0;
}

uint32_t InputMode()
{
    const Input* input = TheGame().mInput;
    // Without an input object the keys behave as in play.
    return input ? input->GetMode() : kInputModePlay;
}

void SetInputMode(uint32_t mode)
{
    if (Input* input = TheGame().mInput)
        input->SetMode(mode);
}

// Opens the chat or console line empty.
void OpenLine(uint32_t mode)
{
    GameInterface* gi = TheGame().mInterface;
    if (!gi)
        return;
    // The line is emptied before the mode changes, so typing never begins on old text.
    gi->GetChatLine().Begin("");
    gi->MarkDirty();
    SetInputMode(mode);
}

void EndLine()
{
    GameInterface* gi = TheGame().mInterface;
    // The mode decides between a chat message and a command, so it is read before the reset to
    // play below. That reset happens even without an interface, so the keys cannot stay stuck in
    // typing.
    const uint32_t mode = InputMode();
    if (gi && mode == kInputModeChat)
        gi->GetChatLine().Send();
    else if (gi && mode == kInputModeConsole)
        gi->GetChatLine().SendCommand();
    if (gi)
        gi->MarkDirty();
    SetInputMode(kInputModePlay);
}

// The pane keys: big map, creatures, structures, message log, objectives.
void ShowPaneByKey(int action)
{
    GameInterface* gi = TheGame().mInterface;
    if (!gi)
        return;
    // Action 44 gives button 4, 95 gives 1, 96 gives 3 and 97 gives 0. The final 2 is for 98, the
    // only other action HotkeyAction sends here.
    const int button = action == 44 ? 4 : action == 95 ? 1 : action == 96 ? 3 : action == 97 ? 0 : 2;
    gi->ShowInfoPane(button);
    gi->mbPanelDirty = true;
    gi->MarkDirty();
}

// The interface's selection, group, big map and command shortcuts.
void InterfaceHotkey(int action)
{
    GameInterface* gi = TheGame().mInterface;
    if (!gi)
        return;
    // Three runs of nine actions map to groups 1 to 9: 50 assigns group 1 and 58 group 9, 59
    // selects group 1, and 68 selects it with the camera following. None of these numbers has a
    // case in the switch below, so falling into it does nothing more.
    if (action >= 50 && action <= 58)
        gi->AssignGroup(action - 49);
    else if (action >= 59 && action <= 67)
        gi->SelectGroup(action - 58);
    else if (action >= 68 && action <= 76)
        gi->SelectGroup(action - 67, true);  // Ctrl: the same group, with the camera following it
    switch (action)
    {
    case 4: gi->SelectAll(); break;
    case 5: gi->SelectEngineers(); break;
    case 6: gi->SelectWarriors(); break;
    case 29: gi->HotkeyCommand(81); break;
    case 30: gi->HotkeyCommand(82); break;
    case 31: gi->HotkeyCommand(85); break;
    case 32: gi->HotkeyCommand(86); break;
    case 33: gi->HotkeyCommand(88); break;
    // The big map moves in steps of 32, negative for left and up. The vertical directions have two
    // actions each.
    case 79: gi->ScrollBigMap(-32, 0); break;
    case 80:
    case 100: gi->ScrollBigMap(0, -32); break;
    case 81: gi->ScrollBigMap(32, 0); break;
    case 82:
    case 101: gi->ScrollBigMap(0, 32); break;
    case 83:
        if (TheGame().IsNetworkGame())
            gi->mbPlayersPageShown = !gi->mbPlayersPageShown;
        break;
    case 84: gi->HotkeyCommand(80); break;
    case 85: gi->HotkeyCommand(83); break;
    case 86: gi->HotkeyBuild(); break;
    case 87: gi->HotkeyCommand(78); break;
    case 88: gi->HotkeyCommand(77); break;
    case 89: gi->HotkeyCommand(79); break;
    case 90: gi->OpenFormationPage(); break;
    case 99: gi->ToggleViewRadii(); break;
    default: break;
    }
}

void SpectreAction(int action)
{
    Spectre* spectre = TheGame().mSpectre;
    if (!spectre)
        return;
    switch (action)
    {
    case 9: spectre->MoveForward(); break;
    case 10: spectre->MoveBackward(); break;
    case 11: spectre->MoveUp(); break;
    case 12: spectre->MoveDown(); break;
    case 13: spectre->PitchUp(); break;
    case 14: spectre->PitchDown(); break;
    case 15: spectre->LevelView(); break;
    case 16: spectre->SwingLeft(); break;
    case 17: spectre->SwingRight(); break;
    case 18: spectre->StrafeLeft(); break;
    case 19: spectre->StrafeRight(); break;
    default: break;
    }
}
}  // namespace

void HotkeyAction(int action)
{
    Game& game = TheGame();
    // Pause drops every press, but HotkeyRelease does not test it, so a camera motion can still be
    // stopped.
    if (game.mPaused)
        return;
    switch (action)
    {
    case 1:
        // A line opens only from play mode, so a repeated press cannot empty one that is being
        // written.
        if (InputMode() == kInputModePlay)
            OpenLine(kInputModeChat);
        break;
    case kEndLineAction: EndLine(); break;
    case 3:
        if (InputMode() == kInputModePlay)
            OpenLine(kInputModeConsole);
        else if (InputMode() == kInputModeConsole)
            SetInputMode(kInputModePlay);
        break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: SpectreAction(action); break;
    case 23:
        if (game.mInterface)
            game.mInterface->CancelOrClearSelection();
        break;
    case 24:
    case 25:
        if (game.mInterface)
            game.mInterface->SelectNextUnit();
        break;
    case 26:
    case 27:
        if (game.mInterface)
            game.mInterface->SelectPreviousUnit();
        break;
    case 34: game.SetViewScale(game.mViewScale + kViewScaleStep); break;
    case 35: game.SetViewScale(game.mViewScale - kViewScaleStep); break;
    case 36: game.IncreaseTimeScale(); break;
    case 37: game.DecreaseTimeScale(); break;
    case 43: TheRenderer().SaveScreenshot(Filename("AutoSS.bmp")); break;
    case 44:
    case 95:
    case 96:
    case 97:
    case 98: ShowPaneByKey(action); break;
    case 45:
    case 47:
    case 48:
    case 49:
        // The formation is the action less 45: 45 gives 0, 47 gives 2 and 49 gives 4. Action 46 is
        // not among these cases and goes to the default.
        if (game.mInterface)
            game.mInterface->SetFormation(action - 45);
        break;
    case 91:
        if (game.mInterface)
            game.mInterface->PreviousInfoPane();
        break;
    case 92:
        if (game.mInterface)
            game.mInterface->NextInfoPane();
        break;
    case 93:
        if (game.mInterface)
            game.mInterface->RespondToMiniMapAlert();
        break;
    // Steps through styles 0 to 4 and wraps: after 4, (4 + 1) % 5 gives 0.
    case 94: SetSpecialFxStyle((gSpecialFxStyle + 1) % 5); break;
    case 102:
        // The jump needs both a hive and an avatar; with either missing the key does nothing.
        if (GameThing* hive = GetPlayerHive(GetLocalPlayerIndex()); hive && game.mSpectre)
            game.mSpectre->JumpToObject(hive);
        break;
    // Numbers without a case above go on to the interface shortcuts, which ignore those they do
    // not know.
    default: InterfaceHotkey(action); break;
    }
}

void HotkeyRelease(int action)
{
    Spectre* spectre = TheGame().mSpectre;
    if (!spectre)
        return;
    // Each pair of opposite directions shares one stop. Action 15 levels the view and has nothing
    // to stop.
    switch (action)
    {
    case 9:
    case 10: spectre->StopForward(); break;
    case 11:
    case 12: spectre->StopVertical(); break;
    case 13:
    case 14: spectre->StopPitch(); break;
    case 16:
    case 17: spectre->StopSwing(); break;
    case 18:
    case 19: spectre->StopStrafe(); break;
    default: break;
    }
}

// Stops the avatar on all five axes without waiting for key releases. One action a pair is enough
// because HotkeyRelease treats both directions alike.
void ReleaseCameraKeys()
{
    // One action of each pair: forward, up, pitch, swing, strafe.
    for (int action : {9, 11, 13, 16, 18})
        HotkeyRelease(action);
}

void InGameKeyDown(uint32_t keyCode)
{
    if (InputMode() == kInputModePlay)
    {
        // Escape does nothing when pressed; it acts on release, in InGameKeyUp.
        if ((keyCode & 0xFF) != kEscape)
            HotkeyAction(ActionOf(keyCode));
        return;
    }
    // Tested before the key becomes a character, so the end-line key finishes the line instead of
    // being typed into it.
    if (ActionOf(keyCode) == kEndLineAction)
    {
        HotkeyAction(kEndLineAction);
        return;
    }
    const signed char c = ScanCodeToChar(keyCode & 0xFF, (keyCode & kKeyShift) != 0);
    // The cast keeps characters above 127 positive: a signed -28 is passed on as 228.
    if (GameInterface* gi = TheGame().mInterface)
        gi->GetChatLine().OnChar(static_cast<uint8_t>(c));
}

void InGameKeyUp(uint32_t keyCode)
{
    // Other keys are released whatever the mode, so a camera key held while the chat line opens
    // still stops its motion when let go.
    if ((keyCode & 0xFF) != kEscape)
    {
        HotkeyRelease(ActionOf(keyCode));
        return;
    }
    Game& game = TheGame();
    // While a line is being typed, Escape opens no menu.
    if (InputMode() != kInputModePlay || !game.mStateMachine)
        return;
    // A network game has its own menu and returns before the menu sound, which is played only for
    // other games.
    if (game.mSetup.mGameType == kGameTypeNetwork)
    {
        game.mStateMachine->SetState(MultiplayerInGameMenu, true);
        return;
    }
    if (game.mSoundManager)
        game.mSoundManager->PlayCue(gCueMenuchange);
    game.mStateMachine->SetState(InGameMenu, true);
}

const InputHandlers& InGameInputHandlers()
{
    static const InputHandlers handlers = []
    {
        // The interface's mouse handlers stay in place; only the two key entries are set here.
        InputHandlers set = InGameMouseHandlers();
        set.mKeyDown = InGameKeyDown;
        set.mKeyUpFirst = InGameKeyUp;
        return set;
    }();
    return handlers;
}
