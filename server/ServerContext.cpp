/*
 * Keeps one pointer to the installed record and hands the same record to the world layer.
 */
#include "server/ServerContext.h"

#include "core/InstalledRecord.h"

namespace
{
ServerContext* gServerContext = nullptr;
}  // namespace

ServerContext& TheServerContext()
{
    return InstalledOrEmpty(gServerContext);
}

void InstallServerContext(ServerContext* context)
{
    gServerContext = context;
    InstallWorldContext(context);
}
