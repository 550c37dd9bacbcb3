// A saved game read as resuming reads it: over the small seed scenario, every part into the running
// game's objects (script state, terrain state, things, interface), then the things' first ticks.
#include <sstream>
#include <string>

#include "app/Game.h"
#include "app/RunningGameParts.h"
#include "app/SavedGame.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScenarioSetup.h"
#include "tools/writers/KstWriter.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    tools::WriteKstFile("scenarios\\resume.kst", fuzz::SmallDemoScenario());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LoadedScenario scenario;
    if (!scenario.Load("resume.kst", false))
        return 0;
    scenario.mInterface.CreateMapGrid("resume.bmp");
    std::istringstream in(std::string(fuzz::Bytes(data, size)), std::ios::binary);
    SavedGameHeader header;
    RunningGameParts parts(TheGame());
    if (ReadSavedGame(in, header, parts, nullptr))
        scenario.Tick(2);
    return 0;
}
