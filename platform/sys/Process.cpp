/*
 * Starts programs with posix_spawn and follows each through its process number in mPid, where 0
 * means there is nothing to wait for or signal. StartProgram fills it in, and Wait collects the
 * exit code and clears it.
 */
#include "platform/sys/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/sys/FileSystem.h"

extern char** environ;

namespace platform
{
Process::~Process() = default;

// The source is zeroed so that two objects never wait for the same process.
Process::Process(Process&& other) noexcept : mPid(std::exchange(other.mPid, 0)) {}

Process& Process::operator=(Process&& other) noexcept
{
    mPid = std::exchange(other.mPid, 0);
    return *this;
}

std::optional<int> Process::Wait()
{
    if (mPid <= 0)
        return std::nullopt;
    int status = 0;
    pid_t result;
    // A signal handled by this process can interrupt the wait, which then starts again.
    do
        result = ::waitpid(mPid, &status, 0);
    while (result < 0 && errno == EINTR);
    // Once collected, the number may be given to another process, so it must not be signalled or
    // waited for again.
    mPid = 0;
    if (result < 0 || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

bool Process::SendQuitSignal(QuitSignal signal)
{
    // The check on mPid matters because kill with 0 would signal this process's whole group.
    return mPid > 0 && ::kill(mPid, signal == QuitSignal::Terminate ? SIGTERM : SIGINT) == 0;
}

std::optional<Process> StartProgram(std::string_view dosPath, const std::vector<std::string>& arguments)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    struct stat st;
    if (!native || ::stat(native->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(native->c_str(), X_OK) != 0)
        return std::nullopt;
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(*native);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers are taken only when the list of words is complete, since growing it could move
    // the strings. The list ends in a null pointer, as argv requires.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, native->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    Process process;
    process.mPid = pid;
    return process;
}
int CurrentProcessId()
{
    return static_cast<int>(::getpid());
}
}  // namespace platform
