// The record of the running game that the in-game interface reads, for the interface's tests.
#pragma once

#include "interface/InterfaceContext.h"
#include "tests/support/TestContext.h"

namespace interfacetest
{
inline InterfaceContext& TestInterface()
{
    return testsupport::TestContext<InterfaceContext, InstallInterfaceContext, TheInterfaceContext>();
}
}  // namespace interfacetest
