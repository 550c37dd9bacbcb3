/*
 * Handles console commands by turning their words into calls on the server facade or on the
 * selected thing. A handler checks its preconditions, reads its arguments from left to right and
 * returns false when something is missing or out of range. Some commands need the deciding server,
 * others run wherever the facade answers. The selection comes from the interface view, which may
 * be absent.
 */
#include "server/ServerConsoleCommands.h"

#include <string>
#include <vector>

#include "server/ServerContext.h"
#include "core/Console.h"
#include "core/String.h"
#include "core/StringTable.h"
#include "world/InterfaceView.h"
#include "server/GServer.h"
#include "server/ServerFacade.h"
#include "terrain/GroundPick.h"
#include "world/GameThing.h"
#include "world/VObject.h"

namespace
{
// The template that SpawnMarker places: the scenarios' path marker.
constexpr const char* kMarkerTemplate = "Waypoint";

// The relation word of each alliance kind and the text that announces it.
struct AllianceKind
{
    uint32_t mWord;
    const char* mTextKey;
};

// The command's third argument is an index into this table, not the word itself: kind 2 sends the
// word 6. The later words build on one another bit by bit, 2, then 2+4, then 2+4+8.
constexpr AllianceKind kAllianceKinds[] = {
    {1, "CoopNoAlliance"},
    {2, "CoopNonAggression"},
    {6, "CoopSharedVision"},
    {14, "CoopCanControl"},
};
constexpr int kAllianceKindCount = static_cast<int>(sizeof(kAllianceKinds) / sizeof(kAllianceKinds[0]));

bool IsPlayerIndex(int player)
{
    return player >= 0 && player < GServer::kPlayerCount;
}

// The ids of the selection as it is now: removing or giving away a thing may change the selection.
std::vector<uint32_t> SelectedIds()
{
    // Without an interface view the list is empty, which reads the same as nothing selected.
    // Callers that must tell the two apart test the view themselves.
    const InterfaceView* ui = TheServerContext().GetInterfaceView();
    if (!ui)
        return {};
    return std::vector<uint32_t>(ui->GetSelection(), ui->GetSelection() + ui->GetSelectionCount());
}

GameThing* SelectedThing()
{
    const InterfaceView* ui = TheServerContext().GetInterfaceView();
    return ui ? ui->GetFirstSelected() : nullptr;
}

// An empty selection still counts as success; only a missing server or interface view is refused.
bool Kill(ConsoleArguments&)
{
    if (!gServer || !TheServerContext().GetInterfaceView())
        return false;
    for (uint32_t id : SelectedIds())
        RemoveObject(0, id);
    return true;
}

bool WhatIsThat(ConsoleArguments&)
{
    const GameThing* thing = SelectedThing();
    if (!thing)
        return false;
    // The thing's internal name serves as the key into the string table. In a network game the
    // line goes out to the other machines too.
    BroadcastText(GetLocalizedString(thing->mName.CStr()));
    return true;
}

bool ChangeOwnership(ConsoleArguments& arguments)
{
    int player = 0;
    // The tests run from left to right, so the argument is read only once a deciding server and a
    // view are known to exist, and its range is checked after it has been read.
    if (!GetDecidingServer() || !TheServerContext().GetInterfaceView() || !arguments.NextInt(player) || !IsPlayerIndex(player))
        return false;
    for (uint32_t id : SelectedIds())
        SetObjectOwner(id, player);
    return true;
}

// Only the host of a multiplayer game decides alliances.
bool SetAlliance(ConsoleArguments& arguments)
{
    int a = 0;
    int b = 0;
    int kind = 0;
    if (!TheServerContext().IsNetworkGame() || !GetDecidingServer())
        return false;
    if (!arguments.NextInt(a) || !arguments.NextInt(b) || !arguments.NextInt(kind))
        return false;
    if (!IsPlayerIndex(a) || !IsPlayerIndex(b) || kind < 0 || kind >= kAllianceKindCount)
        return false;
    SetPlayerAlliance(a, b, kAllianceKinds[kind].mWord);
    BroadcastText(GetLocalizedString(kAllianceKinds[kind].mTextKey));
    return true;
}

bool BioPower(ConsoleArguments& arguments)
{
    int base = 0;
    if (!arguments.NextInt(base))
        return false;
    // The argument is a whole number, so 2 gives a base of 2.0. Only this machine's value changes;
    // no message is sent.
    gLevelFactorBase = static_cast<float>(base);
    return true;
}

bool DumpStats(ConsoleArguments& arguments)
{
    int player = 1;
    if (!GetDecidingServer())
        return false;
    // The player is optional. It is set to 1 again because a failed read may have changed it.
    if (!arguments.NextInt(player))
        player = 1;
    ApplyPlayerObjectTable(player);
    return true;
}

// (seconds) one of the selected thing's effect timers.
bool SetSelectedEffectTime(ConsoleArguments& arguments, void (VObject::*setter)(float))
{
    // The cast gives null both for no selection and for a selected thing that is not a VObject, so
    // one test covers both.
    VObject* thing = dynamic_cast<VObject*>(SelectedThing());
    float seconds = 0.0f;
    if (!thing || !arguments.NextFloat(seconds))
        return false;
    (thing->*setter)(seconds);
    return true;
}

bool ArmorOfGod(ConsoleArguments& arguments)
{
    return SetSelectedEffectTime(arguments, &VObject::SetEffectTime1);
}

bool Spooky(ConsoleArguments& arguments)
{
    return SetSelectedEffectTime(arguments, &VObject::SetEffectTime2);
}

// Eliminates the local player, and only on the deciding machine. The index is checked because it
// comes from the server link and not from an argument.
bool ScrewYouGuys(ConsoleArguments&)
{
    if (!GetDecidingServer())
        return false;
    const int32_t local = GetLocalPlayerIndex();
    if (!IsPlayerIndex(local))
        return false;
    EliminatePlayer(local);
    return true;
}

// (template name, player) a thing of that template for that player at the picked point.
bool Spawn(ConsoleArguments& arguments)
{
    std::string name;
    int player = 0;
    Vector3 point;
    // The picked point is asked for last, after both words have been read. An unknown template
    // shows up as a null from CreateObject, which makes the command fail.
    if (!arguments.NextWord(name) || !arguments.NextInt(player) || !GetPickedPoint(point))
        return false;
    return CreateObject(player, String(name.c_str()), point, 1) != nullptr;
}

bool SpawnMarker(ConsoleArguments&)
{
    Vector3 point;
    if (!GetPickedPoint(point))
        return false;
    return CreateObject(GetLocalPlayerIndex(), String(kMarkerTemplate), point, 1) != nullptr;
}
}  // namespace

// The names are what the console looks up, so they must match its own rows exactly.
void InstallServerConsoleCommands()
{
    InstallConsoleHandler("Kill", Kill);
    InstallConsoleHandler("WhatIsThat", WhatIsThat);
    InstallConsoleHandler("ChangeOwnership", ChangeOwnership);
    InstallConsoleHandler("SetAlliance", SetAlliance);
    InstallConsoleHandler("BioPower", BioPower);
    InstallConsoleHandler("DumpStats", DumpStats);
    InstallConsoleHandler("ArmorOfGod", ArmorOfGod);
    InstallConsoleHandler("Spooky", Spooky);
    InstallConsoleHandler("ScrewYouGuys", ScrewYouGuys);
    InstallConsoleHandler("Spawn", Spawn);
    InstallConsoleHandler("SpawnMarker", SpawnMarker);
}
