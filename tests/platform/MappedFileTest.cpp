/*
 * Checks that a mapped file shows exactly the bytes on disk, that a refused open leaves the object
 * closed with a reason, and that one object can be opened repeatedly. Each test first makes a
 * temporary folder its current directory, so the relative names given to Open resolve inside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/sys/MappedFile.h"
#include "tests/support/TempDir.h"

TEST(MappedFile, MapsAWholeFileThroughADosPath)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir inside(dir.Path());
    // The explicit length 9 keeps the NUL inside the text, which would otherwise end after "head";
    // with the 70000 further bytes the size is 70009.
    const std::string bytes = std::string("head\0tail", 9) + std::string(70000, 'z');
    dir.Write("maps/hill.ter", bytes);

    platform::MappedFile file;
    // The bound is inclusive: a file of exactly that size opens, while 99 for a 100-byte file is
    // refused below.
    ASSERT_TRUE(file.Open("MAPS\\Hill.TER", bytes.size()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Error(), platform::MapError::None);
    ASSERT_EQ(file.Size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), bytes);

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Data(), nullptr);
    EXPECT_EQ(file.Size(), 0u);
}

TEST(MappedFile, RefusesWhatCannotBeMapped)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir inside(dir.Path());
    dir.Write("empty.ter", "");
    dir.Write("big.ter", std::string(100, 'b'));
    dir.Write("folder/x", "x");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);

    struct Case
    {
        const char* name;
        std::size_t bound;
        platform::MapError error;
    };
    const std::vector<Case> cases = {
        {"missing.ter", 1000, platform::MapError::Missing}, {"Folder", 1000, platform::MapError::Missing},
        {"Pipe", 1000, platform::MapError::Missing},        {"EMPTY.ter", 1000, platform::MapError::Empty},
        {"big.ter", 99, platform::MapError::TooLarge},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::MappedFile file;
        EXPECT_FALSE(file.Open(c.name, c.bound));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Data(), nullptr);
        EXPECT_EQ(file.Size(), 0u);
        EXPECT_EQ(file.Error(), c.error);
    }
}

TEST(MappedFile, OpeningAgainReplacesTheOldView)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir inside(dir.Path());
    dir.Write("one", "first");
    dir.Write("two", "second!");
    platform::MappedFile file;
    ASSERT_TRUE(file.Open("one", 100));
    ASSERT_TRUE(file.Open("TWO", 100));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "second!");
    // A failed open drops the earlier view too.
    EXPECT_FALSE(file.Open("three", 100));
    EXPECT_FALSE(file.IsOpen());
}
