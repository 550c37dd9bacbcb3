// The application object in a folder with the demo's data, its settings, window and state machine:
// what the program has made before the main menu starts a game.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace gametest
{
class GameInFolder : public testing::Test
{
protected:
    GameInFolder();
    ~GameInFolder() override;

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent{mDir.Path()};
};
}  // namespace gametest
