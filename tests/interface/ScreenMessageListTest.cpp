/*
 * Checks a list of on-screen messages by adding lines and reading back both the few still visible
 * and the longer history. Visibility depends on when a line was added, so the expiry tests set a
 * fixed clock before adding and move it before looking. Save and Load are tried with whole,
 * damaged and oversized data, partly against bytes built by hand. Loaded lines join the history
 * without appearing on screen. The clock is set through free functions and not per list, so the
 * fixture puts the real one back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "interface/ScreenMessageList.h"
#include "platform/sys/Clock.h"
#include "tests/support/TempDir.h"

namespace
{
class ScreenMessageListTest : public testing::Test
{
protected:
    void TearDown() override { platform::UseRealClock(); }

    // The clock stands at `ms`.
    static void At(uint32_t ms) { platform::UseFixedClock(1, ms); }

    // The visible lines, first to last.
    static std::vector<std::string> Visible(ScreenMessageList& list)
    {
        std::vector<std::string> lines;
        const int count = list.GetVisibleCount();
        for (int i = 0; i < count; ++i)
        {
            uint32_t colour = 0;
            const char* text = list.GetVisible(i, colour);
            // A null for an index below the count becomes a readable mismatch; building a
            // std::string from a null pointer would be undefined behaviour.
            lines.push_back(text ? text : "<null>");
        }
        return lines;
    }

    using Lines = std::vector<std::string>;
};

// Four lines come 100 ms apart, so at 1300 none has expired and "a" is missing only because three
// at most are shown. The others run out at 6100, 6200 and 6300, and a line is still visible at the
// exact millisecond of its expiry.
TEST_F(ScreenMessageListTest, AtMostThreeShowAndEachLeavesFiveSecondsAfterItCame)
{
    ScreenMessageList list;
    At(1000);
    list.Add("a", 1);
    At(1100);
    list.Add("b", 2);
    At(1200);
    list.Add("c", 3);
    At(1300);
    list.Add("d", 4);
    EXPECT_EQ(Visible(list), (Lines{"b", "c", "d"}));

    const struct
    {
        uint32_t now;
        Lines visible;
    } steps[] = {
        {6100, {"b", "c", "d"}},  // "b" expires at 6100: not before now yet
        {6101, {"c", "d"}},
        {6250, {"d"}},
        {6301, {}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.now);
        At(step.now);
        EXPECT_EQ(Visible(list), step.visible);
    }
    // The history keeps every line with its colour.
    ASSERT_EQ(list.GetCount(), 4);
    uint32_t colour = 0;
    EXPECT_STREQ(list.Get(0, colour), "a");
    EXPECT_EQ(colour, 1u);
    EXPECT_STREQ(list.Get(3, colour), "d");
    EXPECT_EQ(colour, 4u);
    EXPECT_EQ(list.Get(4, colour), nullptr);
    EXPECT_EQ(list.Get(-1, colour), nullptr);
    // At 6301 nothing is visible, so even index 0 gives null here, although the history still
    // holds four lines.
    EXPECT_EQ(list.GetVisible(0, colour), nullptr);
}

TEST_F(ScreenMessageListTest, ALineNotYetExpiredHoldsBackLaterOnesThatHave)
{
    // Lines leave in order: the first unexpired line stops the skipping.
    ScreenMessageList list;
    // "early" runs out at 5000 and "late" at 5010, so 5005 falls between the two and 5011 is past
    // both.
    At(0);
    list.Add("early", 0);
    At(10);
    list.Add("late", 0);
    At(5005);
    EXPECT_EQ(Visible(list), (Lines{"late"}));
    At(5011);
    EXPECT_EQ(Visible(list), Lines{});
    // A new line after everything expired shows on its own.
    list.Add("new", 0);
    EXPECT_EQ(Visible(list), (Lines{"new"}));
}

TEST_F(ScreenMessageListTest, ExpiryWorksAcrossTheWrapOfTheTickCount)
{
    ScreenMessageList list;
    // This is 4096 ms before the tick count wraps, so the expiry lands at 5000 - 4096 = 904, a
    // small number. A plain "now greater than expiry" test would drop the line at once; the
    // comparison has to work on the wrapped difference.
    At(0xFFFFF000u);
    list.Add("wrapping", 0);
    At(0xFFFFFFF0u);
    EXPECT_EQ(Visible(list), (Lines{"wrapping"}));
    At(0x00000100u);  // 4352 ms later
    EXPECT_EQ(Visible(list), (Lines{"wrapping"}));
    // 1024 ms after the wrap makes 5120 ms in all, past the five seconds.
    At(0x00000400u);
    EXPECT_EQ(Visible(list), Lines{});
}

TEST_F(ScreenMessageListTest, ANullTextIsAnEmptyLine)
{
    ScreenMessageList list;
    list.Add(nullptr, 5);
    uint32_t colour = 0;
    // Get answers null for an index outside the history, so a line added with null text must read
    // as "" to stay distinguishable from no line at all.
    EXPECT_STREQ(list.Get(0, colour), "");
    EXPECT_EQ(colour, 5u);
}

TEST_F(ScreenMessageListTest, SavedLinesComeBackInTheHistoryButNotOnScreen)
{
    ScreenMessageList list;
    At(100);
    list.Add("first line", 1);
    // An empty text and a colour with all bits set must both survive the round trip, so neither
    // can serve as an end mark in the saved data.
    list.Add("", 0xFFFFFFFFu);
    list.Add("third", 4);
    std::stringstream file;
    ASSERT_TRUE(list.Save(file));

    // Layout: count, then length, bytes and colour of each line.
    const std::string bytes = file.str();
    ASSERT_EQ(bytes.size(), 4u + (4 + 10 + 4) + (4 + 0 + 4) + (4 + 5 + 4));
    // The layout is read from a copy of the bytes, which leaves the read position of `file` at the
    // start for the Load below.
    std::istringstream in(bytes);
    uint32_t word = 0;
    ASSERT_TRUE(binio::ReadU32(in, word));
    EXPECT_EQ(word, 3u);
    ASSERT_TRUE(binio::ReadU32(in, word));
    EXPECT_EQ(word, 10u);

    ScreenMessageList loaded;
    At(200);
    // This line is fresh at 200 and would be visible, yet after the load nothing is: loading takes
    // earlier lines off the screen too, while the history keeps them in front of the loaded ones.
    loaded.Add("already here", 2);
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_EQ(Visible(loaded), Lines{});
    ASSERT_EQ(loaded.GetCount(), 4);
    const struct
    {
        const char* text;
        uint32_t colour;
    } expected[] = {{"already here", 2}, {"first line", 1}, {"", 0xFFFFFFFFu}, {"third", 4}};
    for (int i = 0; i < 4; ++i)
    {
        uint32_t colour = 0;
        EXPECT_STREQ(loaded.Get(i, colour), expected[i].text);
        EXPECT_EQ(colour, expected[i].colour);
    }
    // A line added after the load shows alone.
    loaded.Add("after", 3);
    EXPECT_EQ(Visible(loaded), (Lines{"after"}));
}

TEST_F(ScreenMessageListTest, DamagedSectionsFailWithALogLineAndKeepTheWholeLinesRead)
{
    auto word = [](uint32_t value)
    {
        std::ostringstream out;
        binio::WriteU32(out, value);
        return out.str();
    };
    // One complete line of ten bytes: length 2, the text "hi", colour 7. Placed after a count of a
    // million it still yields no kept line, so an impossible count has to fail the load without
    // keeping anything.
    const std::string oneLine = word(2) + "hi" + word(7);
    const struct
    {
        const char* name;
        std::string bytes;
        int linesKept;
    } cases[] = {
        {"empty", "", 0},
        {"short count", std::string("\x01\x00", 2), 0},
        {"count beyond the data", word(1000000) + oneLine, 0},
        {"huge count", word(0xFFFFFFFFu), 0},
        {"second line cut short", word(2) + oneLine + word(5) + "abcd", 1},
        {"text cut short", word(1) + word(5) + "abc", 0},
        {"huge text length", word(1) + word(0xFFFFFFF0u) + "abc", 0},
        {"colour cut short", word(1) + word(2) + "hi" + std::string("\x07", 1), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capture is made anew for each case, so a log line from an earlier case can't satisfy
        // this one.
        testsupport::LogCapture log;
        ScreenMessageList list;
        std::istringstream in(c.bytes);
        EXPECT_FALSE(list.Load(in));
        EXPECT_TRUE(log.Contains("ScreenMessageList")) << log.Text();
        EXPECT_EQ(list.GetCount(), c.linesKept);
        EXPECT_EQ(list.GetVisibleCount(), 0);
    }
}

TEST_F(ScreenMessageListTest, LongSavedTextsAreCutToTheLoadBufferAndTheRestSkipped)
{
    ScreenMessageList list;
    // The length must exceed kMaxLoadedText, or nothing would be cut. Load has to skip the
    // remaining characters, otherwise it would take some of them for the colour and for the next
    // line's length.
    const std::string longText(1500, 'x');
    list.Add(longText.c_str(), 1);
    list.Add("next", 2);
    std::stringstream file;
    ASSERT_TRUE(list.Save(file));
    ScreenMessageList loaded;
    ASSERT_TRUE(loaded.Load(file));
    ASSERT_EQ(loaded.GetCount(), 2);
    uint32_t colour = 0;
    EXPECT_EQ(std::string(loaded.Get(0, colour)), std::string(ScreenMessageList::kMaxLoadedText, 'x'));
    EXPECT_EQ(colour, 1u);
    EXPECT_STREQ(loaded.Get(1, colour), "next");
    EXPECT_EQ(colour, 2u);
}

std::string Numbered(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

// The history holds its latest lines and no more, however many were added; what it holds goes into a
// save and comes back from it.
TEST_F(ScreenMessageListTest, TheHistoryKeepsItsLatestLinesUpToItsBound)
{
    constexpr int kMax = ScreenMessageList::kMaxHistory;
    for (const int added : {kMax - 1, kMax, kMax + 1, 3 * kMax + 7})
    {
        SCOPED_TRACE(added);
        ScreenMessageList list;
        for (int i = 0; i < added; ++i)
            list.Add(Numbered("line ", i).c_str(), static_cast<uint32_t>(i));
        const int kept = std::min(added, kMax);
        ASSERT_EQ(list.GetCount(), kept);
        EXPECT_EQ(list.GetForgottenCount(), static_cast<uint64_t>(added - kept));
        EXPECT_EQ(list.GetAddedCount(), static_cast<uint64_t>(added));
        uint32_t colour = 0;
        EXPECT_EQ(std::string(list.Get(0, colour)), Numbered("line ", added - kept));
        EXPECT_EQ(colour, static_cast<uint32_t>(added - kept));
        EXPECT_EQ(std::string(list.Get(kept - 1, colour)), Numbered("line ", added - 1));
        EXPECT_EQ(list.Get(kept, colour), nullptr);
        // No fixed clock is set here, so the last three lines have to be looked at within five
        // real seconds of being added.
        EXPECT_EQ(Visible(list),
                  (Lines{Numbered("line ", added - 3), Numbered("line ", added - 2), Numbered("line ", added - 1)}));

        std::stringstream file;
        ASSERT_TRUE(list.Save(file));
        ScreenMessageList loaded;
        ASSERT_TRUE(loaded.Load(file));
        ASSERT_EQ(loaded.GetCount(), kept);
        // Samples the loaded lines in steps of a seventh. The step must not be zero, so kMax - 1
        // has to be at least 7 or the loop would never end.
        for (int i = 0; i < kept; i += kept / 7)
            EXPECT_EQ(std::string(loaded.Get(i, colour)), Numbered("line ", added - kept + i));
    }
}

TEST_F(ScreenMessageListTest, ASaveOfMoreLinesThanTheHistoryHoldsLeavesItsLatest)
{
    constexpr int kMax = ScreenMessageList::kMaxHistory;
    constexpr int kSaved = 2 * kMax + 5;
    std::stringstream file;
    // The section is written by hand because a list holds at most kMax lines and so could not save
    // this many itself.
    binio::WriteU32(file, kSaved);
    for (int i = 0; i < kSaved; ++i)
    {
        const std::string text = Numbered("saved ", i);
        binio::WriteU32(file, static_cast<uint32_t>(text.size()));
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        binio::WriteU32(file, 1);
    }
    ScreenMessageList list;
    list.Add("already here", 2);
    ASSERT_TRUE(list.Load(file));
    ASSERT_EQ(list.GetCount(), kMax);
    uint32_t colour = 0;
    // Of 2 * kMax + 5 saved lines the first kMax + 5 drop out, and "already here", being older
    // than all of them, goes as well.
    EXPECT_EQ(std::string(list.Get(0, colour)), Numbered("saved ", kSaved - kMax));
    EXPECT_EQ(std::string(list.Get(kMax - 1, colour)), Numbered("saved ", kSaved - 1));
    EXPECT_EQ(Visible(list), Lines{});
    list.Add("after", 3);
    EXPECT_EQ(Visible(list), (Lines{"after"}));
}
}  // namespace
