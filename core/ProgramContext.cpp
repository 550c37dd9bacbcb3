/*
 * Keeps a pointer to the installed context, not a copy, so the context must outlive its use here.
 */
#include "core/ProgramContext.h"

#include "core/InstalledRecord.h"

uint8_t gReducedDetail = 0;
uint8_t gForcedReducedDetail = 0;

namespace
{
ProgramContext* gProgramContext = nullptr;
}  // namespace

ProgramContext& TheProgramContext()
{
    return InstalledOrEmpty(gProgramContext);
}

void InstallProgramContext(ProgramContext* context)
{
    gProgramContext = context;
}
