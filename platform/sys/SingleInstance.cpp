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
#include <vector>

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
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : guardName)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        if (plain)
        {
            name += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        name += '%';
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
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

// What keeps the lock file at `path` from being opened, by the error of the open.
std::string LockFileProblem(const std::string& path, int error)
{
    if (error == ENAMETOOLONG)
        return "its name is too long for the file system";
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

// The lock file at `path` opened, close-on-exec so that a program started from here does not keep the guard
// after we end, with what it is in `file`; -1 with what stands in the way in `why` when it cannot be.
int OpenLockFile(const std::string& path, struct stat& file, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::fstat(fd, &file) == 0)
        return fd;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    why = LockFileProblem(path, error);
    return -1;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An instance guard's lock file, held by a process until it exits.
struct HeldLockFile
{
    pid_t holder;
    int fd;
    std::string path;
    struct stat file;
};

std::mutex gHeldLock;
std::vector<HeldLockFile>* gHeld = nullptr;  // never freed: the exit handler reads it

// Removes the lock files this process holds, while it still holds them, and lets them go. A child forked from
// it inherits the list, not the files: it leaves them alone.
void LetGoOfHeldLockFiles()
{
    std::lock_guard<std::mutex> lock(gHeldLock);
    for (const HeldLockFile& held : *gHeld)
    {
        if (held.holder != ::getpid())
            continue;
        struct stat st;
        if (::lstat(held.path.c_str(), &st) == 0 && SameFile(st, held.file))
            ::unlink(held.path.c_str());
        ::close(held.fd);
    }
    gHeld->clear();
}

void LetGoAtExit(int fd, const std::string& path, const struct stat& file)
{
    std::lock_guard<std::mutex> lock(gHeldLock);
    if (!gHeld)
    {
        gHeld = new std::vector<HeldLockFile>;
        std::atexit(LetGoOfHeldLockFiles);
    }
    gHeld->push_back({::getpid(), fd, path, file});
}

struct GuardAnswer
{
    InstanceGuard guard;
    std::string why;
};

// Takes an instance guard's lock file. A holder removes its file before it lets go of the lock, so a file
// locked here may be one that the path no longer names: then it is let go, and the path opened again.
GuardAnswer TakeInstanceLockFile(const std::string& path)
{
    for (;;)
    {
        struct stat opened;
        std::string why;
        const int fd = OpenLockFile(path, opened, why);
        if (fd < 0)
            return {InstanceGuard::Failed, why};
        int error = 0;
        const InstanceGuard answer = LockForLife(fd, &error);
        if (answer == InstanceGuard::AnotherRunning)
            return {answer, {}};
        if (answer == InstanceGuard::Failed)
            return {answer, std::string("it cannot be locked: ") + std::strerror(error)};
        struct stat named;
        if (::lstat(path.c_str(), &named) == 0 && SameFile(named, opened))
        {
            LetGoAtExit(fd, path, opened);
            return {InstanceGuard::Acquired, {}};
        }
        ::close(fd);
    }
}
}  // namespace

InstanceGuard AcquireInstanceGuard(std::string_view guardName, std::string* why)
{
    static std::mutex sLock;
    static std::map<std::string, GuardAnswer, std::less<>> sAnswers;
    std::lock_guard<std::mutex> lock(sLock);
    auto known = sAnswers.find(guardName);
    if (known == sAnswers.end())
    {
        const std::string path = InstanceLockPath(guardName);
        known = sAnswers.emplace(std::string(guardName), TakeInstanceLockFile(path)).first;
    }
    if (known->second.guard == InstanceGuard::Failed && why)
        *why = known->second.why;
    return known->second.guard;
}

std::string ResolvedFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

InstanceGuard AcquireFolderGuard(const std::string& folder, std::string* why)
{
    // The lock files held, known by their file: a held file stays open, so its number is not reused.
    static std::mutex sLock;
    static std::set<std::pair<dev_t, ino_t>> sHeld;
    std::lock_guard<std::mutex> lock(sLock);
    const std::string path = folder + "/" + kFolderLockFile;
    struct stat st;
    std::string problem;
    const int fd = OpenLockFile(path, st, problem);
    if (fd < 0)
    {
        if (why)
            *why = problem;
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
