/*
 * Measures spans on a clock that the tests step by hand, so three frames of 16 give exactly 48,
 * both as a number and in the logged report.
 */
#include <gtest/gtest.h>

#include "core/Stopwatch.h"
#include "platform/sys/Clock.h"
#include "tests/support/TempDir.h"

namespace
{
// Runs on the fixed clock, so the measured times are exact.
class StopwatchTest : public testing::Test
{
protected:
    // Runs after a failed assertion too, so later tests do not inherit the fixed clock.
    ~StopwatchTest() override { platform::UseRealClock(); }
};

TEST_F(StopwatchTest, ReportsTheMillisecondsBetweenStartAndStop)
{
    platform::UseFixedClock(16, 1000);
    Stopwatch watch;
    EXPECT_EQ(watch.GetElapsed(), 0u);
    watch.Start();
    for (int frame = 0; frame < 3; ++frame)
        platform::AdvanceFrame();
    watch.Stop();
    testsupport::LogCapture log;
    watch.Report("Loading terrain");
    EXPECT_TRUE(log.Contains("Loading terrain took 48 msec.")) << log.Text();
}

TEST_F(StopwatchTest, StartClearsTheLastMeasureAndTheClockMayWrap)
{
    // The clock starts 16 below the 32-bit wrap. Two steps of 10 take it to 4, and the difference
    // must still be 20.
    platform::UseFixedClock(10, 0xFFFFFFF0u);
    Stopwatch watch;
    watch.Start();
    platform::AdvanceFrame();
    platform::AdvanceFrame();
    watch.Stop();
    EXPECT_EQ(watch.GetElapsed(), 20u);
    watch.Start();
    EXPECT_EQ(watch.GetElapsed(), 0u);
}
}  // namespace
