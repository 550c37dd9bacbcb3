// Starting another program beside this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/QuitSignals.h"

namespace platform
{
// A started program. It runs on by itself; Wait collects its exit code. A program never waited
// for stays in the process table until this process ends.
class Process
{
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool IsStarted() const { return mPid > 0; }
    // Waits for the program to end: its exit code, or nullopt when it was killed by a signal or
    // nothing runs.
    std::optional<int> Wait();
    // Asks the program to quit with a TERM or an INT; false when nothing runs or it cannot be sent.
    bool SendQuitSignal(QuitSignal signal);

private:
    friend std::optional<Process> StartProgram(std::string_view, const std::vector<std::string>&);
    int mPid = 0;
};

// Starts the program at a DOS-style path with these arguments, in the current folder and with this
// process's environment; nullopt when it cannot be started (missing, not executable).
std::optional<Process> StartProgram(std::string_view dosPath, const std::vector<std::string>& arguments = {});

// This process's number.
int CurrentProcessId();
}  // namespace platform
