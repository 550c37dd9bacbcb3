// Copies of the program on one machine that play each other over the loopback: each in a folder of its
// own with the demo data, started with switches of the test's, its log read as it runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Process.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"

namespace gametest
{
class Machine
{
public:
    explicit Machine(const std::string& name);

    // Runs the program for at most `frames` frames with the arguments and the extra environment
    // ("NAME=value ..." as a shell takes it); its errors go to "stderr.txt".
    void Start(unsigned frames, const std::vector<std::string>& arguments, const std::string& extraEnvironment = "");
    // Waits (at most two minutes) until the log holds the text.
    bool WaitForLog(const std::string& text);
    // The program's exit code; -1 when it did not run or was killed.
    int Wait();
    // Asks the running program to quit with a TERM or an INT.
    bool SendQuitSignal(platform::QuitSignal signal);
    // The instance guard it runs under.
    std::string InstanceName() const;

    std::string Log() const;
    std::string Errors() const;
    const testsupport::TempDir& Dir() const { return mDir; }

private:
    std::string mName;
    testsupport::TempDir mDir;
    std::optional<platform::Process> mProcess;
};

// Headless copies with the real clock (frames paced at 16 ms or more, so frame limits stand for time) that
// announce and look for games on the loopback, on ports of their own.
class LoopbackPlay : public ::testing::Test
{
protected:
    LoopbackPlay();
    ~LoopbackPlay() override;

    // No victory check (vc=2): a game left by all but one player goes on.
    std::vector<std::string> HostArguments() const;
    std::vector<std::string> JoinArguments() const;

    uint16_t mConnectPort = nettest::FreePort(false);
    uint16_t mAnnouncePort = nettest::FreePort(true);
};
}  // namespace gametest
