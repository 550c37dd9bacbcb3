/*
 * Maps DOS-style paths onto the native file system and does the program's file work through them.
 * Paths are split at either slash, lose their drive letter and are matched part by part against
 * the names on disk without regard to case. ResolveExistingPath serves calls that need something
 * to be there, NativePathForWriting those that may create it. Files are replaced in two steps:
 * StagedFile::Write puts the bytes in a temporary beside the target, and Commit renames it into
 * place. The temporary's name carries its writer's process number, by which leftovers of ended
 * processes are found and removed.
 */
#include "platform/sys/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace platform
{
namespace
{
// ASCII only, whatever the C locale says: names on disk are bytes.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool HasDrive(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// Splits a DOS path into its parts; drops a drive ("C:"), keeps whether it was absolute.
struct SplitPath
{
    bool absolute = false;
    std::vector<std::string> parts;
};

// Runs of separators and a trailing one add no empty parts: "C:\GAME\\DATA\" becomes absolute with
// the parts GAME and DATA. "C:GAME" has no separator after the drive and so counts as relative.
SplitPath Split(std::string_view path)
{
    SplitPath split;
    if (HasDrive(path))
        path.remove_prefix(2);
    if (!path.empty() && (path[0] == '\\' || path[0] == '/'))
        split.absolute = true;
    std::string part;
    for (char c : path)
    {
        if (c == '\\' || c == '/')
        {
            if (!part.empty())
                split.parts.push_back(std::move(part));
            // A moved-from string has no promised content, so it is emptied before the next part
            // is gathered.
            part.clear();
        }
        else
            part += c;
    }
    if (!part.empty())
        split.parts.push_back(std::move(part));
    return split;
}

// Follows symbolic links, so a link whose target is gone does not exist by this test.
bool Exists(const std::string& native)
{
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

// An empty folder stands for the current one and must not gain a slash, which would turn a
// relative path into one from the root.
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The on-disk name in `folder` matching `name` case-insensitively, preferring the exact spelling.
std::optional<std::string> MatchEntry(const std::string& folder, const std::string& name)
{
    if (name == "." || name == "..")
        return name;
    if (Exists(Join(folder, name)))
        return name;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (dirent* entry = ::readdir(dir))
    {
        std::string_view candidate(entry->d_name);
        // Of several spellings the lowest in byte order wins, so the choice does not hang on the
        // order in which the folder is read: "README" comes before "Readme".
        if (EqualsNoCase(candidate, name) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    ::closedir(dir);
    return best;
}

std::string Root(const SplitPath& split)
{
    return split.absolute ? "/" : "";
}
}  // namespace

std::optional<std::string> ResolveExistingPath(std::string_view dosPath)
{
    // No name names no file (not the current folder).
    if (dosPath.empty())
        return std::nullopt;
    const SplitPath split = Split(dosPath);
    std::string native = Root(split);
    // Only a drive or separators were given: "C:" is the current folder, "\" the root.
    if (split.parts.empty())
        return native.empty() ? std::optional<std::string>(".") : native;
    for (const std::string& part : split.parts)
    {
        std::optional<std::string> found = MatchEntry(native, part);
        if (!found)
            return std::nullopt;
        // Goes on with the spelling found on disk, as the next part is looked up inside that
        // folder.
        native = Join(native, *found);
    }
    // MatchEntry passes "." and ".." through unchecked and can return a dangling link, so the
    // whole path is tested once more.
    if (!Exists(native))
        return std::nullopt;
    return native;
}

// Takes the on-disk spelling as far as the path exists and the caller's spelling from there on.
// With only "save" present, "SAVE\New\A.DAT" gives "save/New/A.DAT". It creates nothing, so
// missing folders remain the caller's concern.
std::string NativePathForWriting(std::string_view dosPath)
{
    const SplitPath split = Split(dosPath);
    std::string native = Root(split);
    bool folderMissing = false;
    for (std::size_t i = 0; i < split.parts.size(); ++i)
    {
        const std::string& part = split.parts[i];
        const bool last = i + 1 == split.parts.size();
        std::optional<std::string> found;
        if (!folderMissing)
            found = MatchEntry(native, part);
        // Below a missing folder nothing can match, so the later parts are not looked up.
        if (!found)
            folderMissing = !last;
        native = Join(native, found ? *found : part);
    }
    return native.empty() ? std::string(".") : native;
}

bool FileExists(std::string_view dosPath)
{
    return ResolveExistingPath(dosPath).has_value();
}

bool IsDirectory(std::string_view dosPath)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    struct stat st;
    return native && ::stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<int64_t> LastWriteTime(std::string_view dosPath)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    struct stat st;
    if (!native || ::stat(native->c_str(), &st) != 0)
        return std::nullopt;
    // Nanoseconds since the epoch; the seconds are widened before the multiplication so that it is
    // done in 64 bits.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

namespace
{
// Walks both strings and remembers the latest star and where its match began. On a mismatch it
// returns there and lets the star take one more character. For "a*b" and "aXbb" the star first
// takes "X", then "Xb", and the last "b" completes the match. No recursion is needed, since only
// the latest star ever has to be widened.
bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // "*.*" is the DOS idiom for every name, with or without a dot.
    if (pattern == "*.*")
        return true;
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n])))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            starP = p++;
            starN = n;
        }
        else if (starP != std::string_view::npos)
        {
            p = starP + 1;
            n = ++starN;
        }
        else
            return false;
    }
    // The name is used up; stars left over may stand for nothing, any other character left means
    // no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
}  // namespace

std::vector<std::string> ListDirectory(std::string_view dosPattern)
{
    std::vector<std::string> names;
    if (HasDrive(dosPattern))
        dosPattern.remove_prefix(2);
    const std::size_t cut = dosPattern.find_last_of("\\/");
    // The folder keeps its separator, so "\*.TXT" searches the root and not the current folder.
    // "SAVE\*.DAT" splits into "SAVE\" and "*.DAT".
    const std::string_view folder =
        cut == std::string_view::npos ? std::string_view() : dosPattern.substr(0, cut + 1);
    const std::string_view pattern = cut == std::string_view::npos ? dosPattern : dosPattern.substr(cut + 1);
    std::optional<std::string> native =
        folder.empty() ? std::optional<std::string>(".") : ResolveExistingPath(folder);
    if (!native)
        return names;
    DIR* dir = ::opendir(native->c_str());
    if (!dir)
        return names;
    // Gives bare names without the folder. Subfolders count too, as do "." and ".." when the
    // pattern fits them.
    while (dirent* entry = ::readdir(dir))
        if (WildcardMatch(pattern, entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order; sorting by bytes gives the same list on every run.
    std::sort(names.begin(), names.end());
    return names;
}

// Works on the text alone, apart from asking for the current folder: the path need not exist and
// keeps its spelling. From /home/game, "..\DATA" gives "\home\DATA". No drive letter is put in
// front.
std::string FullDosPath(std::string_view dosPath)
{
    SplitPath split = Split(dosPath);
    std::vector<std::string> parts;
    if (!split.absolute)
    {
        char cwd[4096];
        if (::getcwd(cwd, sizeof(cwd)))
            parts = Split(cwd).parts;
    }
    for (std::string& part : split.parts)
    {
        if (part == ".")
            continue;
        if (part == "..")
        {
            // At the root, ".." stays at the root.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string full;
    for (const std::string& part : parts)
    {
        full += '\\';
        full += part;
    }
    // The root needs its one separator, and a trailing separator in the input is kept.
    if (full.empty() || (!dosPath.empty() && (dosPath.back() == '\\' || dosPath.back() == '/')))
        full += '\\';
    return full;
}

bool RemoveFile(std::string_view dosPath)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    return native && ::unlink(native->c_str()) == 0;
}

bool RenameFile(std::string_view fromDosPath, std::string_view toDosPath)
{
    const std::optional<std::string> from = ResolveExistingPath(fromDosPath);
    if (!from)
        return false;
    const std::optional<std::string> existing = ResolveExistingPath(toDosPath);
    // An existing target is named by its on-disk spelling, so the rename replaces it and does not
    // leave a second file that differs only in case.
    const std::string to = existing ? *existing : NativePathForWriting(toDosPath);
    return ::rename(from->c_str(), to.c_str()) == 0;
}

bool CreateDirectory(std::string_view dosPath)
{
    if (IsDirectory(dosPath))
        return true;
    // Makes the last folder only; when a parent is missing, mkdir fails and so does the call.
    return ::mkdir(NativePathForWriting(dosPath).c_str(), 0777) == 0;
}

namespace
{
// A staged file's temporary name "<target>.tmp<pid>-<n>" taken apart.
struct StagedName
{
    // A view into the name that was parsed, valid only as long as that name is.
    std::string_view target;
    pid_t pid;
};

// For "save.dat.tmp123-4" the target is "save.dat" and the process number 123. The last ".tmp"
// counts, so a target may itself contain one. Both numbers must be present and purely digits.
std::optional<StagedName> ParseStagedName(std::string_view name)
{
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp == 0 || tmp == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = name.substr(tmp + 4);
    const std::size_t dash = rest.find('-');
    // Nine digits at most keep the process number within range for the conversion below.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789", 0) != dash ||
        rest.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return std::nullopt;
    return StagedName{name.substr(0, tmp), static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))))};
}

// Whether a process of that number runs (this one counts: another of its threads may be writing).
bool ProcessRuns(pid_t pid)
{
    // Signal 0 sends nothing and only tests for the process. Any error but ESRCH, such as a lack
    // of rights, means that it exists.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Whether the process that wrote a file of this state may still be writing it: it runs, and the file is
// not long abandoned (a write puts its file in place moments after writing it).
bool WriterMayStillRunOn(const struct stat& st, pid_t writer)
{
    // The age test is needed because process numbers are used again: an unrelated process with the
    // same number would otherwise keep the file for good.
    const bool old = static_cast<int64_t>(::time(nullptr)) - static_cast<int64_t>(st.st_mtime) > kStagedFileAbandonedAfter;
    return !old && ProcessRuns(writer);
}

// Removes "<name>.tmp<pid>-<n>" files beside `target` whose process no longer runs.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string_view targetName = slash == std::string::npos ? std::string_view(target)
                                                                    : std::string_view(target).substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string_view name = entry->d_name;
        const std::optional<StagedName> staged = ParseStagedName(name);
        // Numbers of 0 or below are skipped, since kill would take them for process groups. Age
        // plays no part here: a temporary whose process still runs is left alone.
        if (!staged || !EqualsNoCase(staged->target, targetName) || staged->pid <= 0 || ProcessRuns(staged->pid))
            continue;
        const std::string path = (slash == std::string::npos ? std::string() : folder) + std::string(name);
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Flushes a folder's entries (a rename inside it) to the disk.
void SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // A slash at the front means the root, which substr would turn into an empty name.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

StagedFile::~StagedFile()
{
    Discard();
}

// Does nothing when no file is staged, so Write, a failed Commit and the destructor can all call
// it.
void StagedFile::Discard()
{
    if (!mTemporary.empty())
        ::unlink(mTemporary.c_str());
    mTemporary.clear();
    mTarget.clear();
}

bool StagedFile::Write(std::string_view dosPath, std::string_view bytes)
{
    Discard();
    const std::optional<std::string> existing = ResolveExistingPath(dosPath);
    const std::string target = existing ? *existing : NativePathForWriting(dosPath);
    RemoveStaleTemporaries(target);
    // A name of this call's own beside the target, so concurrent writers never share one.
    static std::atomic<unsigned> sSerial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(sSerial++);
        // O_EXCL refuses a name already taken, perhaps left by an earlier process with the same
        // number; the next serial is then tried, up to 100 times.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // The data must be on the disk before Commit renames the file, or a crash could leave the
    // target's name on incomplete contents.
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    // close comes first in the test so that the handle is released even when the write failed; its
    // own error counts as a failed write too.
    if (::close(fd) != 0 || !ok)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    // Set only after full success, so a non-empty mTemporary means a complete file that is ready
    // for Commit.
    mTemporary = std::move(temporary);
    mTarget = target;
    return true;
}

bool StagedFile::Commit()
{
    if (mTemporary.empty())
        return false;
    if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0)
    {
        Discard();
        return false;
    }
    // The temporary's name is gone after the rename, so it is forgotten and Discard has nothing to
    // remove. mTarget is still needed to find the folder to flush.
    mTemporary.clear();
    SyncFolderOf(mTarget);
    mTarget.clear();
    return true;
}

bool WriteFileAtomically(std::string_view dosPath, std::string_view bytes)
{
    StagedFile file;
    // If either step fails the target keeps its old contents, and the temporary is removed.
    return file.Write(dosPath, bytes) && file.Commit();
}

std::optional<std::string> StagedFileTarget(std::string_view name)
{
    const std::optional<StagedName> staged = ParseStagedName(name);
    if (!staged)
        return std::nullopt;
    return std::string(staged->target);
}

bool RemoveAbandonedStagedFile(std::string_view dosPath)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    if (!native)
        return false;
    const std::size_t slash = native->rfind('/');
    const std::optional<StagedName> staged =
        ParseStagedName(std::string_view(*native).substr(slash == std::string::npos ? 0 : slash + 1));
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link with such a name is not a regular file
    // and stays.
    if (!staged || staged->pid <= 0 || ::lstat(native->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        WriterMayStillRunOn(st, staged->pid))
        return false;
    return ::unlink(native->c_str()) == 0;
}

// False also when the file is gone or `writer` is not a positive number.
bool WriterMayStillRun(std::string_view dosPath, int writer)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    struct stat st;
    return native && writer > 0 && ::lstat(native->c_str(), &st) == 0 && WriterMayStillRunOn(st, writer);
}

namespace
{
// The bytes of a regular file, at most `maxBytes` of them; a longer file is refused unless `prefix`.
std::optional<std::string> ReadRegularFile(std::string_view dosPath, std::size_t maxBytes, bool prefix)
{
    const std::optional<std::string> native = ResolveExistingPath(dosPath);
    if (!native)
        return std::nullopt;
    // Non-blocking open: a pipe or device under the name must not stall the reader.
    const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    // Asks the open handle, not the path, so the answer is about the very file that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (!prefix && static_cast<uint64_t>(st.st_size) > maxBytes))
    {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), maxBytes));
    char chunk[65536];
    bool ok = true;
    while (!prefix || bytes.size() < maxBytes)
    {
        // A prefix read never asks for more than is left: with `maxBytes` 100000 it asks for 65536
        // and then at most 34464. A whole read goes on until read gives 0, which proves the end
        // was reached.
        const std::size_t want = prefix ? std::min(sizeof(chunk), maxBytes - bytes.size()) : sizeof(chunk);
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        // The file may have grown since it was measured.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
        {
            ok = false;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}
}  // namespace

// A file longer than `maxBytes` gives nullopt, not its beginning; an empty file gives an empty
// string.
std::optional<std::string> ReadWholeFile(std::string_view dosPath, std::size_t maxBytes)
{
    return ReadRegularFile(dosPath, maxBytes, false);
}

// A file shorter than `maxBytes` is returned whole, so the result may be shorter than asked for.
std::optional<std::string> ReadFileStart(std::string_view dosPath, std::size_t maxBytes)
{
    return ReadRegularFile(dosPath, maxBytes, true);
}
}  // namespace platform
