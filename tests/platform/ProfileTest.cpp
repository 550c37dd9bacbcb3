/*
 * Pins down how settings are read from and written to a sectioned text file: which line wins, how
 * values are trimmed and parsed, and which bytes a write may change. The fixture puts each of its
 * tests in a temporary folder, so the bare file name reaches only that test's file. Reads are
 * checked by their results, writes by comparing the raw file through ReadBack. The number parser
 * is also tested alone, without a file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/sys/Profile.h"
#include "tests/support/TempDir.h"

namespace
{
std::string ReadBack(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file as players leave it after editing by hand on Windows.
constexpr const char* kHandEdited =
    "; Quorrin settings\r\n"
    "Stray=before any section\r\n"
    "[Other]\r\n"
    "MouseSpeed=9\r\n"
    "\r\n"
    "[quorrin]\r\n"
    "  mousespeed = 3  \r\n"
    ";MouseSpeed=8\r\n"
    "PlayerName = \"  Ann  \"\r\n"
    "DetailLevel=-1\r\n"
    "Gamma=+300\r\n"
    "Ports=12abc\r\n"
    "Bad=abc\r\n"
    "Empty=\r\n"
    "MouseSpeed=7\r\n"
    "[QUORRIN]\r\n"
    "Language=5\r\n";

class ProfileTest : public ::testing::Test
{
protected:
    // Must stay declared before mCwd, which takes its path from it; destruction runs in reverse,
    // so the folder object outlives mCwd.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
};

TEST_F(ProfileTest, ReadsValuesTheWayTheProfileCallsDo)
{
    mDir.Write("Quorrin.ini", kHandEdited);
    struct Case
    {
        const char* mSection;
        const char* mKey;
        int mExpected;
    } cases[] = {
        {"Quorrin", "MouseSpeed", 3},    // any letter case, blanks around '=', first of repeated keys
        {"Quorrin", "DetailLevel", -1},  // signed
        {"Quorrin", "Gamma", 300},       // a plus sign
        {"Quorrin", "Ports", 12},        // digits up to the first other character
        {"Quorrin", "Bad", 0},           // no digits at all
        {"Quorrin", "Empty", 77},        // empty reads as missing
        {"Quorrin", "Missing", 77},      //
        {"Quorrin", "Language", 77},     // only the first of repeated sections counts
        {"Quorrin", "Stray", 77},        // keys before any section belong to none
        {"Other", "MouseSpeed", 9},      //
        {"Nowhere", "MouseSpeed", 77},   //
    };
    // The default 77 occurs nowhere in the file, so getting it back means that no value was found;
    // "Bad" gives 0 instead because its value exists but has no digits.
    for (const Case& c : cases)
        EXPECT_EQ(platform::ReadProfileInt(c.mSection, c.mKey, 77, "Quorrin.ini"), c.mExpected)
            << c.mSection << "/" << c.mKey;
}

TEST_F(ProfileTest, StringsAreTrimmedUnquotedAndCutToTheBuffer)
{
    mDir.Write("Quorrin.ini", kHandEdited);
    // Eight bytes just hold the seven characters of "  Ann  " and the terminator; the quotes go,
    // but the blanks inside them stay.
    char text[8];
    EXPECT_EQ(platform::ReadProfileString("QUORRIN", "playername", "x", text, sizeof(text), "Quorrin.ini"),
              7u);
    EXPECT_STREQ(text, "  Ann  ");
    // A size of 5 leaves room for four characters and the terminator, and the result counts only
    // the four. The default is cut just as a stored value would be.
    EXPECT_EQ(platform::ReadProfileString("Quorrin", "Missing", "Default text", text, 5, "Quorrin.ini"), 4u);
    EXPECT_STREQ(text, "Defa");
    EXPECT_EQ(platform::ReadProfileString("Quorrin", "Missing", "d", text, sizeof(text), "NoSuch.ini"), 1u);
    EXPECT_STREQ(text, "d");
}

TEST_F(ProfileTest, AKeyLineWithoutAnEqualsSignReadsAsAnEmptyValue)
{
    mDir.Write("Quorrin.ini", "[Quorrin]\nPlayerName\nMouseSpeed\n");
    char text[8] = "old";
    // The key is present, so the default "x" is not used, whereas the integer read below treats
    // the same empty value as missing and gives 77.
    EXPECT_EQ(platform::ReadProfileString("Quorrin", "PlayerName", "x", text, sizeof(text), "Quorrin.ini"), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(platform::ReadProfileInt("Quorrin", "MouseSpeed", 77, "Quorrin.ini"), 77);
}

TEST_F(ProfileTest, WritesReplaceOrAddOneLineAndKeepTheRest)
{
    const auto path = mDir.Write("Quorrin.ini", kHandEdited);
    // The whole line is rewritten with the caller's spelling, so "  mousespeed = 3  " becomes
    // "MouseSpeed=6", while the later duplicate with 7 stays. The differently cased file name
    // reaches the same file.
    ASSERT_TRUE(platform::WriteProfileString("Quorrin", "MouseSpeed", "6", "quorrin.INI"));
    // A new key goes at the end of the first matching section, before "[QUORRIN]", and takes the
    // file's CR LF line ends.
    ASSERT_TRUE(platform::WriteProfileString("quorrin", "NewKey", "1", "Quorrin.ini"));
    ASSERT_TRUE(platform::WriteProfileString("Added", "Key", "v", "Quorrin.ini"));
    EXPECT_EQ(ReadBack(path),
              "; Quorrin settings\r\n"
              "Stray=before any section\r\n"
              "[Other]\r\n"
              "MouseSpeed=9\r\n"
              "\r\n"
              "[quorrin]\r\n"
              "MouseSpeed=6\r\n"
              ";MouseSpeed=8\r\n"
              "PlayerName = \"  Ann  \"\r\n"
              "DetailLevel=-1\r\n"
              "Gamma=+300\r\n"
              "Ports=12abc\r\n"
              "Bad=abc\r\n"
              "Empty=\r\n"
              "MouseSpeed=7\r\n"
              "NewKey=1\r\n"
              "[QUORRIN]\r\n"
              "Language=5\r\n"
              "[Added]\r\n"
              "Key=v\r\n");
}

TEST_F(ProfileTest, WriteCreatesTheFileAndKeepsValuesOnOneLine)
{
    // The value is cut at its first line break; otherwise "[Evil]" and "X=1" would become a
    // section and a key of their own.
    ASSERT_TRUE(platform::WriteProfileString("Quorrin", "PlayerName", "Eve\n[Evil]\nX=1", "Quorrin.ini"));
    EXPECT_EQ(ReadBack(mDir.Path() / "Quorrin.ini"), "[Quorrin]\nPlayerName=Eve\n");
    char text[32];
    platform::ReadProfileString("Evil", "X", "none", text, sizeof(text), "Quorrin.ini");
    EXPECT_STREQ(text, "none");
}

TEST_F(ProfileTest, KeepsTheByteOrderMarkAndAMissingFinalLineEnd)
{
    // The three mark bytes stand before the first bracket, so the reader has to skip them to
    // recognise the section, and a write has to put them back.
    const auto path = mDir.Write("Quorrin.ini", "\xEF\xBB\xBF[Quorrin]\nA=1");
    EXPECT_EQ(platform::ReadProfileInt("Quorrin", "A", 0, "Quorrin.ini"), 1);
    ASSERT_TRUE(platform::WriteProfileString("Quorrin", "A", "2", "Quorrin.ini"));
    EXPECT_EQ(ReadBack(path), "\xEF\xBB\xBF[Quorrin]\nA=2");
}

TEST_F(ProfileTest, AnUnreadableFileIsNeverOverwritten)
{
    // At 2 MiB the file is refused: reading gives the default 4, and writing fails rather than
    // replacing contents it could not load.
    const std::string huge(2 << 20, 'x');
    const auto path = mDir.Write("Quorrin.ini", huge);
    EXPECT_EQ(platform::ReadProfileInt("Quorrin", "A", 4, "Quorrin.ini"), 4);
    EXPECT_FALSE(platform::WriteProfileString("Quorrin", "A", "2", "Quorrin.ini"));
    EXPECT_EQ(ReadBack(path).size(), huge.size());
}

// Twenty nines overflow even 64 bits, so the parser has to clamp while it takes in digits, not
// afterwards. The lowest int is spelled as a subtraction because 2147483648 does not fit a 32-bit
// int.
TEST(ProfileIntTest, ParsesSaturatingDecimals)
{
    struct Case
    {
        const char* mText;
        int mExpected;
    } cases[] = {{"  42", 42},
                 {"-7x", -7},
                 {"", 0},
                 {"-", 0},
                 {"99999999999999999999", 2147483647},
                 {"-99999999999999999999", -2147483647 - 1},
                 {"\t+5", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::ParseProfileInt(c.mText), c.mExpected) << c.mText;
}
}  // namespace
