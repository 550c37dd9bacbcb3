// A scenario file read as a new game reads it (environment, terrain, templates, script and layers),
// then its things given their first ticks.
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScenarioSetup.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("scenarios/fuzz.kst", fuzz::Bytes(data, size));
    fuzz::LoadedScenario scenario;
    if (scenario.Load("fuzz.kst", true))
        scenario.Tick(2);
    return 0;
}
