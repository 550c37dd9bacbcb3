#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "core/Debugger.h"
#include "core/String.h"
#include "tests/support/TempDir.h"

namespace
{
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string& Received()
{
    static std::string sText;
    return sText;
}

// The text with each run of more than eight of one character shown as the character, '*' and the count.
std::string Runs(const std::string& text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();)
    {
        std::size_t end = at;
        while (end < text.size() && text[end] == text[at])
            ++end;
        if (end - at > 8)
            shown += text[at] + std::string("*") + std::to_string(end - at);
        else
            shown.append(text, at, end - at);
        at = end;
    }
    return shown;
}

void Receive(char* text)
{
    Received() += text;
    Received() += '|';  // one mark per message handed over
}

// A log of its own over an exactly sized heap buffer (so an overrun is caught), in a temporary folder,
// with its messages collected from the callback and its echo off.
class DebuggerTest : public testing::Test
{
protected:
    DebuggerTest() : mBuffer(new char[kSize]), mHere(mDir.Path()), mLog(mBuffer.get(), kSize)
    {
        Received().clear();
        mLog.SetEcho(false);
        mLog.SetCallback(&Receive);
    }

    void Say(const std::string& text)
    {
        mLog << text << '\n' << std::flush;
        mLog.Flush();
    }

    static constexpr std::size_t kSize = 4096;
    testsupport::TempDir mDir;
    std::unique_ptr<char[]> mBuffer;
    testsupport::ScopedCurrentDir mHere;
    Debugger mLog;
};
}  // namespace

TEST_F(DebuggerTest, FileHoldsExactlyWhatWasStreamedAfterOpen)
{
    Say("before the file");
    ASSERT_TRUE(mLog.Open("Quorrin.log"));
    EXPECT_TRUE(mLog.IsFileOpen());
    mLog << "units: " << 12 << ", scale " << 0.5f << ", name " << String("Bone01") << '\n' << std::flush;
    mLog.Flush();
    mLog << std::hex << 255 << std::dec << '\n' << std::flush;
    mLog.Flush();
    mLog << "no newline from the caller";
    mLog.Flush();

    EXPECT_EQ(ReadFile(mDir.Path() / "Quorrin.log"),
              "units: 12, scale 0.5, name Bone01\nff\nno newline from the caller");
    EXPECT_EQ(Received(),
              "before the file\n|units: 12, scale 0.5, name Bone01\n|ff\n|no newline from the caller|");
}

TEST_F(DebuggerTest, OpenTruncatesAnOldLog)
{
    mDir.Write("Quorrin.log", "last run's text\n");
    ASSERT_TRUE(mLog.Open("Quorrin.log"));
    Say("fresh");
    EXPECT_EQ(ReadFile(mDir.Path() / "Quorrin.log"), "fresh\n");
}

TEST_F(DebuggerTest, OpenThroughADosPath)
{
    std::filesystem::create_directories(mDir.Path() / "logs");
    ASSERT_TRUE(mLog.Open("Logs\\Quorrin.log"));
    Say("in the folder found case-insensitively");
    EXPECT_EQ(ReadFile(mDir.Path() / "logs" / "Quorrin.log"), "in the folder found case-insensitively\n");
}

TEST_F(DebuggerTest, OpenInAMissingFolderReportsAndLogsOn)
{
    EXPECT_FALSE(mLog.Open("missing\\Quorrin.log"));
    EXPECT_FALSE(mLog.IsFileOpen());
    Say("still logging");
    EXPECT_EQ(Received(), "Unable to open the file [missing\\Quorrin.log]\n|still logging\n|");
    EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "missing"));
}

TEST_F(DebuggerTest, OpeningAgainKeepsTheOpenFile)
{
    ASSERT_TRUE(mLog.Open("Quorrin.log"));
    Say("first pass");
    EXPECT_TRUE(mLog.Open("Quorrin.log"));
    Say("second pass");
    EXPECT_EQ(ReadFile(mDir.Path() / "Quorrin.log"), "first pass\nsecond pass\n");
}

// A message longer than the line is cut to what the buffer holds; a cut line keeps its line end, so the next
// message is a line of its own: in the file, on the debug output and to the callback alike.
TEST_F(DebuggerTest, OverlongMessageIsCutAndKeepsItsLineEnd)
{
    const struct
    {
        std::size_t length;  // of the text before the line end
        bool lineEnd;
        std::string kept;  // as Runs shows it
    } cases[] = {
        {4093, true, "x*4093\n"},
        {4094, true, "x*4094\n"},  // fits exactly with its line end and the NUL
        {4095, true, "x*4094\n"},  // only the line end falls past the buffer
        {4096, true, "x*4094\n"},
        {5000, true, "x*4094\n"},
        {20000, true, "x*4094\n"},
        {5000, false, "x*4095"},  // a message without a line end has none added
    };
    ASSERT_TRUE(mLog.Open("Quorrin.log"));
    mLog.SetEcho(true);
    std::size_t logged = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << (c.lineEnd ? " and a line end" : ""));
        Received().clear();
        testing::internal::CaptureStderr();
        mLog << std::string(c.length, 'x');
        if (c.lineEnd)
            mLog << '\n';
        mLog << std::flush;
        mLog.Flush();
        Say("next");
        const std::string echoed = testing::internal::GetCapturedStderr();
        const std::string file = ReadFile(mDir.Path() / "Quorrin.log");
        ASSERT_GE(file.size(), logged);

        const std::string expected = c.kept + "next\n";
        EXPECT_EQ(Runs(file.substr(logged)), expected);
        EXPECT_EQ(Runs(echoed), expected);
        EXPECT_EQ(Runs(Received()), c.kept + "|next\n|");
        logged = file.size();
    }
}

TEST_F(DebuggerTest, EchoGoesToStderrOnlyWhileOn)
{
    mLog.SetEcho(true);
    testing::internal::CaptureStderr();
    Say("echoed");
    mLog.SetEcho(false);
    Say("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "echoed\n");
    EXPECT_EQ(Received(), "echoed\n|quiet\n|");
}

TEST(TheDebugger, LogLineIsOneMessage)
{
    testsupport::LogCapture log;
    LogLine("Loaded ", 3, " textures from ", String("Models\\Tree.sob"));
    EXPECT_EQ(log.Text(), "Loaded 3 textures from Models\\Tree.sob\n");
    EXPECT_EQ(&TheDebugger(), &TheDebugger());
}

// The game's log cuts an overlong line at its 4,096-byte buffer and still ends it.
TEST(TheDebugger, AnOverlongLogLineIsCutAndEnded)
{
    testsupport::LogCapture log;
    LogLine(std::string(2500, 'x'), std::string(2500, 'y'));
    LogLine("next");
    EXPECT_EQ(Runs(log.Text()), "x*2500y*1594\nnext\n");
}
