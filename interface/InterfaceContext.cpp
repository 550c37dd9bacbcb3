/*
 * Holds the pointer to the one interface record, which it does not own, and passes each installed
 * record on to the server too.
 */
#include "interface/InterfaceContext.h"

#include "core/InstalledRecord.h"
#include "interface/GameInterface.h"

namespace
{
InterfaceContext* gInterfaceContext = nullptr;
}  // namespace

InterfaceView* InterfaceContext::GetInterfaceView() const
{
    return mInterface;
}

InterfaceContext& TheInterfaceContext()
{
    return InstalledOrEmpty(gInterfaceContext);
}

void InstallInterfaceContext(InterfaceContext* context)
{
    gInterfaceContext = context;
    InstallServerContext(context);
}
