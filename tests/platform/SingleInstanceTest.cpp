#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Process.h"
#include "platform/sys/SingleInstance.h"
#include "tests/support/Processes.h"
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

// A guard name of its own, each time. A guard taken here is held to the end of the process, and its lock file
// goes then.
std::string TestGuard(const std::string& what)
{
    static int sTaken = 0;
    return "test-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++sTaken);
}

// The instance guards' files go to a folder of the test's own for its life.
class InstanceGuardFolder : public ::testing::Test
{
protected:
    InstanceGuardFolder() { setenv("XDG_RUNTIME_DIR", mDir.Path().c_str(), 1); }
    ~InstanceGuardFolder() override { unsetenv("XDG_RUNTIME_DIR"); }

    const testsupport::TempDir mDir;
};

// What may stand where a guard's lock file goes, and what the guard then says stands in the way.
enum class InTheWay
{
    Folder,
    BrokenLink,
    LinkToAFile,
};
struct Obstruction
{
    InTheWay what;
    const char* why;
};
constexpr Obstruction kObstructions[] = {
    {InTheWay::Folder, "it is a folder"},
    {InTheWay::BrokenLink, "it is a broken link"},
    {InTheWay::LinkToAFile, "it is a link, which the lock does not follow"},
};

void PutInTheWay(InTheWay what, const std::filesystem::path& lock, const testsupport::TempDir& dir)
{
    switch (what)
    {
    case InTheWay::Folder: std::filesystem::create_directory(lock); break;
    case InTheWay::BrokenLink: std::filesystem::create_symlink(dir.Path() / "gone", lock); break;
    case InTheWay::LinkToAFile: std::filesystem::create_symlink(dir.Write("file", ""), lock); break;
    }
}
}  // namespace

TEST(SingleInstance, ASecondProcessWithTheSameGuardIsToldAnotherCopyRuns)
{
    const std::string mine = TestGuard("held"), other = TestGuard("other");
    ASSERT_EQ(platform::AcquireInstanceGuard(mine), platform::InstanceGuard::Acquired);
    EXPECT_EQ(platform::AcquireInstanceGuard(mine), platform::InstanceGuard::Acquired);

    // The copy kept out leaves the holder's file, and so the guard, as they were.
    EXPECT_EQ(ProbeWithGuard(mine), 1);
    EXPECT_TRUE(std::filesystem::exists(platform::InstanceLockPath(mine)));
    EXPECT_EQ(ProbeWithGuard(mine), 1);
    EXPECT_EQ(ProbeWithGuard(other), 0);
}

// The guard ends with the process that held it, and its file goes with it; a file left behind (by a copy
// killed before it could remove it) is taken over, and goes too.
TEST(SingleInstance, GuardAndItsFileEndWithItsProcess)
{
    const std::string name = TestGuard("ends");
    const std::string path = platform::InstanceLockPath(name);
    for (const bool leftBehind : {false, true})
    {
        if (leftBehind)
            std::ofstream(path).put('\n');
        EXPECT_EQ(ProbeWithGuard(name), 0) << leftBehind;
        EXPECT_FALSE(std::filesystem::exists(path)) << leftBehind;
    }
    EXPECT_EQ(platform::AcquireInstanceGuard(name), platform::InstanceGuard::Acquired);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A child forked from the holder that ends without starting another program leaves the guard's file, and
// the guard, to the holder.
TEST(SingleInstance, AForkedChildThatEndsLeavesTheGuardToItsParent)
{
    const std::string name = TestGuard("forked");
    ASSERT_EQ(platform::AcquireInstanceGuard(name), platform::InstanceGuard::Acquired);
    const pid_t child = ::fork();
    if (child == 0)
        std::exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(std::filesystem::exists(platform::InstanceLockPath(name)));
    EXPECT_EQ(ProbeWithGuard(name), 1);
}

// The moment a copy ends as another starts, step by step: a second copy opens the guard's file while the
// first holds it, and locks it only once the first has ended, removing the file; a third starts while the
// second runs on. One of the two holds the guard, never both.
TEST(SingleInstance, ACopyThatLocksTheFileOfOneThatEndedDoesNotHoldTheGuardBesideANewOne)
{
    const std::string name = TestGuard("hand-over");
    setenv("QUORRIN_INSTANCE", name.c_str(), 1);
    std::optional<platform::Process> probe = platform::StartProgram(QUORRIN_INSTANCE_PROBE, {"hand-over"});
    unsetenv("QUORRIN_INSTANCE");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Wait(), 0) << "3: two copies held the guard at once";
    EXPECT_FALSE(std::filesystem::exists(platform::InstanceLockPath(name)));
}

// Copies started and ended at once under one guard, several at a time: each removes the guard's file as it
// ends, and yet two never hold the guard together.
TEST(SingleInstance, CopiesComingAndGoingNeverHoldOneGuardTogether)
{
    const testsupport::TempDir marks;
    const std::string name = TestGuard("race");
    constexpr int kRacers = 8;
    setenv("QUORRIN_INSTANCE", name.c_str(), 1);
    std::vector<platform::Process> racers;
    for (int r = 0; r < kRacers; ++r)
        if (std::optional<platform::Process> racer =
                platform::StartProgram(QUORRIN_INSTANCE_PROBE, {"race", marks.Path().string(), "6"}))
            racers.push_back(std::move(*racer));
    unsetenv("QUORRIN_INSTANCE");
    ASSERT_EQ(racers.size(), static_cast<size_t>(kRacers));
    for (platform::Process& racer : racers)
        EXPECT_EQ(racer.Wait(), 0) << "3: two copies held the guard at once";
    std::ifstream taken(marks.Path() / "taken");
    const auto takes = std::count(std::istreambuf_iterator<char>(taken), {}, '\n');
    EXPECT_GT(takes, kRacers) << "the guard changed hands too seldom to race";
    EXPECT_FALSE(std::filesystem::exists(platform::InstanceLockPath(name)));
}

// Names that differ have guards, and files, of their own: those alike but for characters other than letters,
// digits and "-_.", and those alike once such characters are written as the file's name has them.
TEST(SingleInstance, NamesThatDifferNeverShareAGuard)
{
    const struct
    {
        const char* held;
        const char* other;
    } cases[] = {
        {"a b", "a_b"},
        {"a/b", "a_b"},
        {"a%20b", "a b"},
        {"a%b", "a%25b"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {"x\xFF", "x\xFE"},
    };
    for (const auto& c : cases)
    {
        const std::string ending = "-" + TestGuard("names");
        const std::string held = c.held + ending, other = c.other + ending;
        SCOPED_TRACE(held + " / " + other);
        EXPECT_NE(platform::InstanceLockPath(held), platform::InstanceLockPath(other));
        ASSERT_EQ(platform::AcquireInstanceGuard(held), platform::InstanceGuard::Acquired);
        EXPECT_EQ(ProbeWithGuard(other), 0);
        EXPECT_EQ(ProbeWithGuard(held), 1);
    }
}

// An instance guard whose lock file cannot be made answers Failed, saying what stands in the way, and
// again when asked again.
TEST_F(InstanceGuardFolder, AGuardWhoseLockCannotBeMadeSaysWhy)
{
    std::vector<std::optional<Obstruction>> cases(std::begin(kObstructions), std::end(kObstructions));
    cases.push_back(std::nullopt);  // nothing in the way: a name too long for a file's
    for (const std::optional<Obstruction>& c : cases)
    {
        const char* wanted = c ? c->why : "its name is too long for the file system";
        SCOPED_TRACE(wanted);
        const std::string name = TestGuard(c ? wanted : std::string(300, 'q'));
        const std::string lock = platform::InstanceLockPath(name);
        ASSERT_EQ(lock.rfind(mDir.Path().string() + "/", 0), 0u) << lock;
        if (c)
            PutInTheWay(c->what, lock, mDir);
        for (const char* asked : {"first", "again"})
        {
            std::string why;
            EXPECT_EQ(platform::AcquireInstanceGuard(name, &why), platform::InstanceGuard::Failed) << asked;
            EXPECT_EQ(why, wanted) << asked;
        }
        EXPECT_EQ(ProbeWithGuard(name), 2);
    }
}

// The folder of the guards' files cannot be written: tried, when root (whom a folder's mode does not stop),
// as another user.
TEST_F(InstanceGuardFolder, AGuardInAFolderThatCannotBeWrittenSaysWhy)
{
    using std::filesystem::perms;
    std::filesystem::permissions(mDir.Path(), perms::owner_read | perms::owner_exec | perms::others_read |
                                                  perms::others_exec);
    const std::string folder = mDir.Path().string() + "/";
    const bool saidWhy = testsupport::FinishesWithin(10, [&folder] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return false;
        const std::string name = TestGuard("read-only");
        if (platform::InstanceLockPath(name).rfind(folder, 0) != 0)
            return false;  // the folder cannot be reached at all
        std::string why;
        const platform::InstanceGuard guard = platform::AcquireInstanceGuard(name, &why);
        return guard == platform::InstanceGuard::Failed &&
               why == "the folder cannot be written: Permission denied";
    });
    std::filesystem::permissions(mDir.Path(), perms::owner_all);
    EXPECT_TRUE(saidWhy);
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
    for (const Obstruction& c : kObstructions)
    {
        const testsupport::TempDir folder;
        PutInTheWay(c.what, folder.Path() / platform::kFolderLockFile, folder);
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

    // Letters, digits and "-_." as they are, any other byte as '%' and its two hex digits.
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Quorrin-2_a.b", "Quorrin-2_a.b"},
        {"../../etc/x y", "..%2F..%2Fetc%2Fx%20y"},
        {"50%", "50%25"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
    };
    for (const auto& c : cases)
    {
        const std::string path = platform::InstanceLockPath(c.name);
        EXPECT_EQ(path.substr(path.rfind('/') + 1),
                  "quorrin-" + std::to_string(::getuid()) + "-" + c.file + ".lock");
    }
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

// The started program gets the signal asked for; one that has ended gets none.
TEST(Process, SendsTheQuitSignalAskedFor)
{
    const struct
    {
        platform::QuitSignal signal;
        int code;  // what the program exits with on it
    } cases[] = {{platform::QuitSignal::Terminate, 15}, {platform::QuitSignal::Interrupt, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const testsupport::TempDir dir;
        const std::string ready = (dir.Path() / "ready").string();
        std::optional<platform::Process> shell = platform::StartProgram(
            "/bin/sh", {"-c", "trap 'exit 15' TERM; trap 'exit 2' INT; : > '" + ready +
                                  "'; while :; do sleep 0.01; done"});
        ASSERT_TRUE(shell);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(std::filesystem::exists(ready));
        EXPECT_TRUE(shell->SendQuitSignal(c.signal));
        EXPECT_EQ(shell->Wait(), c.code);
        EXPECT_FALSE(shell->SendQuitSignal(c.signal));
    }
}

TEST(Process, MissingOrNonProgramsDoNotStart)
{
    EXPECT_FALSE(platform::StartProgram("no-such-launcher.exe"));
    EXPECT_FALSE(platform::StartProgram("/"));
    EXPECT_FALSE(platform::StartProgram("/etc/hostname"));
}
