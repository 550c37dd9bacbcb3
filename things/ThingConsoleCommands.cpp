#include "things/ThingConsoleCommands.h"

#include <string>

#include "core/Console.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "world/Fountain.h"
#include "world/InterfaceNotes.h"

namespace
{
// (value): the first selected creature takes it as its special state (a traitor while not 0).
bool DoSpecial(ConsoleArguments& arguments)
{
    int value = 0;
    if (!arguments.NextInt(value))
        return false;
    Creature* creature = AsCreature(thingui::FirstSelected());
    if (!creature)
        return false;
    creature->mbTraitor = value != 0;
    return true;
}

// (player): how many of the selected fountain's collectors belong to the player, to everybody.
bool SuckerCount(ConsoleArguments& arguments)
{
    int player = 0;
    if (!arguments.NextInt(player))
        return false;
    const Fountain* fountain = AsFountain(thingui::FirstSelected());
    if (!fountain)
        return false;
    const std::string text = "this fountain has " +
                             std::to_string(fountain->CountCollectorsOfPlayer(player)) + " for team " +
                             std::to_string(player);
    BroadcastText(text.c_str());
    return true;
}
}  // namespace

void InstallThingConsoleCommands()
{
    InstallConsoleHandler("DoSpecial", DoSpecial);
    InstallConsoleHandler("SuckerCount", SuckerCount);
    InstallEffectConsoleCommands();
}
