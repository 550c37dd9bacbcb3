/*
 * Cuts a DOS path held as one string into its parts, and rebuilds it with a part replaced. The
 * getters search the text for its separators and return copies. The setters join what the getters
 * return and assign the result last, so the old text is read before it is overwritten. A null
 * buffer counts as an empty path.
 */
#include "core/Filename.h"

#include <cstring>
#include <string>

#include "platform/sys/FileSystem.h"

namespace
{
// Position of the first or last `c` in `text`, or -1.
int FindFirst(const char* text, char c)
{
    const char* at = text ? std::strchr(text, c) : nullptr;
    return at ? static_cast<int>(at - text) : -1;
}

int FindLast(const char* text, char c)
{
    const char* at = text ? std::strrchr(text, c) : nullptr;
    return at ? static_cast<int>(at - text) : -1;
}

// The characters from `start` up to, but not including, `end`. The std::string supplies the
// terminating zero that a cut from the middle lacks.
String Piece(const char* text, int start, int end)
{
    if (!text || end <= start)
        return String("");
    return String(std::string(text + start, text + end).c_str());
}
}  // namespace

String Filename::GetDrive() const
{
    const char* text = GetBuffer();
    const int colon = FindFirst(text, ':');
    return colon < 0 ? String("") : Piece(text, 0, colon + 1);
}

String Filename::GetDirectory() const
{
    const char* text = GetBuffer();
    const int slash = FindLast(text, '\\');
    // A null buffer ends here too, since FindLast gives -1 for it.
    if (slash < 0)
        return String("");
    const std::string piece(text, text + slash + 1);
    const std::size_t colon = piece.find(':');
    // Skips the drive: "C:\a\b.txt" is first cut to "C:\a\" and then gives "\a\", closing
    // backslash included.
    return String(colon == std::string::npos ? piece.c_str() : piece.c_str() + colon + 1);
}

String Filename::GetFileName() const
{
    const char* text = GetBuffer();
    if (!text)
        return String("");
    // Without a backslash the index is -1 + 1 = 0, so the whole text comes back.
    return String(text + FindLast(text, '\\') + 1);
}

String Filename::GetExtension() const
{
    const char* text = GetBuffer();
    const int dot = FindLast(text, '.');
    return dot < 0 ? String("") : String(text + dot + 1);
}

String Filename::GetBaseName() const
{
    const char* text = GetBuffer();
    if (!text)
        return String("");
    const int dot = FindLast(text, '.');
    const std::string stem(text, dot < 0 ? text + std::strlen(text) : text + dot);
    const std::size_t slash = stem.rfind('\\');
    return String(slash == std::string::npos ? stem.c_str() : stem.c_str() + slash + 1);
}

void Filename::SetFileName(const char* name)
{
    *this = GetDrive() + GetDirectory() + name;
}

void Filename::SetBaseName(const char* name)
{
    *this = GetDrive() + GetDirectory() + name + "." + GetExtension();
}

void Filename::SetExtension(const char* extension)
{
    *this = GetDrive() + GetDirectory() + GetBaseName() + "." + extension;
}

// Drops the present drive and adds no separator: "D:\base" before "C:\a\b.txt" gives
// "D:\base\a\b.txt".
void Filename::PrependDirectory(const char* directory)
{
    if (!directory || !*directory)
        return;
    *this = String(directory) + GetDirectory() + GetFileName();
}

void Filename::SetDirectory(const char* directory)
{
    if (!directory)
        return;
    String drive;
    const char* rest = directory;
    if (std::strlen(directory) >= 2 && directory[1] == ':')
    {
        drive = Piece(directory, 0, 2);
        rest = directory + 2;
    }
    // An empty argument or a bare drive changes nothing.
    if (!*rest)
        return;
    // A directory without a drive keeps the present one: "\x" on "C:\a\b.txt" gives "C:\x\b.txt".
    String result = drive.IsEmpty() ? GetDrive() : drive;
    result += rest;
    if (rest[std::strlen(rest) - 1] != '\\')
        result += "\\";
    result += GetFileName();
    *this = result;
}

bool Filename::Exists() const
{
    return GetBuffer() && platform::FileExists(GetBuffer());
}

bool Filename::IsOlderThan(const Filename& other) const
{
    if (!GetBuffer() || !other.GetBuffer())
        return false;
    const auto mine = platform::LastWriteTime(GetBuffer());
    const auto theirs = platform::LastWriteTime(other.GetBuffer());
    // Both times must exist before they are dereferenced; a missing one, or equal times, gives
    // false.
    return mine && theirs && *mine < *theirs;
}
