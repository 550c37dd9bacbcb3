#include "interface/InterfaceContext.h"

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
    static InterfaceContext empty;
    return gInterfaceContext ? *gInterfaceContext : empty;
}

void InstallInterfaceContext(InterfaceContext* context)
{
    gInterfaceContext = context;
    InstallServerContext(context);
}
