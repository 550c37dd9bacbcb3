#include "tests/game/FrontEndInFolder.h"

#include "core/Debugger.h"

#include <cstdlib>

#include "app/Game.h"
#include "app/GameServices.h"
#include "platform/sys/Clock.h"
#include "tests/game/ProgramRun.h"
#include "world/WorldContext.h"

namespace gametest
{
FrontEndInFolder::FrontEndInFolder()
{
    mHandlers = FrontEndStateHandlers();
    gStateHandlers = &mHandlers;
    InstallMenuServices(gGameServices);
    CopyDemoData(mDir.Path());
    // Frames count from the start of the run, as in a program of its own.
    gFrameCount = 0;
    gEffectsDensity = 0.1f;
}

FrontEndInFolder::~FrontEndInFolder()
{
    unsetenv("QUORRIN_JOURNAL");
    unsetenv("QUORRIN_DUMP_FRAMES");
    // The next run in this process logs into its own folder.
    TheDebugger().Close();
    platform::UseRealClock();
    gStateHandlers = nullptr;
    gGameServices = GameServices();
}
}  // namespace gametest
