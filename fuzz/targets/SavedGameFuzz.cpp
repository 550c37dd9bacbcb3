// A saved game read as resuming reads it: over the skirmish scenario (every class of thing, read once
// without its layers, as resuming reads it), every part into the running game's objects (script state,
// terrain state, things, interface), then a few seconds of play on a deciding server of its own, so
// that what the save gives its things meets their brains, blows and shots. Each input starts from the
// scenario as it was read: the one before brings it back, freeing what it made.
#include <sstream>
#include <string>

#include "app/Game.h"
#include "app/RunningGameParts.h"
#include "app/SavedGame.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ResumedPlay.h"
#include "fuzz/support/ScenarioSetup.h"
#include "tools/writers/KstWriter.h"

namespace
{
fuzz::LoadedScenario* gScenario = nullptr;  // kept for the whole run
// Game time each readable save is played for, in steps of a slow frame.
constexpr float kPlaySeconds = 5.0f;
constexpr float kStepSeconds = 0.1f;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    tools::WriteKstFile("scenarios\\resume.kst", fuzz::SkirmishScenario());
    gScenario = fuzz::LoadForTheRun("resume.kst", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gScenario)
        return 0;
    std::istringstream in(std::string(fuzz::Bytes(data, size)), std::ios::binary);
    SavedGameHeader header;
    RunningGameParts parts(TheGame());
    if (ReadSavedGame(in, header, parts, nullptr))
        fuzz::PlayResumed(gScenario->mWorld, gScenario->mScript, header, kPlaySeconds, kStepSeconds);
    if (!gScenario->Restore())
        gScenario = nullptr;
    return 0;
}
