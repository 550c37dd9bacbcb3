/*
 * Starts copies of the program as child processes through the shell and follows each by the log
 * and error files in its own folder. The fixture sets the common switches in the test's own
 * environment, which the children inherit when they start. Host and joiner are given the same two
 * ports.
 */
#include "tests/game/LoopbackPlay.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/game/ProgramRun.h"

namespace gametest
{
Machine::Machine(const std::string& name) : mName(name)
{
    CopyDemoData(mDir.Path());
}

void Machine::Start(unsigned frames, const std::vector<std::string>& arguments, const std::string& extraEnvironment)
{
    // With exec the program takes the shell's place, so the exit code and quit signals of mProcess
    // are the program's own. The extra environment stays unquoted so the shell splits it into
    // assignments.
    std::string command = "cd '" + mDir.Path().string() + "' && QUORRIN_INSTANCE=" + InstanceName() +
                          " QUORRIN_FRAMES=" + std::to_string(frames) + " " + extraEnvironment +
                          " exec '" QUORRIN_PROGRAM_PATH "'";
    // Quoted so that spaces stay literal; an argument must not hold a single quote.
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2> stderr.txt";
    mProcess = platform::StartProgram("/bin/sh", {"-c", command});
    ASSERT_TRUE(mProcess.has_value());
}

bool Machine::WaitForLog(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The whole log is read again each round, so text written before the call counts too.
        if (Log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int Machine::Wait()
{
    const std::optional<int> code = mProcess ? mProcess->Wait() : std::nullopt;
    return code ? *code : -1;
}

bool Machine::SendQuitSignal(platform::QuitSignal signal)
{
    return mProcess && mProcess->SendQuitSignal(signal);
}

std::string Machine::InstanceName() const
{
    // The folder's name keeps machines with the same mName apart.
    return "quorrin-net-" + mName + "-" + mDir.Path().filename().string();
}

std::string Machine::Log() const
{
    return ReadText(mDir.Path() / "Quorrin.log");
}

std::string Machine::Errors() const
{
    return ReadText(mDir.Path() / "stderr.txt");
}

LoopbackPlay::LoopbackPlay()
{
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    setenv("QUORRIN_CLOCK", "real", 1);
    setenv("QUORRIN_NET_LOOPBACK", "1", 1);
    // A journal left set by the calling environment would otherwise reach every copy.
    unsetenv("QUORRIN_JOURNAL");
}

LoopbackPlay::~LoopbackPlay()
{
    unsetenv("QUORRIN_NET_LOOPBACK");
}

std::vector<std::string> LoopbackPlay::HostArguments() const
{
    return {"kst=kestrune.kst", "server", "window", "vc=2", "cport=" + std::to_string(mConnectPort),
            "aport=" + std::to_string(mAnnouncePort)};
}

std::vector<std::string> LoopbackPlay::JoinArguments() const
{
    return {"addr=127.0.0.1", "window", "cport=" + std::to_string(mConnectPort),
            "aport=" + std::to_string(mAnnouncePort)};
}
}  // namespace gametest
