#include "frontend/NetworkScreens.h"

#include <cstdlib>
#include <string>

#include "app/Game.h"
#include "app/Input.h"
#include "core/Debugger.h"
#include "core/String.h"
#include "core/StringTable.h"
#include "frontend/LoadingScreen.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "frontend/PlayScreens.h"
#include "frontend/InGameKeys.h"
#include "sound/StandardCues.h"
#include "server/Buffer.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"

namespace
{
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
    const int32_t count = GetActivePlayerCount();
    for (int32_t n = 0; n < count; ++n)
    {
        uint8_t open = 1;
        if (GetPlayerInfo(n, nullptr, nullptr, &open) && !open)
            ++present;
    }
    return present;
}

// The menus' mark-up sign cannot come from a text shown as it is.
std::string Plain(const char* text)
{
    std::string plain = text ? text : "";
    for (char& c : plain)
        if (c == '$')
            c = ' ';
    return plain;
}
}  // namespace

void EnterClientLoading(int)
{
    Game& game = TheGame();
    if (game.mMenu)
        game.mMenu->Clear();
    if (!GetLoadingScreen())
        CreateLoadingScreen(kLoadingJoin);
    SetHandlers(NoInputHandlers());
}

void ExitClientLoading(int next)
{
    if (next != ServerScenarioLoad)
        DestroyLoadingScreen();
}

void EnterServerScenarioLoad(int)
{
    Game& game = TheGame();
    if (!GetLoadingScreen())
        CreateLoadingScreen(kLoadingJoin);
    SetHandlers(NoInputHandlers());
    // The scenario is the host's: without a joining server there is nothing to read.
    if (!gServer || IsServer())
        return;
    if (!game.LoadJoinedScenario())
    {
        game.mErrorText = GetLocalizedString("ERR_KSTReaderFailed");
        if (game.mStateMachine)
            game.mStateMachine->SetState(ErrorScreen, true);
        return;
    }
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
    if (!game.mMenu || !game.mStateMachine || game.mStateMachine->GetState() != Lobby)
        return;
    const int32_t count = GetActivePlayerCount();
    std::string text = GetLocalizedString("Lobby", count - 1);
    for (int32_t n = 0; n < count; ++n)
    {
        String name;
        int32_t index = 0;
        uint8_t open = 0;
        if (GetPlayerInfo(n, &name, &index, &open) && !open)
            text += "$B$N" + Plain(name.CStr()) + "$E";
    }
    text += Text("StartGame");
    text += Text("CancelCmd");
    game.mMenu->Build(text.c_str());
}

void EnterLobby(int)
{
    Game& game = TheGame();
    game.SetCursorMode(true);
    SetHandlers(MenuInputHandlers());
    ShowLobby();
}

void ExitLobby(int next)
{
    if (next != PlayMultiplayer)
        gnet::shutdown();
}

void StartLobbyGame()
{
    Game& game = TheGame();
    if (gnet::is_network_game())
    {
        int connected = 1;
        for (int32_t p = 2; p <= 4; ++p)
            connected += IsPlayerConnected(p) ? 1 : 0;
        gLevelFactorBase = 0.9f + 0.1f * static_cast<float>(connected);
        float timeOfDay = 0.0f;
        if (game.mTerrain)
            if (DayNightCycle* cycle = game.mTerrain->GetDayNightCycle())
                timeOfDay = cycle->GetTime();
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
    if (choice == 1)
    {
        game.EndGame();
        if (game.mStateMachine)
            game.mStateMachine->SetState(MainMenu, true);
        return;
    }
    if (AreAllPlayersReady(nullptr, nullptr))
        StartLobbyGame();
    else
        PlayMenuCue(gCueNocando);
}

void UpdateLobby()
{
    static const int wanted = []
    {
        const char* text = std::getenv("QUORRIN_LOBBY_START");
        return text ? std::atoi(text) : 0;
    }();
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
    game.UpdateViewport(true);
    SetDayNightMenuFlag(false);
    if (IsServer())
        game.Resume();
    if (game.mStateMachine)
        game.mStateMachine->ClearHistory();
    if (IsServer())
    {
        if (!game.mSpectre)
            game.BeginPlay();
        if (previous == Lobby)
            RemoveOpenPlayerSlots();
    }
    game.SetCursorMode(true);
}
