/*
 * Connects the saved-game code to the running game by forwarding each part of a save to the object
 * or free function that handles it. Pointers into the game are looked up at the moment of the
 * call. Where one is null, the part is logged as missing and gives false with the stream
 * untouched, which stops WriteSavedGame or ReadSavedGame at that part.
 */
#include "app/RunningGameParts.h"

#include "app/Game.h"
#include "core/Debugger.h"
#include "interface/GameInterface.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "terrain/Terrain.h"
#include "world/World.h"

namespace
{
bool Missing(const char* part)
{
    LogLine("Saved game: no ", part, " in the running game");
    return false;
}
}  // namespace

const GameSetup& RunningGameParts::GetGameSetup() const
{
    return mGame.mSetup;
}

uint32_t RunningGameParts::GetElapsedMs() const
{
    return mGame.GetElapsedMs();
}

bool RunningGameParts::WritePlayerTables(std::ostream& out)
{
    // The leading `::` picks the free function; without it the name would find this method and
    // call itself without end.
    return ::WritePlayerTables(out);
}

bool RunningGameParts::SaveScriptingState(std::ostream& out)
{
    return ::SaveScriptingState(out);
}

bool RunningGameParts::WriteTerrainState(std::ostream& out)
{
    return mGame.mTerrain ? mGame.mTerrain->WriteState(out) : Missing("terrain");
}

bool RunningGameParts::SaveThings(std::ostream& out)
{
    return mGame.mWorld ? mGame.mWorld->SaveThings(out) : Missing("world");
}

bool RunningGameParts::SaveInterface(std::ostream& out)
{
    return mGame.mInterface ? mGame.mInterface->Save(out) : Missing("interface");
}

bool RunningGameParts::LoadScriptingState(std::istream& in)
{
    // Saving needs no script object here, but loading fills mScript, so the scenario script must
    // exist before a saved game is read.
    return mGame.mScript ? mGame.mScript->Load(in) : Missing("scenario script");
}

bool RunningGameParts::ReadTerrainState(std::istream& in)
{
    return mGame.mTerrain ? mGame.mTerrain->ReadState(in) : Missing("terrain");
}

bool RunningGameParts::LoadThings(std::istream& in)
{
    return mGame.mWorld ? mGame.mWorld->LoadThings(in) : Missing("world");
}

bool RunningGameParts::LoadInterface(std::istream& in)
{
    return mGame.mInterface ? mGame.mInterface->Load(in) : Missing("interface");
}
