// The record of the running game that the servers read, for test programs without the application object.
#pragma once

#include "server/ServerContext.h"
#include "tests/support/TestContext.h"

namespace testsupport
{
inline ServerContext& TestServerContext()
{
    return TestContext<ServerContext, InstallServerContext, TheServerContext>();
}
}  // namespace testsupport
