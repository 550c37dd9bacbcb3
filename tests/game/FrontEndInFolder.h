// The program run inside the test from a folder with the demo's data, with the front end's state handlers
// (a copy the test may change before the run) and its menu services installed. The journal and frame dump
// settings, the clock, the handlers and the services are put back when it goes.
#pragma once

#include <gtest/gtest.h>

#include "frontend/StateHandlers.h"
#include "tests/support/TempDir.h"

namespace gametest
{
class FrontEndInFolder : public testing::Test
{
protected:
    FrontEndInFolder();
    ~FrontEndInFolder() override;

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent{mDir.Path()};
    StateHandlerTable mHandlers;
};
}  // namespace gametest
