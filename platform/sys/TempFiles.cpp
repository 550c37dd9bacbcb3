/*
 * Hands out uniquely named files from one folder, whose path and owning process id sit in a single
 * static object behind a mutex. CreateTempFile goes through TempFolder, so whichever call comes
 * first makes the folder. Removal forgets the path, which is what lets the next request make a
 * fresh folder.
 */
#include "platform/sys/TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform
{
namespace
{
void RemoveTree(const std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "/" + name;
            struct stat st;
            // lstat does not follow links, so a link to a folder is unlinked itself and the files
            // it points at stay.
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// Owns the folder; its destructor at exit removes it, but only in the process that made it
// (a forked child must not delete its parent's files).
class Folder
{
public:
    ~Folder() { Remove(); }

    std::optional<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A forked child inherits the parent's path but has another process id, so it makes a
        // folder of its own here.
        if (mPath.empty() || mOwner != ::getpid())
        {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorrin-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                return std::nullopt;
            mPath = pattern;
            mOwner = ::getpid();
        }
        return mPath;
    }

    void Remove()
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mPath.empty() && mOwner == ::getpid())
            RemoveTree(mPath);
        // Cleared in a forked child too, which thereby forgets the parent's folder without
        // deleting it.
        mPath.clear();
    }

private:
    std::mutex mLock;
    std::string mPath;
    pid_t mOwner = 0;
};

Folder& TheFolder()
{
    static Folder sFolder;
    return sFolder;
}
}  // namespace

std::optional<std::string> TempFolder()
{
    return TheFolder().Get();
}

std::optional<std::string> CreateTempFile(std::string_view prefix)
{
    if (prefix.find('/') != std::string_view::npos || prefix.find('\\') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> folder = TempFolder();
    if (!folder)
        return std::nullopt;
    constexpr std::string_view kSuffix = ".tmp";
    std::string path = *folder + "/" + std::string(prefix) + "XXXXXX" + std::string(kSuffix);
    // The suffix length, 4, tells mkostemps that the six X's end just before ".tmp"; it writes the
    // chosen name into `path`.
    const int fd = ::mkostemps(path.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return path;
}

void RemoveTempFolder()
{
    TheFolder().Remove();
}
}  // namespace platform
