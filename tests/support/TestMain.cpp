#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Debugger.h"

int main(int argc, char** argv)
{
    // Headless backends unless a test run asks for real ones.
    setenv("QUORRIN_VIDEO", "null", 0);
    setenv("QUORRIN_AUDIO", "null", 0);
    // Keep test output readable: the log still reaches files and callbacks.
    if (!std::getenv("QUORRIN_TEST_ECHO"))
        TheDebugger().SetEcho(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
