// The quorrin program.
#include <string>

#include "app/CommandLine.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "frontend/StateHandlers.h"
#include "interface/GameInterface.h"
#include "interface/InterfaceConsoleCommands.h"
#include "server/ServerConsoleCommands.h"
#include "terrain/TerrainConsoleCommands.h"
#include "things/ThingClasses.h"
#include "things/ThingConsoleCommands.h"
#include "things/NetworkUpdates.h"
#include "world/EffectTextures.h"
#include "world/WorldConsoleCommands.h"

// Fills the global tables and service pointers that the rest of the program calls through,
// registers the thing classes, console commands and network updates, and only then passes control
// to WinMain. Whatever WinMain returns becomes the exit status of the process.
int main(int argc, char** argv)
{
    gStateHandlers = &FrontEndStateHandlers();
    gGameServices.mAlphaEffectsEnabled = AlphaEffectsEnabled;
    gGameServices.mLoadSpecialFxTextures = LoadSpecialFxTextures;
    InstallMenuServices(gGameServices);
    gGameServices.mShownBigMapLeft = ShownBigMapLeft;
    gGameServices.mShowScreenMessage = ShowScreenMessage;
    RegisterThingClasses();
    InstallTerrainConsoleCommands();
    InstallWorldConsoleCommands();
    InstallInterfaceConsoleCommands();
    InstallServerConsoleCommands();
    InstallThingConsoleCommands();
    InstallThingNetworkUpdates();
    const std::string commandLine = JoinCommandLine(argc, argv);
    // WinMain takes one string, so the arguments are joined first. The pointer refers into
    // commandLine, which therefore has to stay alive until WinMain returns.
    return WinMain(commandLine.c_str());
}
