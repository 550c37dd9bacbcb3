/*
 * Feeds short texts to the reader and compares the complete list of tokens that comes out. A
 * helper attaches a reader to a string stream and calls NextToken until it fails, fetching each
 * token in between, so every case also covers the behaviour at the end. The other tests deal with
 * lengths, a missing stream and a change of stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/TokenReader.h"
#include "tests/support/TempDir.h"

namespace
{
// Every token of the text; also checks that the reader stays at its end.
std::vector<std::string> Tokens(const std::string& text)
{
    std::istringstream in(text);
    TokenReader reader(in);
    std::vector<std::string> tokens;
    // Each token is copied at once, before the next call can change what GetToken returns.
    while (reader.NextToken())
        tokens.emplace_back(reader.GetToken());
    EXPECT_STREQ(reader.GetToken(), "");
    EXPECT_FALSE(reader.NextToken()) << "a reader at its end stays there";
    return tokens;
}

using List = std::vector<std::string>;

TEST(TokenReader, SplitsTextIntoTokens)
{
    const struct
    {
        const char* name;
        std::string text;
        List tokens;
    } cases[] = {
        {"quoted token keeps its blank",
         "material \"big rock\" // note\nnext\n",
         {"material", "big rock", "next"}},
        {"block comment over lines", "a /* one\ntwo\nthree\n*/ b\n", {"a", "b"}},
        {"last line without a line feed", "first\nlast", {"first", "last"}},
        {"empty quoted token", "\"\" x", {"", "x"}},
        {"quote ends at the line end", "\"open ended\nnext", {"open ended", "next"}},
        {"quote ends at a CRLF line end", "\"open ended\r\nnext", {"open ended", "next"}},
        {"comment marks inside a token", "a//b c/*d\ne", {"a//b", "c/*d", "e"}},
        {"slash starts a token", "/ x /y", {"/", "x", "/y"}},
        {"tabs and CRLF separate", "a\tb\r\nc\r\n", {"a", "b", "c"}},
        {"quote right after a token", "a\"b c\"", {"a\"b", "c\""}},
        {"block comment closed in its opener line", "a/**/b /* x */c", {"a/**/b", "c"}},
        {"block comment needs its own star", "/*/ x */ y", {"y"}},
        {"only a line comment", "// nothing", {}},
        {"unclosed block comment", "a /* never closed\nmore\n", {"a"}},
        {"nothing", "", {}},
        {"blanks only", "  \t\n\n  ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.name;
}

TEST(TokenReader, LongLinesDoNotSplitTokens)
{
    std::string line;
    List expected;
    for (int i = 0; i < 400; ++i)
    {
        expected.push_back("token" + std::to_string(i));
        line += expected.back() + " ";
    }
    // The 400 tokens with their blanks come to 70 + 720 + 2700 = 3490 characters, so the line is
    // long although no single token is.
    ASSERT_GT(line.size(), 3000u);
    EXPECT_EQ(Tokens(line + "\n"), expected);
}

TEST(TokenReader, OverlongTokenIsCutAndLogged)
{
    testsupport::LogCapture log;
    // Both kinds of token are cut at 1023 characters. The rest is dropped and must not come back
    // as a token of its own, which the count of four checks.
    const List tokens = Tokens(std::string(1500, 'x') + " next \"" + std::string(1100, 'q') + "\" end");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0], std::string(1023, 'x'));
    EXPECT_EQ(tokens[1], "next");
    EXPECT_EQ(tokens[2], std::string(1023, 'q'));
    EXPECT_EQ(tokens[3], "end");
    EXPECT_TRUE(log.Contains("token longer than 1023 characters cut"));
}

TEST(TokenReader, WithoutAStreamThereAreNoTokens)
{
    TokenReader reader;
    EXPECT_FALSE(reader.NextToken());
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(TokenReader, AttachStartsAgainOnAnotherStream)
{
    std::istringstream first("one");
    std::istringstream second("two three");
    TokenReader reader(first);
    ASSERT_TRUE(reader.NextToken());
    // Brings the reader to its end first, so that attaching has to reset that state as well.
    EXPECT_FALSE(reader.NextToken());
    reader.Attach(second);
    ASSERT_TRUE(reader.NextToken());
    EXPECT_STREQ(reader.GetToken(), "two");
    ASSERT_TRUE(reader.NextToken());
    EXPECT_STREQ(reader.GetToken(), "three");
}
}  // namespace
