/*
 * Runs the platform's file functions on a real temporary tree and checks that DOS paths, with
 * backslashes, any case and an optional drive letter, reach the right files on a case-sensitive
 * file system. The fixture builds the tree and makes it the current folder, so relative DOS paths
 * and paths below mDir name the same places. File contents are mostly read back through plain
 * streams, so that an error in the platform's own reading cannot hide one in its writing.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/FileSystem.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace
{
// A small tree with mixed-case names; the tests run inside it.
class FileSystemTree : public testing::Test
{
protected:
    // The two files in twins differ only in case, so the tree needs a file system that keeps such
    // names apart.
    FileSystemTree() : mInside(mDir.Path())
    {
        mDir.Write("models/textures/grass.bmp", "grass");
        mDir.Write("Bitmaps/Sfx/Spark.TGA", "spark");
        mDir.Write("twins/ab.dat", "lower");
        mDir.Write("twins/AB.dat", "upper");
        mDir.Write("pics/a.bmp", "a");
        mDir.Write("pics/B.BMP", "b");
        mDir.Write("pics/c.tga", "c");
        mDir.Write("pics/noext", "n");
        mDir.Write("pics/sub/deep.bmp", "d");
        mDir.Write("root.txt", "r");
    }

    std::string Read(const fs::path& path) const
    {
        // A missing file reads as an empty string, because a stream that did not open yields no
        // characters.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Backslash form of the temporary folder's absolute path.
    std::string DosRoot() const
    {
        std::string root = mDir.Path().string();
        for (char& c : root)
            if (c == '/')
                c = '\\';
        return root;
    }

    // The order of these two matters: mInside is built from the path of mDir, and it is destroyed
    // first, while the folder is still there.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mInside;
};

// Writes 64 KiB while files may hold only 1 KiB, and exits with 3 when the write failed.
void WriteUnderSizeLimit(const char* dosPath)
{
    // Passing the limit raises SIGXFSZ, which would end the process; with the signal ignored, the
    // write returns an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    // _Exit leaves the child at once, without the exit handlers and static destructors it shares
    // with the test program.
    std::_Exit(platform::WriteFileAtomically(dosPath, std::string(65536, 'x')) ? 0 : 3);
}

// Folds "." and ".." by text alone, so the cases can give the plain form of a path. A path that
// was not found stays nullopt.
std::optional<std::string> Normal(const std::optional<std::string>& native)
{
    if (!native)
        return std::nullopt;
    return fs::path(*native).lexically_normal().string();
}
}  // namespace

TEST_F(FileSystemTree, ResolvesDosPathsCaseInsensitively)
{
    struct Case
    {
        std::string dos;
        std::optional<std::string> native;
    };
    // Only the spelling on disk may come back. "C:" without a backslash counts from the current
    // folder, a trailing backslash is dropped from the result, and a file in the middle of a path
    // makes it unresolvable. "Ab.DAT" matches neither twin exactly, so byte order decides: 'B'
    // (0x42) comes before 'b' (0x62), which puts AB.dat before ab.dat.
    const std::vector<Case> cases = {
        {"Models\\Textures\\Grass.BMP", "models/textures/grass.bmp"},
        {"models/textures/grass.bmp", "models/textures/grass.bmp"},
        {".\\MODELS\\textures\\GRASS.bmp", "models/textures/grass.bmp"},
        {"C:Models\\Textures\\grass.bmp", "models/textures/grass.bmp"},
        {"bitmaps\\sfx\\spark.tga", "Bitmaps/Sfx/Spark.TGA"},
        {"Models\\..\\BITMAPS\\Sfx\\SPARK.tga", "Bitmaps/Sfx/Spark.TGA"},
        {"Models\\Textures\\", "models/textures"},
        {"Models\\Textures\\Missing.bmp", std::nullopt},
        {"Nowhere\\Grass.bmp", std::nullopt},
        {"Models\\Textures\\Grass.BMP\\More", std::nullopt},
        {"", std::nullopt},
        // Two names differing only in case: the exact spelling, else the first in byte order.
        {"twins\\ab.dat", "twins/ab.dat"},
        {"twins\\AB.dat", "twins/AB.dat"},
        {"TWINS\\Ab.DAT", "twins/AB.dat"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(Normal(platform::ResolveExistingPath(c.dos)), c.native);
        // One of the resolved cases is a folder, so FileExists is true for folders as well.
        EXPECT_EQ(platform::FileExists(c.dos), c.native.has_value());
    }
}

TEST_F(FileSystemTree, ResolvesAbsoluteDosPaths)
{
    const std::optional<std::string> native =
        platform::ResolveExistingPath(DosRoot() + "\\MODELS\\Textures\\grass.BMP");
    ASSERT_TRUE(native);
    EXPECT_EQ(Read(*native), "grass");
    EXPECT_FALSE(platform::ResolveExistingPath(DosRoot() + "\\models\\none.bmp"));
}

TEST_F(FileSystemTree, TellsFoldersFromFiles)
{
    EXPECT_TRUE(platform::IsDirectory("MODELS\\textures"));
    EXPECT_FALSE(platform::IsDirectory("Models\\Textures\\Grass.bmp"));
    EXPECT_FALSE(platform::IsDirectory("Missing"));
}

TEST_F(FileSystemTree, PathsForWritingFindFoldersAndKeepNewNamesAsWritten)
{
    // Parts that exist take their spelling from the disk; from the first missing part on, the text
    // is kept as written, with only the separators changed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Models\\Textures\\New.BMP", "models/textures/New.BMP"},
        {"Models\\Textures\\GRASS.bmp", "models/textures/grass.bmp"},
        {"NewFolder\\Sub\\File.txt", "NewFolder/Sub/File.txt"},
        {"twins\\Ab.DAT", "twins/AB.dat"},
        {"Fresh.Log", "Fresh.Log"},
    };
    for (const auto& [dos, native] : cases)
    {
        SCOPED_TRACE(dos);
        EXPECT_EQ(fs::path(platform::NativePathForWriting(dos)).lexically_normal().string(), native);
    }
}

TEST_F(FileSystemTree, WritesNewFilesUnderTheirWrittenName)
{
    ASSERT_TRUE(platform::WriteFileAtomically("MODELS\\Textures\\Fresh.Dat", "new"));
    EXPECT_EQ(Read(mDir.Path() / "models/textures/Fresh.Dat"), "new");
    // A folder of this spelling would mean that the path was used as written instead of being
    // matched to the existing one.
    EXPECT_FALSE(fs::exists(mDir.Path() / "MODELS"));

    // Rewriting through another case replaces the existing file, not a second one beside it.
    ASSERT_TRUE(platform::WriteFileAtomically("models\\textures\\FRESH.DAT", "again"));
    EXPECT_EQ(platform::ListDirectory("models\\textures\\fresh.*"), std::vector<std::string>{"Fresh.Dat"});
    EXPECT_EQ(Read(mDir.Path() / "models/textures/Fresh.Dat"), "again");
}

TEST_F(FileSystemTree, WriteIntoMissingFolderFails)
{
    EXPECT_FALSE(platform::WriteFileAtomically("Nowhere\\File.txt", "x"));
    // The failed write must not have made the missing folder on its way.
    EXPECT_FALSE(fs::exists(mDir.Path() / "Nowhere"));
}

TEST_F(FileSystemTree, WritingRemovesTheTemporaryFilesOfDeadProcessesOnly)
{
    // A process that has ended: its pid is free.
    const int child = testsupport::EndedProcessId();
    ASSERT_GT(child, 0);
    const std::string dead = std::to_string(child);
    // Temporary names are the file's name, ".tmp", a process id, a dash and a number. The process
    // id tells whether the writer may still be at work.
    const std::vector<std::string> stale = {"save.dat.tmp" + dead + "-0", "save.dat.tmp" + dead + "-17"};
    const std::vector<std::string> kept = {
        "save.dat.tmp1-3",                                // a running process (init)
        "save.dat.tmp" + std::to_string(getpid()) + "-99",  // this one
        "save.dat.tmp" + dead,                            // not of the written form
        "save.dat.tmpx-1",
        "other.dat.tmp" + dead + "-0",  // another file's
    };
    for (const std::string& name : stale)
        mDir.Write(name, "half a save");
    for (const std::string& name : kept)
        mDir.Write(name, "kept");

    // No save.dat exists, so the new file keeps the capitals, yet the leftovers with the
    // lower-case name are still recognised as belonging to it.
    ASSERT_TRUE(platform::WriteFileAtomically("SAVE.DAT", "whole"));
    EXPECT_EQ(Read(mDir.Path() / "SAVE.DAT"), "whole");
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(mDir.Path() / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(mDir.Path() / name)) << name;
}

TEST_F(FileSystemTree, AStagedFileIsInvisibleUntilCommitted)
{
    mDir.Write("save.dat", "old");
    {
        // Leaving this scope without a commit discards the staged contents. The listing afterwards
        // uses "save.dat*" so that a temporary file left beside the real one would show.
        platform::StagedFile staged;
        ASSERT_TRUE(staged.Write("save.dat", "new"));
        EXPECT_EQ(Read(mDir.Path() / "save.dat"), "old");
    }
    EXPECT_EQ(Read(mDir.Path() / "save.dat"), "old");
    EXPECT_EQ(platform::ListDirectory("save.dat*"), std::vector<std::string>{"save.dat"});

    platform::StagedFile staged;
    // With nothing staged there is nothing to commit, and the call reports failure.
    EXPECT_FALSE(staged.Commit());
    ASSERT_TRUE(staged.Write("save.dat", "new"));
    ASSERT_TRUE(staged.Commit());
    EXPECT_EQ(Read(mDir.Path() / "save.dat"), "new");
    EXPECT_EQ(platform::ListDirectory("save.dat*"), std::vector<std::string>{"save.dat"});
}

TEST_F(FileSystemTree, FailedWriteLeavesTheOldFileIntact)
{
    mDir.Write("save.dat", "old contents");
    // A file size limit makes the write fail part-way, in a child process.
    EXPECT_EXIT(WriteUnderSizeLimit("SAVE.DAT"), testing::ExitedWithCode(3), "");
    EXPECT_EQ(Read(mDir.Path() / "save.dat"), "old contents");
    // The whole folder is listed to show that the failed write took its partial temporary file
    // away too.
    EXPECT_EQ(
        platform::ListDirectory("*.*"),
        (std::vector<std::string>{".", "..", "Bitmaps", "models", "pics", "root.txt", "save.dat", "twins"}));
}

TEST_F(FileSystemTree, ListsWildcardsCaseInsensitivelyInByteOrder)
{
    using Names = std::vector<std::string>;
    // "*.*" has its DOS meaning and matches names without a dot, such as noext and sub. Upper-case
    // letters come first in byte order, so B.BMP (0x42) precedes a.bmp (0x61). Folders are not
    // searched deeper, and a path ending in a backslash has no pattern left and lists nothing.
    const std::vector<std::pair<std::string, Names>> cases = {
        {"Pics\\*.bmp", {"B.BMP", "a.bmp"}},
        {"pics\\*.*", {".", "..", "B.BMP", "a.bmp", "c.tga", "noext", "sub"}},
        {"pics\\*", {".", "..", "B.BMP", "a.bmp", "c.tga", "noext", "sub"}},
        {"PICS\\?.TGA", {"c.tga"}},
        {"pics\\*e*t", {"noext"}},
        {"pics\\A.BMP", {"a.bmp"}},
        {"pics/*.wav", {}},
        {"pics\\", {}},
        {"Missing\\*.*", {}},
        {"C:*.TXT", {"root.txt"}},
        {"*.txt", {"root.txt"}},
    };
    for (const auto& [pattern, names] : cases)
    {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(platform::ListDirectory(pattern), names);
    }
}

TEST_F(FileSystemTree, LastWriteTimesKeepNanoseconds)
{
    const auto base = fs::last_write_time(mDir.Path() / "pics/a.bmp");
    fs::last_write_time(mDir.Path() / "pics/B.BMP", base + std::chrono::microseconds(1500));
    const std::optional<int64_t> older = platform::LastWriteTime("PICS\\A.bmp");
    const std::optional<int64_t> newer = platform::LastWriteTime("pics\\b.bmp");
    ASSERT_TRUE(older && newer);
    // 1500 microseconds are 1500000 nanoseconds; times kept in whole milliseconds would differ by
    // 1000000 or 2000000. Only the difference is compared, so the starting point of the count does
    // not matter.
    EXPECT_EQ(*newer - *older, 1500000);
    EXPECT_FALSE(platform::LastWriteTime("pics\\missing.bmp"));
}

TEST_F(FileSystemTree, ReadsWholeFilesWithinTheirBound)
{
    mDir.Write("ten.bin", "0123456789");
    // The bound is inclusive: ten bytes fit a bound of 10, while a bound of 9 gives nothing at all
    // rather than the first nine.
    EXPECT_EQ(platform::ReadWholeFile("TEN.BIN", 10), "0123456789");
    EXPECT_EQ(platform::ReadWholeFile("ten.bin", 9), std::nullopt);
    mDir.Write("empty.bin", "");
    // An empty file is a successful read of no bytes, distinct from the nullopt of a missing one.
    EXPECT_EQ(platform::ReadWholeFile("Empty.bin", 0), "");
    EXPECT_EQ(platform::ReadWholeFile("missing.bin", 100), std::nullopt);
    EXPECT_EQ(platform::ReadWholeFile("pics", 100), std::nullopt);
    // A pipe under the name gives nothing rather than waiting for a writer.
    ASSERT_EQ(mkfifo((mDir.Path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(platform::ReadWholeFile("PIPE", 100), std::nullopt);
}

TEST_F(FileSystemTree, ReadsTheStartOfFilesOfAnyLength)
{
    // At 70003 bytes the file is longer than 64 KiB, and the different ending proves that the tail
    // is read too.
    const std::string big = std::string(70000, 'a') + "end";
    mDir.Write("big.bin", big);
    EXPECT_EQ(platform::ReadFileStart("BIG.BIN", 4), "aaaa");
    EXPECT_EQ(platform::ReadFileStart("big.bin", big.size()), big);
    // Asking for more than there is returns the whole file and is no error.
    EXPECT_EQ(platform::ReadFileStart("big.bin", big.size() + 100), big);
    mDir.Write("empty.bin", "");
    EXPECT_EQ(platform::ReadFileStart("empty.bin", 10), "");
    EXPECT_EQ(platform::ReadFileStart("missing.bin", 10), std::nullopt);
    EXPECT_EQ(platform::ReadFileStart("pics", 10), std::nullopt);
    ASSERT_EQ(mkfifo((mDir.Path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(platform::ReadFileStart("PIPE", 10), std::nullopt);
}

TEST_F(FileSystemTree, ConcurrentWritersEachWriteWholeFiles)
{
    const std::string first(1 << 18, '1'), second(1 << 18, '2');
    // The file exists beforehand so that both spellings resolve to it; otherwise each writer could
    // create a file under its own spelling.
    mDir.Write("Shared.dat", "");
    bool allWritten = true;
    std::thread other(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                allWritten &= platform::WriteFileAtomically("Shared.dat", second);
        });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(platform::WriteFileAtomically("shared.DAT", first));
    other.join();
    // The flag is written by the other thread alone and read only after join(), so it needs no
    // lock.
    EXPECT_TRUE(allWritten);
    const std::string result = Read(mDir.Path() / "Shared.dat");
    // Either writer may finish last, but a mixture or a shortened file would equal neither string.
    EXPECT_TRUE(result == first || result == second);
    EXPECT_EQ(platform::ListDirectory("shared*"), std::vector<std::string>{"Shared.dat"});
}

TEST_F(FileSystemTree, FullPathsAreAbsoluteDosPaths)
{
    EXPECT_EQ(platform::FullDosPath(".\\Models\\..\\pics\\"), DosRoot() + "\\pics\\");
    EXPECT_EQ(platform::FullDosPath("a.bmp"), DosRoot() + "\\a.bmp");
    // The drive letter is dropped, the first ".." removes x, and the second finds nothing above
    // the root and has no effect.
    EXPECT_EQ(platform::FullDosPath("C:\\x\\..\\..\\y.txt"), "\\y.txt");
}

TEST_F(FileSystemTree, RemovesRenamesAndMakesFoldersThroughDosPaths)
{
    EXPECT_TRUE(platform::RenameFile("PICS\\C.TGA", "Pics\\Moved.tga"));
    EXPECT_EQ(Read(mDir.Path() / "pics/Moved.tga"), "c");
    // The source is gone after the first rename, so this one has nothing to move.
    EXPECT_FALSE(platform::RenameFile("pics\\c.tga", "pics\\again.tga"));

    EXPECT_TRUE(platform::RemoveFile("pics\\MOVED.TGA"));
    EXPECT_FALSE(platform::FileExists("pics\\moved.tga"));
    EXPECT_FALSE(platform::RemoveFile("pics\\moved.tga"));

    EXPECT_TRUE(platform::CreateDirectory("Pics\\Saves"));
    EXPECT_TRUE(fs::is_directory(mDir.Path() / "pics/Saves"));
    // An existing folder counts as success, in whatever case it is named. A file of that name or a
    // missing parent makes the call fail, so only one level is made at a time.
    EXPECT_TRUE(platform::CreateDirectory("PICS\\saves"));
    EXPECT_FALSE(platform::CreateDirectory("pics\\a.bmp"));
    EXPECT_FALSE(platform::CreateDirectory("Missing\\Deeper"));
}
