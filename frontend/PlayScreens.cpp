#include "frontend/PlayScreens.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/Game.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Input.h"
#include "frontend/InGameKeys.h"
#include "frontend/Menu.h"
#include "frontend/MenuScreens.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "world/GameThing.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
// The common part of entering play: input, the view above the interface, avatar, clock running.
void EnterPlay(int state)
{
    Game& game = TheGame();
    // Play shows no menu: with none the keys go through the held-key poll, which keeps the release of
    // the key that closed a menu (Escape) from reaching play.
    if (game.mMenu)
        game.mMenu->Clear();
    if (game.mInput)
        game.mInput->SetHandlers(&InGameInputHandlers());
    game.UpdateViewport(false);
    SetDayNightMenuFlag(false);
    if (!game.mSpectre)
        game.BeginPlay();
    // A camera key let go while a menu was up never told play: the avatar starts still, and a key still
    // held is taken up again by the held-key poll.
    ReleaseCameraKeys();
    game.Resume();
    if (game.mStateMachine && game.mStateMachine->GetState() == state)
        game.mStateMachine->ClearHistory();
    game.SetCursorMode(true);
}
}  // namespace

void LogWorldState(const char* what)
{
    const World* world = TheGame().mWorld;
    if (!world)
        return;
    // The things a save holds (those of this machine's own, negative ids, are not saved), by id.
    std::vector<std::pair<int32_t, uint64_t>> things;
    Buffer state(4096);
    for (GameThing* thing : world->GetThingTable())
    {
        if (thing->s.mId < 0)
            continue;
        state.Rewind();
        thing->HandleMessage(ThingMsgWriteState, &state, 0);
        uint64_t hash = 14695981039346656037ull ^ thing->GetKind();
        for (uint16_t i = 0; i < state.GetLength(); ++i)
            hash = (hash ^ state.GetData()[i]) * 1099511628211ull;
        things.emplace_back(thing->s.mId, hash);
    }
    std::sort(things.begin(), things.end());
    uint64_t digest = 14695981039346656037ull;
    for (const auto& [id, hash] : things)
        digest = (digest ^ hash ^ static_cast<uint32_t>(id)) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof(text), "%016" PRIx64, digest);
    LogLine(what, ": ", things.size(), " things, state ", text);
}

void SetDayNightMenuFlag(bool shown)
{
    Game& game = TheGame();
    if (DayNightCycle* cycle = game.mTerrain ? game.mTerrain->GetDayNightCycle() : nullptr)
        cycle->mMenuFlag = shown ? 1 : 0;
}

void EnterPlaySingle(int)
{
    Game& game = TheGame();
    if (!game.IsGameLoaded() && game.mSetup.mbStart)
        game.StartGame();
    if (!game.IsGameLoaded())
    {
        game.EndGame();
        EndIfASettingFolderIsAmiss();
        if (game.mStateMachine)
            game.mStateMachine->SetState(ErrorScreen, true);
        game.SetCursorMode(true);
        return;
    }
    // Only a game whose play begins now starts its clock again: back from the game menu the game time
    // (which the brains' and the script's timers count on) goes on from where it stood.
    if (!game.mSpectre)
        game.ResetClock();
    EnterPlay(PlaySingle);
}

void EnterResumeSingle(int)
{
    if (TheGame().mSetup.mbResume)
        LogWorldState("Resuming a saved game");
    EnterPlay(ResumeSingle);
}
