/*
 * Checks a temporary folder whose path stays the same between calls and whose files are created
 * empty under unique names. The folder is state shared by the tests. Each of them therefore ends
 * by removing it, and a later use makes it afresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/sys/TempFiles.h"

namespace fs = std::filesystem;

TEST(TempFiles, MakesUniqueEmptyFilesInTheProgramsOwnFolder)
{
    const std::optional<std::string> folder = platform::TempFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fs::is_directory(*folder));
    EXPECT_EQ(platform::TempFolder(), folder);

    std::set<std::string> made;
    for (int i = 0; i < 5; ++i)
    {
        const std::optional<std::string> file = platform::CreateTempFile("snd");
        ASSERT_TRUE(file);
        EXPECT_EQ(fs::path(*file).parent_path(), fs::path(*folder));
        EXPECT_EQ(fs::path(*file).filename().string().substr(0, 3), "snd");
        EXPECT_EQ(fs::path(*file).extension(), ".tmp");
        EXPECT_EQ(fs::file_size(*file), 0u);
        made.insert(*file);
    }
    // The set drops duplicates, so five entries prove five different names.
    EXPECT_EQ(made.size(), 5u);

    platform::RemoveTempFolder();
    EXPECT_FALSE(fs::exists(*folder));
    for (const std::string& file : made)
        EXPECT_FALSE(fs::exists(file));

    // A later use makes a fresh folder.
    const std::optional<std::string> again = platform::CreateTempFile("");
    ASSERT_TRUE(again);
    EXPECT_TRUE(fs::exists(*again));
    platform::RemoveTempFolder();
}

TEST(TempFiles, RefusesPrefixesWithFolders)
{
    // Either separator in a prefix is refused, the backslash too, even where it isn't a path
    // separator.
    EXPECT_FALSE(platform::CreateTempFile("../escape"));
    EXPECT_FALSE(platform::CreateTempFile("a\\b"));
    platform::RemoveTempFolder();
}
