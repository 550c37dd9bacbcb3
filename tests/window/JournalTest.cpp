/*
 * Checks that a journal recorded from one headless window makes a second one deliver the same
 * messages at the same frames. The first test sends scripted frames through RunFrames twice, once
 * recording and once replaying from the same file, and compares the deliveries and the final state
 * of one key. The others go at the text form directly: single lines through FormatLine and
 * ParseLine, then whole files and setting strings that must leave the journal off with an error to
 * read.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/window/NullWindow.h"
#include "tests/support/TempDir.h"

namespace
{
using platform::EventJournal;
using platform::NullWindow;
using platform::WindowMessage;
using Type = platform::WindowMessageType;

using FramedMessages = std::vector<std::pair<uint32_t, WindowMessage>>;

// Runs a few frames of a program that flushes its input when it sees Enter, and lists what its
// pump delivered with the frame numbers and the key state at the end.
FramedMessages RunFrames(NullWindow& window, const std::vector<std::vector<WindowMessage>>& perFrame,
                         bool& keyHeldAtEnd)
{
    FramedMessages delivered;
    for (const std::vector<WindowMessage>& frame : perFrame)
    {
        for (const WindowMessage& message : frame)
            window.InjectSystemMessage(message);
        window.BeginFrame();
        WindowMessage message;
        while (window.PeekMessage(message))
        {
            // The frame number is kept beside each message, so comparing two runs also catches a
            // message that arrives in the wrong frame.
            delivered.emplace_back(window.GetFrame(), message);
            if (message.mType == Type::KeyDown && message.mCode == platform::scan::kEnter)
                window.FlushInput();
        }
    }
    keyHeldAtEnd = window.IsKeyDown(30);
    return delivered;
}

TEST(JournalTest, AReplayDeliversTheRecordedEventsAtTheSameFrames)
{
    testsupport::TempDir dir;
    const std::string path = (dir.Path() / "run.qjn").string();
    const std::vector<std::vector<WindowMessage>> frames = {
        {{Type::Activate, 0, 0, 1, 0}, {Type::MouseMove, -12, 500, 0, 0}},
        {},
        {{Type::KeyDown, 0, 0, 30, 0}, {Type::Char, 0, 0, 'a', 0}, {Type::LeftDoubleClick, 3, 4, 0, 0}},
        // Enter makes the program flush: the key-up of A behind it is never delivered.
        {{Type::KeyDown, 0, 0, platform::scan::kEnter, 0},
         {Type::KeyUp, 0, 0, 30, 0},
         {Type::Char, 0, 0, 'x', 0}},
        {{Type::KeyDown, 0, 0, 30, 1}, {Type::Close, 0, 0, 0, 0}},
    };

    bool recordedHeld = true;
    FramedMessages recorded;
    {
        // The recording window lives only in this block, so it is destroyed before the replay
        // opens the same path.
        NullWindow window({});
        ASSERT_TRUE(window.Journal().StartRecording(path));
        recorded = RunFrames(window, frames, recordedHeld);
    }
    // The five frames give 2 + 0 + 3 + 1 + 2 messages: the fourth yields only Enter, as the flush
    // drops the two behind it.
    ASSERT_EQ(recorded.size(), 8u);

    NullWindow replay({});
    ASSERT_TRUE(replay.Journal().StartReplay(path));
    // The real events of the replaying run are ignored, all but a close.
    const std::vector<std::vector<WindowMessage>> noise = {
        {{Type::KeyDown, 0, 0, 50, 0}}, {}, {{Type::MouseMove, 1, 1, 0, 0}}, {}, {}};
    bool replayedHeld = false;
    // The noise has five entries because RunFrames begins one frame per entry; with fewer, the
    // later recorded frames would never be reached.
    const FramedMessages replayed = RunFrames(replay, noise, replayedHeld);
    EXPECT_EQ(replayed, recorded);
    EXPECT_EQ(replayedHeld, recordedHeld);
    EXPECT_TRUE(replay.Journal().IsReplayFinished());
}

TEST(JournalTest, LinesRoundTripAndBadLinesAreRefused)
{
    const WindowMessage message{Type::MouseMove, -5, 70000, 0, 0};
    const std::string line = EventJournal::FormatLine(42, message, true);
    uint32_t frame = 0;
    WindowMessage parsed;
    bool flushed = false;
    // ParseLine gets the line without its last character. The -5 and 70000 check that a negative
    // number and one beyond 16 bits survive.
    ASSERT_TRUE(EventJournal::ParseLine(line.substr(0, line.size() - 1), frame, parsed, flushed));
    EXPECT_EQ(frame, 42u);
    EXPECT_EQ(parsed, message);
    EXPECT_TRUE(flushed);

    // Each entry but the empty one is a variation on "1 d mouse 0 0 0 0": fields missing, an
    // unknown word, a negative frame, a last field of 2, a trailing word, a number too big for 32
    // bits, or hexadecimal.
    const char* bad[] = {"",
                         "1 d",
                         "1 x mouse 0 0 0 0",
                         "1 d nosuch 0 0 0 0",
                         "1 d none 0 0 0 0",
                         "-1 d mouse 0 0 0 0",
                         "1 d mouse 0 0 0 2",
                         "1 d mouse 0 0 0 0 extra",
                         "1 d mouse 99999999999 0 0 0",
                         "1 d mouse 0x10 0 0 0"};
    for (const char* text : bad)
        EXPECT_FALSE(EventJournal::ParseLine(text, frame, parsed, flushed)) << text;
}

TEST(JournalTest, ABadFileLeavesTheJournalOffAndSaysWhy)
{
    testsupport::TempDir dir;
    struct Case
    {
        const char* mText;
        const char* mError;
    } cases[] = {
        {"", "is empty"},
        {"SomethingElse 1\n", "not a journal of this version"},
        {"QuorrinJournal 1\n1 d mouse 0 0 0 0\n2 d bogus\n", "Bad event journal line 3"},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.Write("bad.qjn", c.mText).string();
        // A new journal for each case, so an error left by the one before can't satisfy the check.
        EventJournal journal;
        EXPECT_FALSE(journal.StartReplay(path)) << c.mText;
        EXPECT_EQ(journal.GetMode(), EventJournal::Mode::Off);
        EXPECT_NE(journal.Error().find(c.mError), std::string::npos) << journal.Error();
    }
    EventJournal journal;
    EXPECT_FALSE(journal.Configure("play:x"));
    EXPECT_FALSE(journal.Configure("replay:" + (dir.Path() / "missing.qjn").string()));
    EXPECT_NE(journal.Error().find("Cannot read the event journal"), std::string::npos);
    // An empty setting succeeds, and also clears the error left by the missing file.
    EXPECT_TRUE(journal.Configure(""));
    EXPECT_EQ(journal.GetMode(), EventJournal::Mode::Off);
    EXPECT_EQ(journal.Error(), "");
}
}  // namespace
