#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sys/Process.h"
#include "platform/sys/SingleInstance.h"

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

std::string UniqueName(const char* what)
{
    return std::string("test-") + what + "-" + std::to_string(::getpid());
}
}  // namespace

TEST(SingleInstance, ASecondProcessWithTheSameGuardIsToldAnotherCopyRuns)
{
    const std::string mine = UniqueName("held");
    ASSERT_EQ(platform::AcquireInstanceGuard(mine), platform::InstanceGuard::Acquired);
    EXPECT_EQ(platform::AcquireInstanceGuard(mine), platform::InstanceGuard::Acquired);

    EXPECT_EQ(ProbeWithGuard(mine), 1);
    EXPECT_EQ(ProbeWithGuard(UniqueName("other")), 0);
}

TEST(SingleInstance, GuardEndsWithItsProcess)
{
    const std::string name = UniqueName("ends");
    EXPECT_EQ(ProbeWithGuard(name), 0);
    EXPECT_EQ(ProbeWithGuard(name), 0);
    EXPECT_EQ(platform::AcquireInstanceGuard(name), platform::InstanceGuard::Acquired);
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
