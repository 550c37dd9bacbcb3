// Every QUORRIN_ switch the program, the tests or the fuzz targets read from the environment is listed in
// the switch table of docs/architecture.md, under the one spelling the code reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/content/ReadText.h"

namespace
{
// The names read by getenv in the source folders.
std::set<std::string> SwitchesReadByTheCode(const std::filesystem::path& top)
{
    std::set<std::string> names;
    const std::regex read(R"re(getenv\("(QUORRIN_[A-Z0-9_]+)"\))re");
    for (const char* folder : {"app", "common", "core", "frontend", "fuzz", "interface", "models", "net",
                               "platform", "server", "sound", "terrain", "things", "tests", "tools", "world", "ai"})
    {
        if (!std::filesystem::exists(top / folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            const std::string text = ReadText(entry.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), read); it != std::sregex_iterator(); ++it)
                names.insert((*it)[1]);
        }
    }
    return names;
}
}  // namespace

TEST(EnvironmentSwitchesDoc, TheSwitchTableListsEverySwitchTheCodeReads)
{
    const std::filesystem::path top = std::filesystem::path(QUORRIN_CONTENT_DIR).parent_path();
    const std::string doc = ReadText(top / "docs" / "architecture.md");
    const size_t table = doc.find("## Environment switches");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = doc.substr(table);
    const std::set<std::string> names = SwitchesReadByTheCode(top);
    ASSERT_GE(names.size(), 10u) << "the source folders were found";
    for (const std::string& name : names)
        EXPECT_NE(rows.find("| `" + name), std::string::npos) << name << " is missing from the switch table";
}
