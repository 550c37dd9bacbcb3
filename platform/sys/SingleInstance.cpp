#include "platform/sys/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

namespace platform
{
std::string InstanceGuardName(std::string_view defaultName)
{
    const char* chosen = std::getenv("QUORRIN_INSTANCE");
    return std::string(chosen && *chosen ? std::string_view(chosen) : defaultName);
}

std::string InstanceLockPath(std::string_view guardName)
{
    std::string folder = "/tmp";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
    {
        struct stat st;
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
            folder = runtime;
    }
    std::string name;
    for (char c : guardName)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    return folder + "/quorrin-" + std::to_string(::getuid()) + "-" + name + ".lock";
}

InstanceGuard AcquireInstanceGuard(std::string_view guardName)
{
    static std::mutex sLock;
    static std::map<std::string, InstanceGuard, std::less<>> sAnswers;
    std::lock_guard<std::mutex> lock(sLock);
    if (const auto known = sAnswers.find(guardName); known != sAnswers.end())
        return known->second;
    InstanceGuard& answer = sAnswers[std::string(guardName)];
    // Close-on-exec, so a program started from here does not keep the guard after we end.
    const std::string path = InstanceLockPath(guardName);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        answer = InstanceGuard::Failed;
        return answer;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        answer = InstanceGuard::Acquired;  // the descriptor stays open, and locked, until exit
    else
    {
        answer = errno == EWOULDBLOCK ? InstanceGuard::AnotherRunning : InstanceGuard::Failed;
        ::close(fd);
    }
    return answer;
}
}  // namespace platform
