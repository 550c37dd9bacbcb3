#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/sys/Process.h"
#include "platform/sys/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace
{
// Runs the probe program under a guard name; its exit code tells what it found.
std::optional<int> ProbeWithGuard(const std::string& name)
{
    setenv("QUORRIN_INSTANCE", name.c_str(), 1);
    std::optional<platform::Process> probe = platform::StartProgram(QUORRIN_INSTANCE_PROBE);
    unsetenv("QUORRIN_INSTANCE");
    if (!probe)
        return std::nullopt;
    return probe->Wait();
}

// Runs the probe program on a data folder's guard.
std::optional<int> ProbeFolder(const std::filesystem::path& folder)
{
    std::optional<platform::Process> probe = platform::StartProgram(QUORRIN_INSTANCE_PROBE, {folder.string()});
    if (!probe)
        return std::nullopt;
    return probe->Wait();
}

// A guard name of this test run; its lock file goes when the test ends.
class UniqueGuard
{
public:
    explicit UniqueGuard(const char* what)
        : mName(std::string("test-") + what + "-" + std::to_string(::getpid()))
    {
    }
    ~UniqueGuard() { std::filesystem::remove(platform::InstanceLockPath(mName)); }
    const std::string& Name() const { return mName; }

private:
    std::string mName;
};
}  // namespace

TEST(SingleInstance, ASecondProcessWithTheSameGuardIsToldAnotherCopyRuns)
{
    const UniqueGuard mine("held"), other("other");
    ASSERT_EQ(platform::AcquireInstanceGuard(mine.Name()), platform::InstanceGuard::Acquired);
    EXPECT_EQ(platform::AcquireInstanceGuard(mine.Name()), platform::InstanceGuard::Acquired);

    EXPECT_EQ(ProbeWithGuard(mine.Name()), 1);
    EXPECT_EQ(ProbeWithGuard(other.Name()), 0);
}

TEST(SingleInstance, GuardEndsWithItsProcess)
{
    const UniqueGuard guard("ends");
    EXPECT_EQ(ProbeWithGuard(guard.Name()), 0);
    EXPECT_EQ(ProbeWithGuard(guard.Name()), 0);
    EXPECT_EQ(platform::AcquireInstanceGuard(guard.Name()), platform::InstanceGuard::Acquired);
}

// A data folder held here is refused to another process whatever guard name it runs under; the hold ends
// with the process that had it.
TEST(SingleInstance, ADataFolderIsHeldByOneProcessAtATime)
{
    const testsupport::TempDir held, free;
    EXPECT_EQ(ProbeFolder(free.Path()), 0);
    EXPECT_EQ(ProbeFolder(free.Path()), 0);
    ASSERT_EQ(platform::AcquireFolderGuard(held.Path().string()), platform::InstanceGuard::Acquired);
    // Asked again, under another spelling of the same folder.
    std::filesystem::create_directory(held.Path() / "inner");
    EXPECT_EQ(platform::AcquireFolderGuard((held.Path() / "inner" / "..").string()), platform::InstanceGuard::Acquired);

    EXPECT_EQ(ProbeFolder(held.Path()), 1);
    EXPECT_EQ(ProbeFolder(held.Path() / "inner" / ".."), 1);
    EXPECT_EQ(ProbeFolder(held.Path() / "inner"), 0);
    EXPECT_EQ(ProbeFolder(free.Path()), 0);
}

// A data folder whose lock file cannot be made or locked answers Failed, saying what stands in the way.
TEST(SingleInstance, ADataFolderWhoseLockCannotBeMadeSaysWhy)
{
    enum class Lock
    {
        Folder,
        BrokenLink,
        LinkToAFile,
    };
    const struct
    {
        Lock lock;
        const char* why;
    } cases[] = {
        {Lock::Folder, "it is a folder"},
        {Lock::BrokenLink, "it is a broken link"},
        {Lock::LinkToAFile, "it is a link, which the lock does not follow"},
    };
    for (const auto& c : cases)
    {
        const testsupport::TempDir folder;
        const std::filesystem::path lock = folder.Path() / platform::kFolderLockFile;
        switch (c.lock)
        {
        case Lock::Folder: std::filesystem::create_directory(lock); break;
        case Lock::BrokenLink: std::filesystem::create_symlink(folder.Path() / "gone", lock); break;
        case Lock::LinkToAFile: std::filesystem::create_symlink(folder.Write("file", ""), lock); break;
        }
        std::string why;
        EXPECT_EQ(platform::AcquireFolderGuard(folder.Path().string(), &why), platform::InstanceGuard::Failed)
            << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(ProbeFolder(folder.Path()), 2) << c.why;
    }
}

TEST(SingleInstance, GuardNameAndLockFile)
{
    unsetenv("QUORRIN_INSTANCE");
    EXPECT_EQ(platform::InstanceGuardName("MORVANTE"), "MORVANTE");
    setenv("QUORRIN_INSTANCE", "", 1);
    EXPECT_EQ(platform::InstanceGuardName("MORVANTE"), "MORVANTE");
    setenv("QUORRIN_INSTANCE", "second", 1);
    EXPECT_EQ(platform::InstanceGuardName("MORVANTE"), "second");
    unsetenv("QUORRIN_INSTANCE");

    const std::string path = platform::InstanceLockPath("../../etc/x y");
    const std::string file = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(file, "quorrin-" + std::to_string(::getuid()) + "-.._.._etc_x_y.lock");
}

TEST(Process, StartsAProgramAndCollectsItsExitCode)
{
    std::optional<platform::Process> shell = platform::StartProgram("/bin/sh", {"-c", "exit 7"});
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->IsStarted());
    EXPECT_EQ(shell->Wait(), 7);
    EXPECT_FALSE(shell->IsStarted());
    EXPECT_EQ(shell->Wait(), std::nullopt);
}

TEST(Process, MissingOrNonProgramsDoNotStart)
{
    EXPECT_FALSE(platform::StartProgram("no-such-launcher.exe"));
    EXPECT_FALSE(platform::StartProgram("/"));
    EXPECT_FALSE(platform::StartProgram("/etc/hostname"));
}
