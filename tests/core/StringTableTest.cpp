/*
 * Writes small string table files into a temporary directory, loads them through the real loader
 * and looks at the result either raw, by key, or formatted through GetLocalizedString. The
 * fixture's tests share the one global table, which each load replaces and the destructor empties.
 * Formatting is tested as a guarded printf: the stored text is data, so its conversions have to
 * agree with the arguments passed before they are used. The last two tests need no file and work
 * on a table of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "core/StringTable.h"
#include "tests/support/TempDir.h"

namespace
{
class StringTableTest : public testing::Test
{
protected:
    StringTableTest() : mCurrent(mDir.Path()) {}
    // The table outlives the fixture, so entries left here would be found by the next test.
    ~StringTableTest() override { TheStringTable().Clear(); }

    bool Load(const std::string& text)
    {
        // The file is written in lower case but loaded with a capital letter. On a case-sensitive
        // file system each load therefore also relies on the name being matched without regard to
        // case.
        mDir.Write("quorrin.0", text);
        return LoadStringTable("Quorrin.0");
    }

    // Turns a null result into a visible marker, so that an absent key and a key with empty text
    // compare as different strings.
    static std::string FindText(const char* key)
    {
        const char* text = TheStringTable().Find(key);
        return text ? text : "<absent>";
    }

    // The order of these two members matters: mCurrent is built from the path of mDir, and members
    // are initialised in the order of their declaration. Destruction runs the other way, so the
    // current directory is given up before the temporary one.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
};

TEST_F(StringTableTest, LineRulesDecideWhatIsStored)
{
    // Longer than a stored key may be. The entry is kept under a shortened key, and a lookup with
    // all 40 characters finds nothing.
    const std::string longKey(40, 'K');
    // A line that starts with a slash, blank or tab is skipped. Otherwise the key ends at the
    // first tab or blank, and the text lies between the first quote after it and the last quote of
    // the line, so the text of Q keeps its inner quotes. Lines without a separator or without two
    // quotes store nothing.
    ASSERT_TRUE(
        Load("// comment with \"quotes\"\n"
             "/Slash\t\"ignored\"\n"
             " Blank\t\"ignored\"\n"
             "\tTab\t\"ignored\"\n"
             "\n"
             "Greet\t\"Hello %s\"\n"
             "Spaced \"blank separated\"\n"
             "Q\t\"say \"hi\" now\"\n"
             "Crlf\t\"windows line\"\r\n"
             "NoSeparator\"x\"\n"
             "NoQuotes\tnothing here\n"
             "OneQuote\t\"half\n"
             "Empty\t\"\"\n"
             "Dup\t\"first\"\n"
             "Dup\t\"second\"\n"
             "QuoteInKey\"\t\"after the tab\"\n" +
             longKey + "\t\"long key\"\n" + "Last\t\"no line feed\""));

    // Lookups respect case, so dup is absent although Dup exists, and the first of two entries
    // with the same key wins.
    const struct
    {
        const char* key;
        std::string text;
    } cases[] = {
        {"Slash", "<absent>"},
        {"/Slash", "<absent>"},
        {"Blank", "<absent>"},
        {"Tab", "<absent>"},
        {"Greet", "Hello %s"},
        {"Spaced", "blank separated"},
        {"Q", "say \"hi\" now"},
        {"Crlf", "windows line"},
        {"NoSeparator\"x\"", "<absent>"},
        {"NoQuotes", "<absent>"},
        {"OneQuote", "<absent>"},
        {"Empty", ""},
        {"Dup", "first"},
        {"dup", "<absent>"},
        {"QuoteInKey\"", "after the tab"},
        {"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", "long key"},
        {longKey.c_str(), "<absent>"},
        {"Last", "no line feed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindText(c.key), c.text) << c.key;
}

TEST_F(StringTableTest, LookupFormatsWithTheCallersArguments)
{
    ASSERT_TRUE(Load("Greet\t\"Hello %s\"\nScale\t\"Game speed %d, 100%% sure\"\nPlain\t\"Game Over\"\n"));
    EXPECT_STREQ(GetLocalizedString("Greet", "Bob"), "Hello Bob");
    EXPECT_STREQ(GetLocalizedString("Scale", -3), "Game speed -3, 100% sure");
    EXPECT_STREQ(GetLocalizedString("Plain"), "Game Over");
}

TEST_F(StringTableTest, ConversionsAreCheckedAgainstTheArgumentsPassed)
{
    // The call is held as a function because it may run only after the loop has loaded this case's
    // text under the key T.
    struct Case
    {
        const char* text;
        std::function<const char*()> format;
        const char* expected;  // null: shown unformatted, with a log line
    };
    // The refused cases would make a plain printf read a missing or wrongly typed argument, write
    // through a pointer, or pad without bound. The accepted ones show what still passes: a star
    // takes an int of its own, so -3 and 9 print 9 left-aligned in three columns, integers may
    // differ in sign, as 3000000000 - 4294967296 = -1294967296 shows, and surplus arguments are
    // ignored.
    const Case cases[] = {
        {"%s%s%s%s", [] { return GetLocalizedString("T"); }, nullptr},
        {"%s and %s", [] { return GetLocalizedString("T", "one"); }, nullptr},
        {"%d", [] { return GetLocalizedString("T", "text"); }, nullptr},
        {"%s", [] { return GetLocalizedString("T", 5); }, nullptr},
        {"%f", [] { return GetLocalizedString("T", 5); }, nullptr},
        {"%d", [] { return GetLocalizedString("T", 2.5); }, nullptr},
        {"%p", [] { return GetLocalizedString("T", "text"); }, nullptr},
        {"%n", [] { return GetLocalizedString("T", 1); }, nullptr},
        {"%*d", [] { return GetLocalizedString("T", 4); }, nullptr},
        {"%99999d", [] { return GetLocalizedString("T", 4); }, nullptr},
        {"%.99999f", [] { return GetLocalizedString("T", 4.0); }, nullptr},
        {"cut %", [] { return GetLocalizedString("T", 4); }, nullptr},
        {"%1$s", [] { return GetLocalizedString("T", "a"); }, nullptr},
        {"%5.2f|%-4d|%04x|%c|%.3s|%%", [] { return GetLocalizedString("T", 3.14159, 7, 255u, 'Q', "abcdef"); },
         " 3.14|7   |00ff|Q|abc|%"},
        {"%*d|%.*f|%ld|%hd", [] { return GetLocalizedString("T", -3, 9, 1, 2.0f, 42L, 5); }, "9  |2.0|42|5"},
        {"%u %x", [] { return GetLocalizedString("T", -1, -1); }, "4294967295 ffffffff"},
        {"%d", [] { return GetLocalizedString("T", 3000000000u); }, "-1294967296"},
        {"%s", [] { return GetLocalizedString("T", static_cast<const char*>(nullptr)); }, "(null)"},
        {"only %d", [] { return GetLocalizedString("T", 1, "extra"); }, "only 1"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Load(std::string("T\t\"") + c.text + "\"\n"));
        testsupport::LogCapture log;
        EXPECT_STREQ(c.format(), c.expected ? c.expected : c.text) << c.text;
        // The log line has to appear for a mismatch and has to stay away for a good format, so
        // both directions are checked.
        EXPECT_EQ(log.Contains("T does not match its arguments"), c.expected == nullptr) << c.text;
    }
    // The printed form of an address is not fixed, so this case stands outside the table and only
    // checks that the conversion was carried out.
    int object = 0;
    ASSERT_TRUE(Load("P\t\"%p\"\n"));
    EXPECT_STRNE(GetLocalizedString("P", &object), "%p");
}

TEST_F(StringTableTest, MissingKeyGivesTheUnknownMarker)
{
    ASSERT_TRUE(Load("Greet\t\"Hello\"\n"));
    EXPECT_STREQ(GetLocalizedString("Nope"), "[\"Nope\": UNKNOWN]");
    EXPECT_STREQ(GetLocalizedString("greet"), "[\"greet\": UNKNOWN]");
}

TEST_F(StringTableTest, ResultsRotateThroughSixteenBuffers)
{
    ASSERT_TRUE(Load("N\t\"%d\"\n"));
    std::set<const char*> buffers;
    const char* first = GetLocalizedString("N", 1);
    buffers.insert(first);
    // Together with the first call this makes sixteen results, each of which must have its own
    // address.
    for (int i = 2; i <= 16; ++i)
        buffers.insert(GetLocalizedString("N", i));
    EXPECT_EQ(buffers.size(), 16u);
    EXPECT_STREQ(first, "1") << "a result survives fifteen further lookups";
    // The ring is back at its start, so the old pointer now shows the new text. A caller that
    // keeps a result longer has to copy it.
    const char* seventeenth = GetLocalizedString("N", 17);
    EXPECT_EQ(seventeenth, first);
    EXPECT_STREQ(first, "17");
}

TEST_F(StringTableTest, LongResultsAreCutToTheBuffer)
{
    const std::string text(2000, 't');
    ASSERT_TRUE(Load("Long\t\"" + text + "%s\"\n"));
    const std::string argument(3000, 'a');
    const char* formatted = GetLocalizedString("Long", argument.c_str());
    // The buffer holds 2048 bytes with the NUL: all 2000 characters of the text, then 47 of the
    // argument.
    EXPECT_EQ(std::strlen(formatted), 2047u);
    EXPECT_EQ(std::string(formatted, 2000), text);

    // The marker for an unknown key goes through the same limit, and here loses its closing part.
    const std::string key(5000, 'k');
    const char* unknown = GetLocalizedString(key.c_str());
    EXPECT_EQ(std::strlen(unknown), 2047u);
    EXPECT_EQ(std::string(unknown, 3), "[\"k");
}

TEST_F(StringTableTest, OverlongLineIsSkippedWholeAndLogged)
{
    // Its tail, past the line buffer, looks like an entry of its own.
    std::string line = "Long\t\"";
    // Pads the first part to exactly 2047 characters, so a reader that went on after a full buffer
    // would take the rest for a fresh line with the key Evil.
    line += std::string(2047 - line.size(), 'a');
    line += "Evil\t\"trap\"\n";
    // The 7 are the four letters of the key, the tab and the two quotes, which leaves 2040
    // characters of text. The line feed does not count towards the 2047.
    const std::string fits = "Fits\t\"" + std::string(2047 - 7, 'b') + "\"\n";
    testsupport::LogCapture log;
    ASSERT_TRUE(Load(line + fits + "After\t\"read\"\n"));
    EXPECT_EQ(FindText("Long"), "<absent>");
    EXPECT_EQ(FindText("Evil"), "<absent>");
    EXPECT_EQ(FindText("Fits").size(), 2040u) << "a line of exactly 2047 characters is kept";
    EXPECT_EQ(FindText("After"), "read");
    EXPECT_TRUE(log.Contains("line 1 is too long"));
}

TEST_F(StringTableTest, MissingFileFailsAndEmptiesTheTable)
{
    ASSERT_TRUE(Load("Greet\t\"Hello\"\n"));
    // A failed load does not leave the old entries in place: the table is emptied even though
    // nothing replaces them.
    EXPECT_FALSE(LoadStringTable("Quorrin.7"));
    EXPECT_EQ(TheStringTable().Find("Greet"), nullptr);
    EXPECT_STREQ(GetLocalizedString("Greet"), "[\"Greet\": UNKNOWN]");
    EXPECT_FALSE(LoadStringTable(nullptr));
}

TEST_F(StringTableTest, EmptyFileLoadsAnEmptyTable)
{
    // A file without entries counts as loaded, unlike a missing file.
    EXPECT_TRUE(Load(""));
    EXPECT_EQ(TheStringTable().Find("Greet"), nullptr);
}

TEST_F(StringTableTest, ReloadReplacesTheOldEntries)
{
    ASSERT_TRUE(Load("Old\t\"old\"\n"));
    ASSERT_TRUE(Load("New\t\"new\"\n"));
    EXPECT_EQ(FindText("Old"), "<absent>");
    EXPECT_EQ(FindText("New"), "new");
}

TEST(StringTableApi, AddKeepsItsOwnCopyAndRefusesNulls)
{
    StringTable table;
    EXPECT_FALSE(table.Add(nullptr, "x"));
    EXPECT_FALSE(table.Add("k", nullptr));
    char text[] = "original";
    ASSERT_TRUE(table.Add("k", text));
    // Changes the caller's array after the entry was added. A table that kept the pointer would
    // now return Xriginal.
    text[0] = 'X';
    EXPECT_STREQ(table.Find("k"), "original");
    EXPECT_EQ(table.Find(nullptr), nullptr);
    table.Clear();
    EXPECT_EQ(table.Find("k"), nullptr);
}

TEST(StringTableApi, KeysOfAnyCharactersStayInsideTheBuckets)
{
    // Codes above 127 are negative as signed chars: their product must still pick a real bucket.
    const char* keys[] = {"\xe9", "\x80\x7f", "\xff\xff\xff", "\x80\x80\x80\x80",
                          "a",    "abcd",     "abcde",        "ERR_GameIntfFailed",
                          ""};
    StringTable table;
    for (const char* key : keys)
    {
        EXPECT_LT(StringTable::Bucket(key), static_cast<uint32_t>(StringTable::kBucketCount)) << key;
        ASSERT_TRUE(table.Add(key, key));
    }
    // Lookups start only when every key is stored, so a later key that fell into the same bucket
    // must not hide an earlier one. The empty key is a valid key as well.
    for (const char* key : keys)
        EXPECT_STREQ(table.Find(key), key);
}
}  // namespace
