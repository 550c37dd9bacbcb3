#include "core/ProgramContext.h"

uint8_t gReducedDetail = 0;
uint8_t gForcedReducedDetail = 0;

namespace
{
ProgramContext* gProgramContext = nullptr;
}  // namespace

ProgramContext& TheProgramContext()
{
    static ProgramContext empty;
    return gProgramContext ? *gProgramContext : empty;
}

void InstallProgramContext(ProgramContext* context)
{
    gProgramContext = context;
}
