// Files through DOS-style paths: backslashes or slashes, optional drive, any letter case.
// "Models\Textures\Grass.BMP" opens models/textures/grass.bmp. Where two entries of one folder
// differ only in case, the exact spelling wins, otherwise the first in byte order of their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
// The native path of an existing file or folder, found case-insensitively; nullopt when missing
// or when the path is empty.
std::optional<std::string> ResolveExistingPath(std::string_view dosPath);

// The native path at which to write a file: its folders found case-insensitively (as written
// where they do not exist); the last part is the existing file when there is one in any letter
// case, else the name as written.
std::string NativePathForWriting(std::string_view dosPath);

bool FileExists(std::string_view dosPath);
bool IsDirectory(std::string_view dosPath);

// Last-write time in nanoseconds since the epoch; nullopt when the file is missing.
std::optional<int64_t> LastWriteTime(std::string_view dosPath);

// Names (as on disk) in the folder of `dosPattern` matching its last part, a wildcard with
// '*' and '?' compared case-insensitively ("*.*" matches every name). "." and ".." are included
// when the pattern matches them. Sorted by name in byte order; empty when the folder is missing.
std::vector<std::string> ListDirectory(std::string_view dosPattern);

// Absolute DOS-style form of a path: the current folder joined in front of a relative path,
// "." and ".." resolved, backslashes throughout.
std::string FullDosPath(std::string_view dosPath);

bool RemoveFile(std::string_view dosPath);
bool RenameFile(std::string_view fromDosPath, std::string_view toDosPath);
bool CreateDirectory(std::string_view dosPath);

// A whole file written and flushed beside its target under a temporary name
// ("<name>.tmp<pid>-<n>"), put in place by Commit (renamed over the target, the folder flushed
// too). Dropped without Commit, the temporary file is removed. Writing first removes the
// temporary files of the target left by processes that no longer run.
class StagedFile
{
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // False when the bytes cannot be written and flushed whole (nothing is left behind then).
    bool Write(std::string_view dosPath, std::string_view bytes);
    // False when there is nothing written or the rename fails; the old file is then as it was.
    bool Commit();
    // Removes the written temporary file.
    void Discard();

private:
    std::string mTemporary;
    std::string mTarget;
};

// Writes a whole file or nothing: a staged file, committed. On failure the old file is left as it
// was.
bool WriteFileAtomically(std::string_view dosPath, std::string_view bytes);

// The target that a staged file's temporary name ("<target>.tmp<pid>-<n>") stands for; nullopt for a name
// of any other form.
std::optional<std::string> StagedFileTarget(std::string_view name);
// A staged file's temporary older than this (in seconds) belongs to no write still going on, whatever
// process now has its number: a write puts its file in place moments after writing it.
inline constexpr int64_t kStagedFileAbandonedAfter = 3600;
// Removes a staged file's temporary left by a write that never finished: its process no longer runs, or
// it was last written longer ago than kStagedFileAbandonedAfter. False (nothing removed) for a
// temporary that a running process may still be writing, and for anything but a regular file with a
// temporary's name.
bool RemoveAbandonedStagedFile(std::string_view dosPath);
// Whether the process numbered `writer`, which wrote the file and named it after itself, may still be at
// work on it, as for a staged file's temporary: it runs (this one counts: another of its threads may be
// writing) and the file was last written no longer ago than kStagedFileAbandonedAfter. False for a
// missing file.
bool WriterMayStillRun(std::string_view dosPath, int writer);
// The bytes of a regular file of at most `maxBytes`; nullopt when missing, not a regular file,
// longer than that or unreadable.
std::optional<std::string> ReadWholeFile(std::string_view dosPath, std::size_t maxBytes);
// The first `maxBytes` bytes of a regular file (all of a shorter one); what lies beyond is not read.
// nullopt when missing, not a regular file or unreadable.
std::optional<std::string> ReadFileStart(std::string_view dosPath, std::size_t maxBytes);
}  // namespace platform
