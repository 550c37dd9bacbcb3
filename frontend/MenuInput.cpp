/*
 * Turns the mouse and key events of the menu screens into calls on the one Menu, with a sound cue
 * for most of them. MenuInputHandlers gathers the handlers in one set for the input to call. Menu,
 * sound manager and state machine are looked up anew on every event and may be missing.
 */
#include "frontend/MenuInput.h"

#include "app/Game.h"
#include "core/Input.h"
#include "frontend/Menu.h"
#include "frontend/NetworkScreens.h"
#include "frontend/ScreenFlow.h"
#include "sound/SoundManager.h"

namespace
{
constexpr uint32_t kEscape = 1;
constexpr uint32_t kEnter = 28;
constexpr uint32_t kUp = 200;
constexpr uint32_t kDown = 208;
constexpr uint32_t kLeft = 203;
constexpr uint32_t kRight = 205;
constexpr uint32_t kShiftBit = 0x200;
}  // namespace

void PlayMenuCue(SoundCueId cue)
{
    if (SoundManager* sound = TheGame().mSoundManager)
        sound->PlayCue(cue);
}

void MenuMouseDown(int x, int y)
{
    PlayMenuCue(gCueClick);
    if (Menu* menu = TheGame().mMenu)
        menu->HitTest(x, y);
}

void MenuDoubleClick(int x, int y)
{
    Menu* menu = TheGame().mMenu;
    // HitTest also moves the selection to the item under the point, so the entry activated below
    // is the one clicked. While a field is edited it returns false and nothing is chosen.
    if (!menu || !menu->HitTest(x, y))
        return;
    PlayMenuCue(gCueMenuchange);
    ActivateMenuItem(menu->GetSelection());
}

void ExecuteFrontEndAction(uint32_t keyCode)
{
    Game& game = TheGame();
    Menu* menu = game.mMenu;
    // The whole code is compared, modifier bits included: Shift with Enter is 0x21C, matches no
    // case and goes on to the character step.
    switch (keyCode)
    {
    case kEscape:
        PlayMenuCue(gCueBackbutton);
        // Behind the lobby lies its loading: leaving it is its cancel entry.
        if (game.mStateMachine && game.mStateMachine->GetState() == Lobby)
            LobbyChoice(1);
        else if (game.mStateMachine)
            game.mStateMachine->GoBack();
        return;
    case kEnter:
        // 1 means an edit has just begun, so the entry is not chosen yet; 2, the end of an edit,
        // goes on to choose it.
        if (menu && menu->ToggleEdit() == 1)
            return;
        PlayMenuCue(gCueMenuchange);
        if (menu)
            ActivateMenuItem(menu->GetSelection());
        return;
    case kUp:
        PlayMenuCue(gCueClick);
        if (menu)
            menu->SelectPrevious();
        return;
    case kDown:
        PlayMenuCue(gCueClick);
        if (menu)
            menu->SelectNext();
        return;
    case kLeft:
        PlayMenuCue(gCueClick);
        if (menu)
            menu->PreviousValue();
        return;
    case kRight:
        PlayMenuCue(gCueClick);
        if (menu)
            menu->NextValue();
        return;
    default: break;
    }
    if (!menu)
        return;
    // Erase (-1) arrives as 255; the other special keys fall outside the printable range.
    const signed char c = ScanCodeToChar(keyCode & 0xFF, (keyCode & kShiftBit) != 0);
    // By way of unsigned char, -1 becomes 255, which is Menu::kEraseCode; widened directly it
    // would be 0xFFFFFFFF.
    menu->OnChar(static_cast<unsigned char>(c));
}

const InputHandlers& MenuInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mLeftDown = MenuMouseDown;
        set.mLeftDoubleClick = MenuDoubleClick;
        set.mKeyDown = ExecuteFrontEndAction;
        return set;
    }();
    return handlers;
}
