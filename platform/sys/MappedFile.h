// A whole file mapped read-only into memory, for readers that use its bytes in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform
{
enum class MapError
{
    None,
    Missing,   // no such regular file (a folder, pipe or device is not one)
    Empty,     // nothing to map
    TooLarge,  // larger than the caller's bound
    Failed,    // the system refused to open or map it
};

class MappedFile
{
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file at a DOS-style path, closing any file mapped before. Files longer than
    // `maxBytes` are refused. The file must not be shortened while it is mapped.
    bool Open(std::string_view dosPath, std::size_t maxBytes);
    void Close();

    bool IsOpen() const { return mData != nullptr; }
    const uint8_t* Data() const { return mData; }
    std::size_t Size() const { return mSize; }
    MapError Error() const { return mError; }

private:
    const uint8_t* mData = nullptr;
    std::size_t mSize = 0;
    MapError mError = MapError::None;
};

// A word for the error, for callers' log lines.
const char* MapErrorText(MapError error);
}  // namespace platform
