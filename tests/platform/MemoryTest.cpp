/*
 * Checks that the reported physical memory is at least 64 MiB and below 1 PiB.
 */
#include <gtest/gtest.h>

#include "platform/sys/Memory.h"

TEST(Memory, ReportsAPlausibleTotal)
{
    const uint64_t total = platform::TotalPhysicalMemory();
    EXPECT_GE(total, uint64_t{64} << 20);
    EXPECT_LT(total, uint64_t{1} << 50);
}
