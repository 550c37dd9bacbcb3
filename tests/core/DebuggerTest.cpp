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

TEST_F(DebuggerTest, OverlongMessageIsCutWithoutOverrun)
{
    ASSERT_TRUE(mLog.Open("Quorrin.log"));
    const std::string longText(6000, 'x');
    Say(longText);
    Say(std::string(4095, 'y'));  // exactly fits, newline cut
    Say(std::string(4094, 'z'));  // fits with its newline
    Say("next");

    const std::string expected =
        std::string(4095, 'x') + std::string(4095, 'y') + std::string(4094, 'z') + "\n" + "next\n";
    EXPECT_EQ(ReadFile(mDir.Path() / "Quorrin.log"), expected);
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
