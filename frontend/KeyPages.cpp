/*
 * Builds a page of key bindings as menu mark-up and edits them on a private copy of the settings.
 * EnterKeyPage makes the copy, shows the page and takes over the input; from then on
 * KeyPageKeyDown drives the page, and the mouse moves the selection or stands in for Enter.
 * Choosing a binding starts a wait, the next usable key is written to the copy, and the menu is
 * rebuilt from it. Saving puts the copy over the live settings and Escape drops it; both then go
 * back one state.
 */
#include "frontend/KeyPages.h"

#include <memory>

#include "app/Game.h"
#include "core/Input.h"
#include "core/KeyBindings.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "sound/StandardCues.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kUp = 200, kDown = 208, kLeft = 203, kRight = 205;
// Shift and Control pressed alone: they only modify the key that follows.
constexpr uint32_t kShiftKey = 42, kControlKey = 29;

// Page 0's choices 2..20 and page 1's 0..12, as actions.
constexpr int kPage0Actions[] = {18, 19, 9, 10, 16, 17, 14, 13, 15, 12, 11, 44, 95, 96, 97, 98, 99, 1, 93};
constexpr int kPage1Actions[] = {84, 85, 86, 87, 88, 89, 90, 29, 30, 31, 32, 33, 23};
constexpr int kPage0First = 2;
constexpr int kPage0Save = 21, kPage0Reset = 22;
constexpr int kPage1Save = 13, kPage1Reset = 14;
constexpr int kMouseSpeedItem = 2;
constexpr int kCameraModeItem = 4;

struct KeyPageState
{
    Settings copy;
    int page = 0;
    bool waiting = false;
    // The choice being rebound, kept apart from the menu's selection because a click can move that
    // during the wait.
    int remembered = 0;
};
// Made by EnterKeyPage, dropped on save or Escape; Rebuild and KeyPageKeyDown do nothing while it
// is null.
std::unique_ptr<KeyPageState> gPage;

const char* BindingName(int action)
{
    for (const KeyBinding& row : KeyBindingTable())
    {
        if (row.mAction == action)
            return row.mName;
    }
    return "";
}

void ShowPageValues(Menu& menu, const Settings& settings)
{
    // Speeds count from 1 and value indexes from 0: speed 3 selects index 2, and saving adds the 1
    // back.
    menu.SetValueIndex(kMouseSpeedItem, settings.MouseSpeed - 1);
    menu.ShowValue(kMouseSpeedItem);
    // Folds the stored mode into 0 to 2, negative values included: -1 gives (-1 + 3) % 3 = 2.
    menu.SetValueIndex(kCameraModeItem, ((settings.CameraMode % 3) + 3) % 3);
    menu.ShowValue(kCameraModeItem);
}

void Rebuild(int select)
{
    Menu* menu = TheGame().mMenu;
    if (!menu || !gPage)
        return;
    menu->Build(BuildKeyPageText(gPage->copy, gPage->page).c_str());
    if (gPage->page == 0)
        ShowPageValues(*menu, gPage->copy);
    // Build puts the selection back to 0, so the wanted entry has to be selected after it.
    menu->SetSelection(select);
}

void Save()
{
    Game& game = TheGame();
    if (game.mSettings)
    {
        *game.mSettings = gPage->copy;
        game.mSettings->Save(nullptr);
    }
    gPage.reset();
    if (game.mStateMachine)
        game.mStateMachine->GoBack();
}

void ChooseEntry(int choice)
{
    Menu* menu = TheGame().mMenu;
    const int page = gPage->page;
    const int save = page == 0 ? kPage0Save : kPage1Save;
    const int reset = page == 0 ? kPage0Reset : kPage1Reset;
    if (choice == save)
    {
        if (page == 0 && menu)
        {
            // The two value items are read back from the menu here; key bindings were already
            // written to the copy when they were made.
            gPage->copy.CameraMode = menu->GetValueIndex(kCameraModeItem) % 3;
            gPage->copy.MouseSpeed = menu->GetValueIndex(kMouseSpeedItem) + 1;
        }
        Save();
        return;
    }
    if (choice == reset)
    {
        gPage->copy.ResetKeyMap();
        Rebuild(page == 0 ? reset : save);
        return;
    }
    if (KeyPageAction(page, choice) == 0)
        return;
    // Enter on a binding starts the wait; a second Enter ends it and leaves the binding as it was.
    gPage->waiting = !gPage->waiting;
    gPage->remembered = choice;
}

void KeyPageLeftUp(int x, int y)
{
    if (Menu* menu = TheGame().mMenu)
        menu->HitTest(x, y);
}

void KeyPageDoubleClick(int x, int y)
{
    Menu* menu = TheGame().mMenu;
    if (menu && menu->HitTest(x, y))
        KeyPageKeyDown(kEnter);
}

const InputHandlers& KeyPageInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mLeftUpFirst = KeyPageLeftUp;
        set.mLeftDoubleClick = KeyPageDoubleClick;
        set.mKeyDown = KeyPageKeyDown;
        return set;
    }();
    return handlers;
}
}  // namespace

int KeyPageAction(int page, int choice)
{
    if (page == 0)
    {
        // Choice 2 gives index 0 and action 18, choice 20 gives index 18 and action 93; save (21)
        // and reset (22) fall past the end and give 0.
        const int index = choice - kPage0First;
        return index >= 0 && index < static_cast<int>(std::size(kPage0Actions)) ? kPage0Actions[index] : 0;
    }
    return choice >= 0 && choice < static_cast<int>(std::size(kPage1Actions)) ? kPage1Actions[choice] : 0;
}

std::string BuildKeyPageText(const Settings& settings, int page)
{
    std::string text = GetLocalizedString(page == 0 ? "CustomizeControlLabel" : "CUCLabel");
    auto append = [&](int action)
    {
        const uint32_t code = FindKeyForAction(settings, action);
        const std::string key = code != 0 ? FormatKeyName(code) : "";
        text += GetLocalizedString(BindingName(action), key.c_str());
        // An action without a key still gets its item, with an empty text, so the choices after it
        // keep their numbers.
        text += "$B$F 0$2 " + key + " $E";
    };
    if (page == 0)
    {
        for (int action : kPage0Actions)
            append(action);
    }
    else
    {
        for (int action : kPage1Actions)
            append(action);
    }
    text += GetLocalizedString("SaveControlChanges");
    text += GetLocalizedString("ClearControlsLabel");
    return text;
}

void EnterKeyPage(int)
{
    Game& game = TheGame();
    if (!game.mSettings || !game.mStateMachine)
        return;
    // Each entry starts from the live settings, so unsaved changes of an earlier visit do not
    // carry over.
    gPage = std::make_unique<KeyPageState>(KeyPageState{*game.mSettings, 0, false, 0});
    gPage->page = game.mStateMachine->GetState() == CustomizeKeys2 ? 1 : 0;
    Rebuild(0);
    if (game.mInput)
        game.mInput->SetHandlers(&KeyPageInputHandlers());
}

const Settings* KeyPageWorkingCopy()
{
    // The pointer holds until the page is saved, left with Escape or entered again.
    return gPage ? &gPage->copy : nullptr;
}

void KeyPageKeyDown(uint32_t keyCode)
{
    Game& game = TheGame();
    Menu* menu = game.mMenu;
    if (!gPage || !menu)
        return;
    if (gPage->waiting && keyCode != kEscape && keyCode != kEnter)
    {
        // Compares the low byte, so bits above it do not hide the key; the wait goes on until
        // another key comes.
        if ((keyCode & 0xFF) == kShiftKey || (keyCode & 0xFF) == kControlKey)
            return;
        const int action = KeyPageAction(gPage->page, gPage->remembered);
        if (action != 0 && keyCode < static_cast<uint32_t>(kKeyCodeCount))
        {
            // Frees the action's old key first, so moving action 18 from key 30 to key 31 leaves
            // 30 unbound. If 31 had another action, that one loses the key.
            if (const uint32_t old = FindKeyForAction(gPage->copy, action); old != 0)
                gPage->copy.KeyMap[old] = 0;
            gPage->copy.KeyMap[keyCode] = static_cast<uint8_t>(action);
        }
        gPage->waiting = false;
        Rebuild(gPage->remembered);
        return;
    }
    switch (keyCode)
    {
    case kEscape:
        PlayMenuCue(gCueBackbutton);
        gPage.reset();
        if (game.mStateMachine)
            game.mStateMachine->GoBack();
        return;
    case kEnter:
        PlayMenuCue(gCueMenuchange);
        ChooseEntry(menu->GetSelection());
        return;
    case kUp:
        PlayMenuCue(gCueClick);
        menu->SelectPrevious();
        return;
    case kDown:
        PlayMenuCue(gCueClick);
        menu->SelectNext();
        return;
    case kLeft: menu->PreviousValue(); return;
    case kRight: menu->NextValue(); return;
    default: return;
    }
}
