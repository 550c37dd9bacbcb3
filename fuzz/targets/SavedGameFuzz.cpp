// A saved game read as resuming reads it: over the skirmish scenario (every class of thing, read once
// without its layers, as resuming reads it), every part into the running game's objects (script state,
// terrain state, things, interface), then a few seconds of play on a deciding server of its own, so
// that what the save gives its things meets their brains, blows and shots. Each input starts from the
// scenario as it was read: the one before brings it back, freeing what it made. The check before loading
// reads each input first; where it reads the same scenario (a save of the skirmish by the name its saves
// give it), it must let through exactly what the load reads, or the run stops.
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "app/RunningGameParts.h"
#include "app/SavedGame.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ResumedPlay.h"
#include "fuzz/support/ScenarioSetup.h"
#include "tools/writers/KstWriter.h"
#include "world/ClassFactory.h"

namespace
{
fuzz::LoadedScenario* gScenario = nullptr;  // kept for the whole run
// Game time each readable save is played for, in steps of a slow frame.
constexpr float kPlaySeconds = 5.0f;
constexpr float kStepSeconds = 0.1f;
constexpr const char* kSkirmishName = "hollowmere.kst";

// Whether the check reads the scenario the input is loaded over: the skirmish's own name, outside the
// campaign folder.
bool NamesTheSkirmish(std::string_view bytes)
{
    GameSetup block;
    return bytes.size() >= 4 + kGameSetupSize &&
           DeserializeGameSetup(bytes.substr(4, kGameSetupSize), block) && block.mbCampaign == 0 &&
           NamesEqualIgnoringCase(block.mScenario, kSkirmishName);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    tools::WriteKstFile("scenarios\\resume.kst", fuzz::SkirmishScenario());
    tools::WriteKstFile(std::string("scenarios\\") + kSkirmishName, fuzz::SkirmishScenario());
    gScenario = fuzz::LoadForTheRun("resume.kst", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gScenario)
        return 0;
    const std::string_view bytes = fuzz::Bytes(data, size);
    GameSetup checkedSetup;
    std::string why;
    const bool checked = CheckSavedGame(bytes, checkedSetup, why);

    std::istringstream in{std::string(bytes), std::ios::binary};
    SavedGameHeader header;
    RunningGameParts parts(TheGame());
    const bool read = ReadSavedGame(in, header, parts, nullptr);
    if (checked != read && NamesTheSkirmish(bytes))
    {
        std::fprintf(stderr, "The check %s a save the load %s (%s)\n", checked ? "passes" : "refuses",
                     read ? "reads" : "cannot read", why.c_str());
        __builtin_trap();
    }
    if (read)
        fuzz::PlayResumed(gScenario->mWorld, gScenario->mScript, header, kPlaySeconds, kStepSeconds);
    if (!gScenario->Restore())
        gScenario = nullptr;
    return 0;
}
