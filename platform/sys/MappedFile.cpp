/*
 * Maps a regular file read-only and hands out its bytes in place. Open drops the former view,
 * checks the file through its descriptor, and sets mData and mSize only after the mapping has
 * succeeded, so a failed Open leaves the object closed with the reason in mError. Close ends the
 * mapping, and the destructor relies on it.
 */
#include "platform/sys/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/sys/FileSystem.h"

namespace platform
{
MappedFile::~MappedFile()
{
    Close();
}

bool MappedFile::Open(std::string_view dosPath, std::size_t maxBytes)
{
    Close();
    mError = MapError::None;
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    if (!native)
    {
        mError = MapError::Missing;
        return false;
    }
    // Non-blocking, so a pipe under the name is refused instead of waited on.
    const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        mError = MapError::Failed;
        return false;
    }
    // The size and type come from the open descriptor, not the path, so they describe the very
    // file that gets mapped even if the name is replaced meanwhile. An empty file must stop here,
    // as mmap rejects a length of zero.
    struct stat st;
    if (::fstat(fd, &st) != 0)
        mError = MapError::Failed;
    else if (!S_ISREG(st.st_mode))
        mError = MapError::Missing;
    else if (st.st_size == 0)
        mError = MapError::Empty;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        mError = MapError::TooLarge;
    if (mError != MapError::None)
    {
        ::close(fd);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping keeps the file; the descriptor is not needed any more.
    ::close(fd);
    if (view == MAP_FAILED)
    {
        mError = MapError::Failed;
        return false;
    }
    mData = static_cast<const uint8_t*>(view);
    mSize = size;
    return true;
}

void MappedFile::Close()
{
    // A null mData means nothing is mapped, which makes repeated calls harmless. mError is left
    // alone.
    if (mData)
        ::munmap(const_cast<uint8_t*>(mData), mSize);
    mData = nullptr;
    mSize = 0;
}

const char* MapErrorText(MapError error)
{
    switch (error)
    {
    case MapError::None: return "no error";
    case MapError::Missing: return "missing";
    case MapError::Empty: return "empty";
    case MapError::TooLarge: return "too large";
    case MapError::Failed: break;
    }
    return "cannot be mapped";
}
}  // namespace platform
