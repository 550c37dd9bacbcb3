// The console's files: the saved camera "DBGcam.poo" read by LoadCam into the avatar's view, and an
// outline file ".pts" drawn over the small map's ground by LineSet. The input is each file in turn.
#include "app/Game.h"
#include "core/Console.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScenarioSetup.h"
#include "terrain/TerrainConsoleCommands.h"
#include "world/Spectre.h"
#include "world/WorldConsoleCommands.h"

namespace
{
Spectre* gSpectre = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    tools::WriteKstFile("scenarios\\console.kst", fuzz::SmallDemoScenario());
    fuzz::LoadedScenario* scenario = fuzz::LoadForTheRun("console.kst", true);
    if (!scenario)
        return 0;
    InitConsoleCommands();
    InstallTerrainConsoleCommands();
    InstallWorldConsoleCommands();
    gSpectre = new Spectre();
    gSpectre->GameThing::s.mId = 9000;
    gSpectre->mAutoPilot = 0;
    scenario->mWorld.AddThing(gSpectre);
    TheGame().mSpectre = gSpectre;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gSpectre)
        return 0;
    gSpectre->SetView(Vector3(1000.0f, 1000.0f, 300.0f), Quat());
    fuzz::WriteFile("DBGcam.poo", fuzz::Bytes(data, size));
    ExecuteConsoleCommand("LoadCam");
    ExecuteConsoleCommand("GetCam");
    fuzz::WriteFile("lines.pts", fuzz::Bytes(data, size));
    ExecuteConsoleCommand("LineSet lines");
    return 0;
}
