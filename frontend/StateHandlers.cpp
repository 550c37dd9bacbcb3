/*
 * Supplies the front end's functions to the application as pointers, so that the application can
 * drive states and menus without naming them itself. One function hands out a table of enter and
 * exit handlers indexed by game state, built on the first call and shared by later ones. The other
 * writes the menu entries into a GameServices the caller owns. Menu calls go through small local
 * adapters that turn construction, deletion and member calls into plain functions. No handler runs
 * here; addresses are stored for later use.
 */
#include "frontend/StateHandlers.h"

#include "app/GameServices.h"
#include "frontend/CreditsScreen.h"
#include "frontend/EndGameScreens.h"
#include "frontend/ErrorScreen.h"
#include "frontend/GameMenuScreens.h"
#include "frontend/KeyPages.h"
#include "frontend/LoadingScreen.h"
#include "frontend/LoadingState.h"
#include "frontend/Menu.h"
#include "frontend/MenuScreens.h"
#include "frontend/MovieScreens.h"
#include "frontend/NetworkScreens.h"
#include "frontend/PlayScreens.h"

namespace
{
// The caller owns the returned menu and gives it back through DestroyMenu, which pairs the delete
// with this new.
Menu* MakeMenu()
{
    return new Menu();
}

// A null menu is accepted, as deleting null does nothing.
void DestroyMenu(Menu* menu)
{
    delete menu;
}

void DrawMenu(Menu& menu)
{
    menu.Draw();
}

bool IsMenuShown(const Menu& menu)
{
    return menu.IsShown();
}
}  // namespace

const StateHandlerTable& FrontEndStateHandlers()
{
    // The lambda runs once, when control first gets here, and the table is const from then on.
    // Being static, it outlives the call, so callers may keep the reference. A state without a
    // line below keeps what a default StateHandlerTable holds for it.
    static const StateHandlerTable table = []
    {
        StateHandlerTable handlers;
        handlers.mEnter[LogoMovie] = EnterLogoMovie;
        handlers.mExit[LogoMovie] = ExitLogoMovie;
        handlers.mEnter[IntroMovie] = EnterIntroMovie;
        handlers.mExit[IntroMovie] = ExitIntroMovie;
        handlers.mEnter[WonCampaignMovie] = EnterWonCampaignMovie;
        handlers.mExit[WonCampaignMovie] = ExitWonCampaignMovie;
        handlers.mEnter[MainMenu] = EnterMainMenu;
        handlers.mEnter[Options] = EnterOptions;
        handlers.mEnter[QuitConfirm] = EnterQuitConfirm;
        handlers.mEnter[OptionAudio] = EnterOptionAudio;
        handlers.mEnter[OptionGraphics] = EnterOptionGraphics;
        handlers.mEnter[OptionCustomGraphic] = EnterOptionCustomGraphic;
        handlers.mEnter[GraphicChangeConfirm] = EnterGraphicChangeConfirm;
        handlers.mEnter[PlaySingle] = EnterPlaySingle;
        handlers.mEnter[ResumeSingle] = EnterResumeSingle;
        handlers.mEnter[Loading] = EnterLoading;
        handlers.mEnter[ErrorScreen] = EnterErrorScreen;
        handlers.mEnter[Credits] = EnterCredits;
        // Both key pages share one handler, so the pointer alone does not tell which page is being
        // entered.
        handlers.mEnter[CustomizeKeys1] = EnterKeyPage;
        handlers.mEnter[CustomizeKeys2] = EnterKeyPage;
        handlers.mExit[Credits] = ExitCredits;
        handlers.mEnter[Campaign] = EnterCampaign;
        handlers.mEnter[InstantAction] = EnterInstantAction;
        handlers.mEnter[Customize] = EnterCustomize;
        handlers.mEnter[LoadGame] = EnterLoadGame;
        handlers.mEnter[SaveGame] = EnterSaveGame;
        handlers.mEnter[InGameMenu] = EnterInGameMenu;
        handlers.mExit[InGameMenu] = ExitInGameMenu;
        handlers.mEnter[MultiplayerInGameMenu] = EnterMultiplayerInGameMenu;
        // Leaving the multiplayer in-game menu runs the same function as leaving the single-player
        // one, though their enter handlers differ; a change to ExitInGameMenu reaches both states.
        handlers.mExit[MultiplayerInGameMenu] = ExitInGameMenu;
        handlers.mEnter[NetSrvrQuitConfirm] = EnterNetSrvrQuitConfirm;
        handlers.mEnter[NetShutdownWait] = EnterNetShutdownWait;
        handlers.mEnter[LeaveGameConfirm] = EnterLeaveGameConfirm;
        handlers.mExit[Loading] = ExitLoading;
        handlers.mEnter[ClientLoading] = EnterClientLoading;
        handlers.mExit[ClientLoading] = ExitClientLoading;
        handlers.mEnter[ServerScenarioLoad] = EnterServerScenarioLoad;
        handlers.mExit[ServerScenarioLoad] = ExitServerScenarioLoad;
        handlers.mEnter[Lobby] = EnterLobby;
        handlers.mExit[Lobby] = ExitLobby;
        handlers.mEnter[PlayMultiplayer] = EnterPlayMultiplayer;
        handlers.mEnter[Multiplayer] = EnterMultiplayer;
        handlers.mEnter[NetNewGame] = EnterNetNewGame;
        handlers.mEnter[NetJoinGame] = EnterNetJoinGame;
        handlers.mEnter[NetFindGame] = EnterNetFindGame;
        handlers.mExit[NetFindGame] = ExitNetFindGame;
        handlers.mEnter[ManualJoinGame] = EnterManualJoinGame;
        handlers.mEnter[MultiplayerOptions] = EnterMultiplayerOptions;
        // The A and B variants share their handlers, here and for the end-game screens below, so
        // each pair has to be kept in step.
        handlers.mEnter[MissionEndA] = EnterMissionEnd;
        handlers.mEnter[MissionEndB] = EnterMissionEnd;
        handlers.mEnter[EndGameScreenA] = EnterEndGameScreen;
        handlers.mEnter[EndGameScreenB] = EnterEndGameScreen;
        handlers.mExit[EndGameScreenA] = ExitEndGameScreen;
        handlers.mExit[EndGameScreenB] = ExitEndGameScreen;
        return handlers;
    }();
    return table;
}

// Overwrites ten entries and leaves the others of `services` as they were.
void InstallMenuServices(GameServices& services)
{
    services.mMakeMenu = MakeMenu;
    services.mDestroyMenu = DestroyMenu;
    services.mDrawMenu = DrawMenu;
    services.mIsMenuShown = IsMenuShown;
    services.mDrawLoadingScreen = DrawLoadingScreen;
    services.mDrawCredits = DrawCredits;
    services.mDrawEndGameScreen = DrawEndGameScreen;
    services.mShowLobby = ShowLobby;
    services.mUpdateLobby = UpdateLobby;
    services.mUpdateNetFindGame = UpdateNetFindGame;
}
