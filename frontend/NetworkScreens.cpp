/*
 * Takes a network game from the multiplayer menu to play and back out. A host's form is copied
 * into game.mSetup and the settings before loading leads to the lobby; a guest joins a found game
 * or a typed address, then reads the scenario and reports to the host. The lobby starts play by
 * telling the other machines and changing state. Forms are read back by fixed item numbers, so a
 * change to a screen's mark-up must be matched here.
 */
#include "frontend/NetworkScreens.h"

#include <cstdlib>
#include <string>

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Input.h"
#include "core/Settings.h"
#include "core/String.h"
#include "core/StringTable.h"
#include "frontend/InGameKeys.h"
#include "frontend/LoadingScreen.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "frontend/MenuLists.h"
#include "frontend/MenuScreens.h"
#include "frontend/OnlineLauncher.h"
#include "frontend/PlayScreens.h"
#include "server/GServer.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "sound/StandardCues.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"

namespace
{
// A set with no handlers at all; installing it replaces the previous screen's set, so keys and
// clicks reach nothing.
const InputHandlers& NoInputHandlers()
{
    static const InputHandlers handlers{};
    return handlers;
}

void SetHandlers(const InputHandlers& handlers)
{
    if (Input* input = TheGame().mInput)
        input->SetHandlers(&handlers);
}

std::string Text(const char* key)
{
    return GetLocalizedString(key);
}

// Players taking part: the host's and every joined one.
int PresentPlayers()
{
    int present = 0;
    for (int32_t n = 0; n < GServer::kPlayerCount; ++n)
    {
        // Preset to open, so that a slot whose state is not written does not count as a player.
        uint8_t open = 1;
        if (GetPlayerInfo(n, nullptr, nullptr, &open) && !open)
            ++present;
    }
    return present;
}

// The menus' mark-up sign cannot come from a text shown as it is.
std::string Plain(const char* text)
{
    // Null becomes an empty text. Each sign is replaced and not removed, so the length stays the
    // same: "A$B" is shown as "A B".
    std::string plain = text ? text : "";
    for (char& c : plain)
        if (c == '$')
            c = ' ';
    return plain;
}

constexpr std::size_t kListScreenCapacity = 2048;
constexpr uint32_t kEscape = 1;
// Host game: the item of the armies (its third value shown first), and the start entry's choice.
constexpr int kArmiesItem = 6;
constexpr int kManualJoinSelection = 2;
// Multiplayer options: the dead-reckoning item.
constexpr int kDeadReckonItem = 10;

int ValueOf(const Menu& menu, int item)
{
    const char* text = menu.GetItemText(item);
    // atoi reads the leading number, so "8" gives 8 and a text that starts with no number gives 0.
    return text ? std::atoi(text) : 0;
}

Settings* GameSettings()
{
    return TheGame().mSettings;
}

void SaveSettings()
{
    if (Settings* settings = GameSettings())
        settings->Save(nullptr);
}

// Rebuilds of the found-games list: the first frame of the run at once, then every tenth.
int gFindGameCountdown = 1;

void ClientLoadingKeyUp(uint32_t keyCode)
{
    if (keyCode != kEscape)
        return;
    Game& game = TheGame();
    // The connection is closed before the world is taken down, and the state changes last.
    gnet::shutdown();
    // The half-joined game goes too: the main menu starts its own world behind it.
    game.EndGame();
    if (game.mStateMachine)
        game.mStateMachine->SetState(MainMenu, true);
}

const InputHandlers& ClientLoadingInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mKeyUpFirst = ClientLoadingKeyUp;
        return set;
    }();
    return handlers;
}
}  // namespace

namespace
{
bool gOnlineLauncherShown = false;
}  // namespace

void EnterMultiplayer(int)
{
    // Kept for MultiplayerChoiceOfEntry, which has to judge by the menu as it was built, even if
    // the offer changes while the screen is up.
    gOnlineLauncherShown = IsOnlineLauncherOffered();
    const std::string launcher = gOnlineLauncherShown ? GetLocalizedString("MultiplayerOnline") : "";
    BuildMenuScreen(GetLocalizedString("Multiplayer_M13", launcher.c_str()));
}

int MultiplayerChoiceOfEntry(int entry)
{
    // Without the launcher's entry the options are the third entry but keep their choice 3.
    return !gOnlineLauncherShown && entry >= 2 ? entry + 1 : entry;
}

void EnterNetNewGame(int)
{
    Game& game = TheGame();
    Settings* settings = GameSettings();
    const std::string player = Plain(settings ? settings->PlayerName : "");
    const std::string name = Plain(settings ? settings->GameName : "");
    std::string text = GetLocalizedString("NetNewGame", player.c_str(), name.c_str());
    const std::string pattern = std::string(settings ? settings->ScenarioPath : ".\\Scenarios\\") + "*.kst";
    // However many scenarios there are, they form one item, so the item numbers after them stay
    // fixed.
    AppendScenarioList(pattern, text, kListScreenCapacity);
    text += GetLocalizedString("NetNewGameStart");
    if (!BuildMenuScreen(text.c_str()) || !game.mMenu)
        return;
    game.mMenu->SetValueIndex(kArmiesItem, 2);
    // Index and shown text have to agree, because HostNetworkGame reads the armies from the text
    // and not from the index.
    game.mMenu->ShowValue(kArmiesItem);
}

void HostNetworkGame(const Menu& menu)
{
    Game& game = TheGame();
    GameSetup& setup = game.mSetup;
    // Must come before the fields below are filled, or it would wipe them.
    ResetGameSetup(setup);
    setup.mGameType = kGameTypeNetwork;
    setup.mbLocalGame = 0;
    SetSetupText(setup.mPlayerName, menu.GetItemText(2));
    SetSetupText(setup.mGameName, menu.GetItemText(4));
    if (Settings* settings = GameSettings())
    {
        // The names go to the settings as well, from which the next visit to the form fills them
        // in.
        SetSetupText(settings->PlayerName, menu.GetItemText(2));
        SetSetupText(settings->GameName, menu.GetItemText(4));
    }
    setup.mArmies = ValueOf(menu, 6);
    // The first value is stored as -1; any other is stored as the number shown, so "30" gives 30.
    setup.mTimeLimit = menu.GetValueIndex(8) != 0 ? ValueOf(menu, 8) : -1;
    // The first value means yes: index 0 stores 1, any other index stores 0.
    setup.mbDefaultObjects = menu.GetValueIndex(10) == 0 ? 1 : 0;
    setup.mAnimaLevel = menu.GetValueIndex(12);
    const int victory = menu.GetValueIndex(14);
    // The third value is stored as 3, while 0 and 1 are stored as they are; 2 is never stored.
    setup.mVictoryConditions = victory == 2 ? 3 : victory;
    SetSetupText(setup.mScenario, ScenarioFileFromValue(menu.GetItemText(16)));
    SaveSettings();
    game.StartLoading(Lobby);
}

void EnterNetJoinGame(int)
{
    BuildMenuScreen(GetLocalizedString("NetJoinGame"));
}

void EnterNetFindGame(int)
{
    BuildMenuScreen(GetLocalizedString("NetFindGame"));
    Settings* settings = GameSettings();
    if (!settings)
        return;
    // find_games runs only if startup succeeded. A failure is just logged: the screen is already
    // built and stays up.
    if (!gnet::startup(settings->PlayerName, settings->GameName) ||
        !gnet::find_games(1000, settings->AnnouncePort))
        LogLine("The search for network games could not start");
}

void ExitNetFindGame(int)
{
    // Ends the search only; the network started on entry is not shut down here.
    gnet::stop_finding_games();
}

void UpdateNetFindGame()
{
    Game& game = TheGame();
    // Runs on every call, while the list below is rebuilt only on every tenth.
    gnet::keep_finding_games();
    if (--gFindGameCountdown > 0)
        return;
    // After a rebuild nine calls count down from 10 to 1, and the tenth reaches 0 and rebuilds
    // again.
    gFindGameCountdown = 10;
    if (!game.mMenu)
        return;
    std::string text = GetLocalizedString("NetFindGame");
    if (text.size() > kListScreenCapacity)
        text.resize(kListScreenCapacity);
    gnet::poll_found_games();
    const uint32_t count = gnet::found_game_count();
    for (uint32_t n = 0; n < count; ++n)
    {
        String name;
        if (gnet::found_game_name(n, name))
            text += "$B " + Plain(name.CStr()) + " $E";
    }
    if (text.size() > kListScreenCapacity)
        text.resize(kListScreenCapacity);
    Menu& menu = *game.mMenu;
    // Read before Build, which selects the first selectable item and would lose the player's
    // place.
    const int selection = menu.GetSelection();
    const int items = menu.GetCount();
    menu.Build(text.c_str());
    // The selection survives only while the number of items is unchanged: with 5 items before and
    // after it is kept, with 6 after it falls back to the first entry.
    menu.SetSelection(menu.GetCount() == items ? selection : 0);
}

void NetFindGameChoice(int choice)
{
    Game& game = TheGame();
    // One item of the menu is left out of the count, so a menu of 4 items lets choices 0 to 2
    // through. The choice is passed on unchanged as the number of the game.
    if (game.mMenu && choice >= 0 && choice < game.mMenu->GetCount() - 1)
        game.JoinTcpIpGame(choice);
}

void EnterManualJoinGame(int)
{
    Game& game = TheGame();
    Settings* settings = GameSettings();
    const std::string address = Plain(settings ? settings->LastIPAddr : "");
    const int32_t port = settings ? settings->ConnectPort : 0;
    // Starts on the entry that connects, so a player content with the last address and port can
    // press Enter at once.
    if (BuildMenuScreen(GetLocalizedString("ManualJoinGame", address.c_str(), port)) && game.mMenu)
        game.mMenu->SetSelection(kManualJoinSelection);
}

void JoinByAddress(const Menu& menu)
{
    Game& game = TheGame();
    Settings* settings = GameSettings();
    if (!settings)
        return;
    game.mSetup.mbLocalGame = 0;
    // The port is stored first, since ConnectToAddress is handed nothing but the address.
    settings->ConnectPort = ValueOf(menu, 4);
    SetSetupText(settings->LastIPAddr, menu.GetItemText(2));
    SaveSettings();
    game.ConnectToAddress(menu.GetItemText(2));
}

void EnterMultiplayerOptions(int)
{
    Game& game = TheGame();
    Settings* settings = GameSettings();
    if (!settings)
        return;
    const std::string player = Plain(settings->PlayerName);
    const std::string name = Plain(settings->GameName);
    if (!BuildMenuScreen(GetLocalizedString("MultiplayerOptions", player.c_str(), name.c_str(),
                                            settings->ConnectPort, settings->AnnouncePort)) ||
        !game.mMenu)
        return;
    // The setting is itself the index of the value, and ApplyMultiplayerOptions reads it back the
    // same way.
    game.mMenu->SetValueIndex(kDeadReckonItem, settings->DeadReckon);
    game.mMenu->ShowValue(kDeadReckonItem);
}

void ApplyMultiplayerOptions(const Menu& menu)
{
    Game& game = TheGame();
    Settings* settings = GameSettings();
    if (!settings)
        return;
    SetSetupText(game.mSetup.mPlayerName, menu.GetItemText(2));
    SetSetupText(settings->PlayerName, menu.GetItemText(2));
    // Sent from the settings, so the new name has to be copied there first.
    SendPlayerText(settings->PlayerName);
    SetSetupText(game.mSetup.mGameName, menu.GetItemText(4));
    SetSetupText(settings->GameName, menu.GetItemText(4));
    settings->ConnectPort = ValueOf(menu, 6);
    settings->AnnouncePort = ValueOf(menu, 8);
    settings->DeadReckon = menu.GetValueIndex(kDeadReckonItem);
    SaveSettings();
}

void EnterClientLoading(int)
{
    Game& game = TheGame();
    if (game.mMenu)
        game.mMenu->Clear();
    // A loading screen that is already up is kept, and so is its progress.
    if (!GetLoadingScreen())
        CreateLoadingScreen(kLoadingJoin);
    SetHandlers(ClientLoadingInputHandlers());
}

void ExitClientLoading(int next)
{
    // The scenario load goes on with the same loading screen; any other state has no use for it.
    if (next != ServerScenarioLoad)
        DestroyLoadingScreen();
}

void EnterServerScenarioLoad(int)
{
    Game& game = TheGame();
    if (!GetLoadingScreen())
        CreateLoadingScreen(kLoadingJoin);
    // Waiting for the host may last: Escape still leaves.
    SetHandlers(ClientLoadingInputHandlers());
    // The scenario is the host's: without a joining server there is nothing to read.
    if (!gServer || IsServer())
        return;
    if (!game.LoadJoinedScenario())
    {
        // On this path the host is not told that the scenario is loaded; the player sees the error
        // screen instead.
        game.mErrorText = GetLocalizedString("ERR_KSTReaderFailed");
        if (game.mStateMachine)
            game.mStateMachine->SetState(ErrorScreen, true);
        return;
    }
    // Sent only after the scenario has loaded. The buffer is not touched or deleted here once it
    // is handed over.
    auto* loaded = new Buffer(32);
    loaded->WriteU8(3);
    gnet::send_to_server(loaded);
    // Stage 4: waiting for the host to start.
    SetLoadingProgress(4, 0.0f);
}

void ExitServerScenarioLoad(int)
{
    DestroyLoadingScreen();
}

void ShowLobby()
{
    Game& game = TheGame();
    // Lets callers refresh the lobby at any moment: in any other state the menu on screen is left
    // alone.
    if (!game.mMenu || !game.mStateMachine || game.mStateMachine->GetState() != Lobby)
        return;
    const int32_t count = GetActivePlayerCount();
    // The text is given one player fewer than are active: 3 active players give 2.
    std::string text = GetLocalizedString("Lobby", count - 1);
    // Players are numbered from 1: every slot is looked at, not the first `count`.
    for (int32_t n = 0; n < GServer::kPlayerCount; ++n)
    {
        String name;
        int32_t index = 0;
        uint8_t open = 0;
        if (GetPlayerInfo(n, &name, &index, &open) && !open)
            text += "$B$N" + Plain(name.CStr()) + "$E";
    }
    // The start entry comes before the cancel entry, and LobbyChoice relies on that order: choice
    // 1 is cancel.
    text += Text("StartGame");
    text += Text("CancelCmd");
    game.mMenu->Build(text.c_str());
}

void EnterLobby(int)
{
    Game& game = TheGame();
    game.SetCursorMode(true);
    // Set here because ShowLobby only builds the menu and can be called again for each change in
    // the list.
    SetHandlers(MenuInputHandlers());
    ShowLobby();
}

void ExitLobby(int next)
{
    // Play needs the connection; every other way out of the lobby closes it.
    if (next != PlayMultiplayer)
        gnet::shutdown();
}

void StartLobbyGame()
{
    Game& game = TheGame();
    if (gnet::is_network_game())
    {
        int connected = 1;
        // The count starts at 1 for the host, and players 2 to 4 are asked one by one.
        for (int32_t p = 2; p <= 4; ++p)
            connected += IsPlayerConnected(p) ? 1 : 0;
        // Rises by a tenth with each player: 1.0 for the host alone, 1.3 for four.
        gLevelFactorBase = 0.9f + 0.1f * static_cast<float>(connected);
        // Stays 0 when there is no terrain or no day-night cycle.
        float timeOfDay = 0.0f;
        if (game.mTerrain)
            if (DayNightCycle* cycle = game.mTerrain->GetDayNightCycle())
                timeOfDay = cycle->GetTime();
        // One byte of code and two floats of four bytes each make the 9 bytes. The host sends its
        // own factor and time of day, so the others can start from the same values.
        auto* start = new Buffer(9);
        start->WriteU8(4);
        start->WriteF32(gLevelFactorBase);
        start->WriteF32(timeOfDay);
        BroadcastBuffer(start);
    }
    game.ResetClock();
    if (game.mStateMachine)
        game.mStateMachine->SetState(PlayMultiplayer, true);
}

void LobbyChoice(int choice)
{
    Game& game = TheGame();
    // Escape in the lobby also comes here with 1. Any other choice is an attempt to start.
    if (choice == 1)
    {
        game.EndGame();
        if (game.mStateMachine)
            game.mStateMachine->SetState(MainMenu, true);
        return;
    }
    // If somebody is not ready, only the refusal cue sounds and the lobby stays as it is.
    if (AreAllPlayersReady(nullptr, nullptr))
        StartLobbyGame();
    else
        PlayMenuCue(gCueNocando);
}

void UpdateLobby()
{
    // Read on each call: a second run of the program in the same process may set it otherwise.
    const char* text = std::getenv("QUORRIN_LOBBY_START");
    // Unset or not a number gives 0, which turns the automatic start off. With "2" the game starts
    // once two players are present and all are ready.
    const int wanted = text ? std::atoi(text) : 0;
    if (wanted <= 0 || PresentPlayers() < wanted || !AreAllPlayersReady(nullptr, nullptr))
        return;
    LogLine("The lobby starts the game: ", wanted, " players are ready");
    StartLobbyGame();
}

void EnterPlayMultiplayer(int previous)
{
    Game& game = TheGame();
    if (game.mMenu)
        game.mMenu->Clear();
    if (game.mInput)
        game.mInput->SetHandlers(&InGameInputHandlers());
    game.UpdateViewport(false);
    SetDayNightMenuFlag(false);
    // Only the host resumes the game; a guest skips this and the start of play below.
    if (IsServer())
        game.Resume();
    if (game.mStateMachine)
        game.mStateMachine->ClearHistory();
    if (IsServer())
    {
        // An existing mSpectre means play has begun already, so coming back from a menu does not
        // begin it again.
        if (!game.mSpectre)
            game.BeginPlay();
        // Open slots are dropped only on the way in from the lobby, not on a return from the game
        // menu.
        if (previous == Lobby)
            RemoveOpenPlayerSlots();
    }
    // As in a single game: a camera key let go in the game menu leaves the avatar still.
    ReleaseCameraKeys();
    game.SetCursorMode(true);
}

void EnterNetSrvrQuitConfirm(int)
{
    BuildMenuScreen(GetLocalizedString("NetSrvrQuitConfirm"));
}

void EnterNetShutdownWait(int)
{
    // No menu and no input while the other machines are told that the game ends.
    if (Menu* menu = TheGame().mMenu)
        menu->Clear();
    // Replaces the menu's handlers, so no key can start another change of state during the wait.
    SetHandlers(NoInputHandlers());
}

void NetSrvrQuitChoice(int choice)
{
    Game& game = TheGame();
    if (!game.mStateMachine)
        return;
    if (choice == 0)
    {
        LogLine("The host ends the network game");
        // Leaving is set going before the change to the waiting state. A choice other than 0 or 1
        // does nothing.
        LeaveNetworkGame();
        game.mStateMachine->SetState(NetShutdownWait, true);
    }
    else if (choice == 1)
    {
        game.mStateMachine->GoBack();
    }
}
