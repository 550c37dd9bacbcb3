#include "server/ServerContext.h"

namespace
{
ServerContext* gServerContext = nullptr;
}  // namespace

ServerContext& TheServerContext()
{
    static ServerContext empty;
    return gServerContext ? *gServerContext : empty;
}

void InstallServerContext(ServerContext* context)
{
    gServerContext = context;
    InstallWorldContext(context);
}
