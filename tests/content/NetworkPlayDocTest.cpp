// The network-play part of README.md says what the game shows: the words a refused join is told, and the
// entries of the game menu in a network game, as the string table has them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/StringTable.h"
#include "tests/content/ReadText.h"

namespace
{
// The README's multiplayer entry, its lines joined by spaces.
std::string MultiplayerEntry(const std::string& readme)
{
    const size_t start = readme.find("- **Multiplayer**");
    if (start == std::string::npos)
        return "";
    const size_t end = readme.find("\n- ", start);
    std::string entry = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string joined;
    for (size_t at = 0; at < entry.size(); ++at)
    {
        if (entry[at] == '\n')
        {
            joined += ' ';
            while (at + 1 < entry.size() && entry[at + 1] == ' ')
                ++at;
            continue;
        }
        joined += entry[at];
    }
    return joined;
}

// The entries of a menu text ("$B $F 1 Leave game $E ..."), the title left out, as a list in words: the
// first word of each in lower case, "a, b and c".
std::string MenuEntriesInWords(const std::string& menu)
{
    std::vector<std::string> entries;
    std::istringstream words(menu);
    std::string word;
    bool inEntry = false;
    bool title = true;
    while (words >> word)
    {
        if (word == "$E")
        {
            inEntry = false;
            title = false;
            continue;
        }
        if (word[0] == '$' || std::isdigit(static_cast<unsigned char>(word[0])))
        {
            inEntry = true;
            continue;
        }
        if (inEntry && !title)
        {
            for (char& c : word)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            entries.push_back(word);
            inEntry = false;
        }
    }
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i == 0 ? "" : i + 1 == entries.size() ? " and " : ", ") + entries[i];
    return text;
}
}  // namespace

TEST(NetworkPlayDoc, TheReadmeSaysWhatARefusedJoinAndTheNetworkGameMenuShow)
{
    const std::filesystem::path content(QUORRIN_CONTENT_DIR);
    ASSERT_TRUE(LoadStringTable((content / "Quorrin.0").string().c_str()));
    const char* refused = TheStringTable().Find("GameStarted");
    const char* menu = TheStringTable().Find("MultiplayerInGameMenu");
    ASSERT_NE(refused, nullptr);
    ASSERT_NE(menu, nullptr);
    const std::string entry = MultiplayerEntry(ReadText(content.parent_path() / "README.md"));
    ASSERT_FALSE(entry.empty());
    EXPECT_NE(entry.find(std::string("\"") + refused + "\""), std::string::npos) << entry;
    const std::string entries = MenuEntriesInWords(menu);
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entry.find("the game menu (Escape) has " + entries + " only"), std::string::npos) << entry;
}
