// The record of the running game that the world reads, for the world's tests.
#pragma once

#include "tests/support/TestContext.h"
#include "world/WorldContext.h"

namespace worldtest
{
inline WorldContext& TestWorld()
{
    return testsupport::TestContext<WorldContext, InstallWorldContext, TheWorldContext>();
}
}  // namespace worldtest
