#include <gtest/gtest.h>

#include <string>

#include "core/LimitedLog.h"
#include "platform/sys/Clock.h"
#include "tests/support/TempDir.h"

namespace
{
// The fixed clock moves a second a step; it starts just before the program's clock wraps.
class LimitedLogTest : public testing::Test
{
protected:
    LimitedLogTest() { platform::UseFixedClock(1000, 0xFFFFFFFFu - 30000u); }
    ~LimitedLogTest() override { platform::UseRealClock(); }

    // `count` lines, one `step` of the clock between them.
    void Write(int count, int steps = 0)
    {
        for (int i = 0; i < count; ++i)
        {
            mLog.Line("Peer: line ", mNext++);
            for (int s = 0; s < steps; ++s)
                platform::AdvanceFrame();
        }
    }
    int Count(const std::string& piece) const
    {
        int n = 0;
        for (size_t at = mCapture.Text().find(piece); at != std::string::npos;
             at = mCapture.Text().find(piece, at + 1))
            ++n;
        return n;
    }

    testsupport::LogCapture mCapture;
    LimitedLog mLog{"Peer", "connection 3"};
    int mNext = 0;
};

TEST_F(LimitedLogTest, TheFirstLinesOfEachMinuteAreWrittenAndTheRestCounted)
{
    // A line a second for three minutes and a half: eight a minute in full, then the count of the
    // minute with the first line of the next.
    Write(210, 1);
    EXPECT_EQ(Count("Peer: line "), 4 * 8) << mCapture.Text();
    EXPECT_EQ(Count("Peer: dropped 52 more log lines about connection 3"), 3) << mCapture.Text();
    EXPECT_TRUE(mCapture.Contains("Peer: line 7\n"));
    EXPECT_FALSE(mCapture.Contains("Peer: line 8\n"));
    EXPECT_TRUE(mCapture.Contains("Peer: line 60\n"));
    EXPECT_EQ(mLog.HeldBack(), 22u);
    // However many come within a minute, only the first few are written.
    Write(100000);
    EXPECT_EQ(Count("Peer: line "), 4 * 8);
    mLog.Flush();
    EXPECT_TRUE(mCapture.Contains("Peer: dropped 100022 more log lines about connection 3"));
    EXPECT_EQ(mLog.HeldBack(), 0u);
}

TEST_F(LimitedLogTest, AFlushWritesACountOnlyForLinesHeldBack)
{
    Write(8);
    mLog.Flush();
    EXPECT_FALSE(mCapture.Contains("dropped"));
    // After a flush a new minute begins with its own few lines.
    Write(9);
    EXPECT_EQ(Count("Peer: line "), 16);
    mLog.Flush();
    EXPECT_EQ(Count("Peer: dropped 1 more log lines about connection 3"), 1);
    mLog.Flush();
    EXPECT_EQ(Count("dropped"), 1);
}

// Machines that take the same place in turn, each sending ten lines and leaving: the place's first few
// lines of the minute are all that is written in full; each count is told on leaving while the log of
// comings and goings has room, the rest with the first line of a later minute.
TEST_F(LimitedLogTest, MachinesTakingThePlaceInTurnShareItsMinute)
{
    LimitedLog events{"Host", "machines coming and going"};
    for (int machine = 0; machine < 20; ++machine)
    {
        Write(10);
        mLog.TellOnLeaving(&events);
    }
    EXPECT_EQ(Count("Peer: line "), 8);
    EXPECT_EQ(Count("Peer: dropped 2 more log lines about connection 3"), 1);
    EXPECT_EQ(Count("Peer: dropped 10 more log lines about connection 3"), 7);
    EXPECT_EQ(events.HeldBack(), 12u);
    EXPECT_EQ(mLog.HeldBack(), 120u);
    for (int s = 0; s < 60; ++s)
        platform::AdvanceFrame();
    Write(1);
    EXPECT_TRUE(mCapture.Contains("Peer: dropped 120 more log lines about connection 3\nPeer: line 200\n"));
    // Without a log of comings and goings the count is told at once.
    Write(10);
    mLog.TellOnLeaving(nullptr);
    EXPECT_EQ(Count("Peer: dropped 3 more log lines about connection 3"), 1);
}
}  // namespace
