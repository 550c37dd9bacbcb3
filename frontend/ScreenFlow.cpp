/*
 * Turns the chosen item of the current menu page into its effect. ActivateMenuItem picks a handler
 * by the state machine's state, and the handler opens another screen, goes back, or applies the
 * page's values first. Some choices span two screens: the in-game menus store the state to follow
 * in mStateAfterLoading before they open a confirmation, and the graphics page leaves pending
 * values that its confirmation copies into the settings. Handlers that read the menu do so before
 * they change state.
 */
#include "frontend/ScreenFlow.h"

#include <cstddef>
#include <initializer_list>

#include "app/Game.h"
#include "core/Settings.h"
#include "frontend/GameMenuScreens.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "frontend/NetworkScreens.h"
#include "frontend/OnlineLauncher.h"
#include "frontend/OptionPages.h"
#include "server/ServerFacade.h"
#include "sound/StandardCues.h"

namespace
{
void Push(int state)
{
    TheGame().mStateMachine->SetState(state, true);
}

void Back()
{
    TheGame().mStateMachine->GoBack();
}

// A page whose items each open a screen, in the items' order; other choices do nothing.
void PushScreenOfItem(int choice, std::initializer_list<int> screens)
{
    // Choices outside the list, negative ones included, are dropped: with five screens, choice 4
    // opens the last and 5 does nothing.
    if (choice >= 0 && static_cast<size_t>(choice) < screens.size())
        Push(screens.begin()[choice]);
}

void MainMenuChoice(int choice)
{
    PushScreenOfItem(choice, {Campaign, Multiplayer, Options, Credits, QuitConfirm});
}

void OptionsChoice(int choice)
{
    PushScreenOfItem(choice,
                     {OptionAudio, OptionGraphics, CustomizeKeys1, CustomizeKeys2, MultiplayerOptions});
}

// A yes-or-no page: No, the second item, goes back; true when Yes, the first, was chosen.
bool ChoseYes(int choice)
{
    // Going back happens in here, so a caller that gets false has nothing left to do. A choice
    // past the second item also gives false but leaves the page up.
    if (choice == 1)
        Back();
    return choice == 0;
}

void ConfirmChoice(int choice, int confirmed)
{
    if (ChoseYes(choice))
        Push(confirmed);
}

void OptionGraphicsChoice(Menu& menu, int choice)
{
    Game& game = TheGame();
    // Choices count the selectable entries, not the menu's item numbers: the detail value is item
    // 2 but choice 0. The entries changed on the page come first, then the two that act on it, 6
    // and 7.
    switch (choice)
    {
    case 0:
        // Only the custom detail level has a page of its own.
        if (menu.GetValueIndex(kGraphicsDetailItem) == 0)
            Push(OptionCustomGraphic);
        break;
    case 6:
        // The level goes into the settings at once. Leaving the page and entering it again builds
        // its values anew from them, and choices not yet accepted are lost.
        game.mSettings->SetDetailLevel(7);
        Back();
        Push(OptionGraphics);
        break;
    case 7:
        ApplyGraphicOptions(menu);
        // ApplyGraphicOptions may have moved on to GraphicChangeConfirm. Going back without this
        // test would close that question before it is answered.
        if (game.mStateMachine->GetState() == OptionGraphics)
            Back();
        break;
    default: break;
    }
}

void OptionCustomGraphicChoice(Menu& menu, int choice)
{
    Game& game = TheGame();
    if (choice == 8)
    {
        game.mSettings->SetDetailLevel(7);
        Back();
        Push(OptionCustomGraphic);
    }
    else if (choice == 9)
    {
        ApplyCustomGraphicOptions(menu);
        // The custom page was opened from the graphics page, so the first step returns there and
        // the second leaves that page too.
        Back();
        Back();
    }
}

void GraphicChangeConfirmChoice(int choice)
{
    Game& game = TheGame();
    if (!ChoseYes(choice))
        return;
    // The pending values come from ApplyGraphicOptions and reach the settings just on Yes; after
    // No the settings keep their old renderer, resolution and alpha.
    gRestart = 1;
    game.mSettings->UseHardware = game.mPendingUseHardware;
    game.mSettings->Resolution = game.mPendingLowRes;
    game.mSettings->UseAlpha = game.mPendingUseAlpha;
    Push(Quit);
}
void MultiplayerChoice(int entry)
{
    // The entry's position shifts when the launcher is left out: options, choice 3, then stands at
    // entry 2. The cases therefore use the translated number.
    switch (MultiplayerChoiceOfEntry(entry))
    {
    case 0: Push(NetNewGame); break;
    case 1: Push(NetJoinGame); break;
    case 2: StartOnlineLauncher(); break;
    case 3: Push(MultiplayerOptions); break;
    default: break;
    }
}

void NetworkScreenChoice(Menu& menu, int state, int choice)
{
    switch (state)
    {
    case Multiplayer: MultiplayerChoice(choice); break;
    case NetNewGame:
        if (choice == 8)
            HostNetworkGame(menu);
        break;
    case NetJoinGame: PushScreenOfItem(choice, {NetFindGame, ManualJoinGame}); break;
    case NetFindGame: NetFindGameChoice(choice); break;
    case ManualJoinGame:
        if (choice == 2)
            JoinByAddress(menu);
        else if (choice == 3)
            Back();
        break;
    case MultiplayerOptions:
        if (choice == 5)
        {
            ApplyMultiplayerOptions(menu);
            Back();
        }
        else if (choice == 6)
            Back();
        break;
    default: break;
    }
}

void CampaignChoice(int choice)
{
    Game& game = TheGame();
    switch (choice)
    {
    case 0: game.LoadCampaignMission(0); break;
    case 1: Push(LoadGame); break;
    case 2: game.ContinueCampaign(); break;
    default: break;
    }
}

void InGameMenuChoice(int choice)
{
    Game& game = TheGame();
    switch (choice)
    {
    case 0:
        // Has to be set before the confirmation opens, as LeaveGameChoice reads it to tell a
        // restart (ResumeSingle) from leaving for the main menu (MainMenu).
        game.mStateAfterLoading = ResumeSingle;
        Push(LeaveGameConfirm);
        break;
    case 1:
        game.mStateAfterLoading = MainMenu;
        Push(LeaveGameConfirm);
        break;
    case 2: Push(SaveGame); break;
    case 3: Push(LoadGame); break;
    case 4: Push(Options); break;
    case 5: Push(QuitConfirm); break;
    default: break;
    }
}

// The deciding machine ends the game for everyone (after its confirmation); a joining machine
// leaves it alone or quits.
void MultiplayerInGameMenuChoice(int choice)
{
    Game& game = TheGame();
    const bool deciding = IsServer();
    switch (choice)
    {
    case 0:
        game.mStateAfterLoading = MainMenu;
        Push(deciding ? NetSrvrQuitConfirm : LeaveGameConfirm);
        break;
    case 1: Push(Options); break;
    case 2:
        if (deciding)
        {
            // Both of the host's ways out share one confirmation and differ just in this value: -1
            // here, MainMenu for choice 0.
            game.mStateAfterLoading = -1;
            Push(NetSrvrQuitConfirm);
        }
        else
        {
            Push(QuitConfirm);
        }
        break;
    default: break;
    }
}

void LeaveGameChoice(int choice)
{
    Game& game = TheGame();
    if (!ChoseYes(choice))
        return;
    if (game.mStateAfterLoading != MainMenu)
    {
        // The scenario starts again from its beginning.
        game.mSetup.mbResume = 0;
        game.StartLoading(ResumeSingle);
        return;
    }
    // The game is ended before the main menu is entered; the restart above goes through
    // StartLoading instead.
    game.EndGame();
    Push(MainMenu);
}
}  // namespace

void ActivateMenuItem(int choice)
{
    Game& game = TheGame();
    // Without a state machine or a menu there is nothing to act on, and the choice is dropped.
    if (!game.mStateMachine || !game.mMenu)
        return;
    Menu& menu = *game.mMenu;
    // The graphics handlers use the settings without a check of their own, so they run just when
    // settings exist. The audio page needs no such test here, as ApplyAudioOptions makes it
    // itself.
    const bool settings = game.mSettings != nullptr;
    switch (game.mStateMachine->GetState())
    {
    case MainMenu: MainMenuChoice(choice); break;
    case Options: OptionsChoice(choice); break;
    case QuitConfirm: ConfirmChoice(choice, Quit); break;
    case OptionAudio:
        if (choice == 3)
        {
            ApplyAudioOptions(menu);
            Back();
        }
        break;
    case OptionGraphics:
        if (settings)
            OptionGraphicsChoice(menu, choice);
        break;
    case OptionCustomGraphic:
        if (settings)
            OptionCustomGraphicChoice(menu, choice);
        break;
    case GraphicChangeConfirm:
        if (settings)
            GraphicChangeConfirmChoice(choice);
        break;
    case Campaign: CampaignChoice(choice); break;
    case InstantAction:
        if (choice == 0)
            Push(Customize);
        break;
    case Customize:
        if (choice == 6)
        {
            // The page's values are taken over before loading starts, while the menu still holds
            // them.
            SetUpCustomGame(menu);
            game.StartLoading(PlaySingle);
        }
        break;
    case LoadGame:
        // A slot whose name is all blanks shows no text but holds a game all the same.
        if (menu.GetSelectedText() && LoadGameFromSlot(menu, false))
            game.StartLoading(ResumeSingle);
        break;
    case SaveGame:
    {
        // A save that could not be written keeps the page up, refused: back in play it would pass for saved.
        const char* name = menu.GetSelectedText();
        // With no text or an empty one no save is tried, and the page closes as it does after a
        // successful save.
        if (name && *name && !SaveGameToSlot(menu))
        {
            PlayMenuCue(gCueNocando);
            break;
        }
        // The save page was opened from the in-game menu: the first step returns to that menu, the
        // second to play.
        Back();
        Back();
        break;
    }
    case InGameMenu: InGameMenuChoice(choice); break;
    case LeaveGameConfirm: LeaveGameChoice(choice); break;
    case MultiplayerInGameMenu: MultiplayerInGameMenuChoice(choice); break;
    case NetSrvrQuitConfirm: NetSrvrQuitChoice(choice); break;
    case Lobby: LobbyChoice(choice); break;
    case Multiplayer:
    case NetNewGame:
    case NetJoinGame:
    case NetFindGame:
    case ManualJoinGame:
    case MultiplayerOptions: NetworkScreenChoice(menu, game.mStateMachine->GetState(), choice); break;
    default: break;
    }
}
