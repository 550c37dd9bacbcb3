#include "platform/sys/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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

namespace
{
// Locks the open lock file for the life of the process; a descriptor that cannot be locked is closed, and
// `error` (if given) receives why.
InstanceGuard LockForLife(int fd, int* error = nullptr)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return InstanceGuard::Acquired;  // the descriptor stays open, and locked, until exit
    if (error)
        *error = errno;
    const InstanceGuard answer = errno == EWOULDBLOCK ? InstanceGuard::AnotherRunning : InstanceGuard::Failed;
    ::close(fd);
    return answer;
}

// Close-on-exec, so a program started from here does not keep the guard after we end.
int OpenLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}
}  // namespace

InstanceGuard AcquireInstanceGuard(std::string_view guardName)
{
    static std::mutex sLock;
    static std::map<std::string, InstanceGuard, std::less<>> sAnswers;
    std::lock_guard<std::mutex> lock(sLock);
    if (const auto known = sAnswers.find(guardName); known != sAnswers.end())
        return known->second;
    InstanceGuard& answer = sAnswers[std::string(guardName)];
    const int fd = OpenLockFile(InstanceLockPath(guardName));
    answer = fd < 0 ? InstanceGuard::Failed : LockForLife(fd);
    return answer;
}

std::string ResolvedFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

namespace
{
// What keeps the lock file at `path` from being opened, by the error of the open.
std::string LockFileProblem(const std::string& path, int error)
{
    struct stat st;
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (there && S_ISDIR(st.st_mode))
        return "it is a folder";
    if (there && S_ISLNK(st.st_mode))
        return ::stat(path.c_str(), &st) == 0 ? "it is a link, which the lock does not follow" : "it is a broken link";
    if (error == EACCES || error == EPERM || error == EROFS)
        return std::string(there ? "it cannot be written: " : "the folder cannot be written: ") + std::strerror(error);
    return std::strerror(error);
}
}  // namespace

InstanceGuard AcquireFolderGuard(const std::string& folder, std::string* why)
{
    // The lock files held, known by their file: a held file stays open, so its number is not reused.
    static std::mutex sLock;
    static std::set<std::pair<dev_t, ino_t>> sHeld;
    std::lock_guard<std::mutex> lock(sLock);
    const std::string path = folder + "/" + kFolderLockFile;
    const int fd = OpenLockFile(path);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
    {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (why)
            *why = LockFileProblem(path, error);
        return InstanceGuard::Failed;
    }
    if (sHeld.count({st.st_dev, st.st_ino}))
    {
        ::close(fd);
        return InstanceGuard::Acquired;
    }
    int error = 0;
    const InstanceGuard answer = LockForLife(fd, &error);
    if (answer == InstanceGuard::Acquired)
        sHeld.insert({st.st_dev, st.st_ino});
    else if (answer == InstanceGuard::Failed && why)
        *why = std::string("it cannot be locked: ") + std::strerror(error);
    return answer;
}
}  // namespace platform
