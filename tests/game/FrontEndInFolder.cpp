#include "tests/game/FrontEndInFolder.h"

#include <cstdlib>

#include "app/Game.h"
#include "app/GameServices.h"
#include "platform/sys/Clock.h"
#include "tests/game/ProgramRun.h"

namespace gametest
{
FrontEndInFolder::FrontEndInFolder()
{
    mHandlers = FrontEndStateHandlers();
    gStateHandlers = &mHandlers;
    InstallMenuServices(gGameServices);
    CopyDemoData(mDir.Path());
}

FrontEndInFolder::~FrontEndInFolder()
{
    unsetenv("QUORRIN_JOURNAL");
    unsetenv("QUORRIN_DUMP_FRAMES");
    platform::UseRealClock();
    gStateHandlers = nullptr;
    gGameServices = GameServices();
}
}  // namespace gametest
