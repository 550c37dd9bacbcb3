/*
 * Reads and writes INI-style settings, keeping the file as a list of lines so that comments, order
 * and unknown entries survive a change. Load splits the bytes and remembers the byte order mark,
 * line end style and final newline, and Save puts them back. Lookups and SetString go through
 * Locate, which finds the line of a key. The free functions at the end load the file afresh on
 * each call, so they share no state.
 */
#include "platform/sys/Profile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/sys/FileSystem.h"

namespace platform
{
namespace
{
// 1 MiB; Load fails for a longer file.
constexpr std::size_t kMaxProfileBytes = 1 << 20;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// A section header's name, or false when the line is no header.
bool SectionName(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    line.remove_prefix(1);
    // Without a closing bracket the rest of the line is the name, so "[Video" still opens Video.
    // Text after the bracket is ignored.
    const std::size_t end = line.find(']');
    name = Trim(line.substr(0, end));
    return true;
}

// A key line's key and value; comments, blank lines and headers are no key lines.
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '[')
        return false;
    const std::size_t equals = line.find('=');
    // A line without '=' counts as a key with an empty value.
    key = Trim(line.substr(0, equals));
    // Without '=' the value is empty, but still points into the line.
    value = equals == std::string_view::npos ? line.substr(line.size()) : Trim(line.substr(equals + 1));
    // Quotes come off after trimming, so blanks inside them are kept: a value written as " a " in
    // quotes keeps both blanks. The size check stops a lone quote from pairing with itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

// A value never carries a line end into the file.
std::string_view OneLine(std::string_view text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}
}  // namespace

// Reads leading digits and stops at the first other character: "12abc" gives 12 and "abc" gives 0.
int ParseProfileInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps long digit strings from overflowing. That is one
        // above INT_MAX, so that "-2147483648" still comes out exactly; the clamp brings the
        // positive case back to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool ProfileFile::Load(std::string_view dosPath)
{
    mLines.clear();
    mbCrlf = false;
    mbBom = false;
    mbFinalNewline = true;
    // A missing file loads as an empty profile, which lets WriteProfileString create it.
    if (!FileExists(dosPath))
        return true;
    const std::optional<std::string> bytes = ReadWholeFile(dosPath, kMaxProfileBytes);
    if (!bytes)
        return false;
    std::string_view text = *bytes;
    if (text.substr(0, kBom.size()) == kBom)
    {
        mbBom = true;
        text.remove_prefix(kBom.size());
    }
    // One CRLF anywhere makes Save end its lines with CRLF, so a file of mixed line ends comes out
    // uniform.
    mbCrlf = text.find("\r\n") != std::string_view::npos;
    // "a=1\nb=2" gives two lines and no final newline. With a newline at the end it still gives
    // two lines, and this flag alone keeps the difference for Save.
    mbFinalNewline = text.empty() || text.back() == '\n';
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        mLines.emplace_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return true;
}

bool ProfileFile::Save(std::string_view dosPath) const
{
    const char* newline = mbCrlf ? "\r\n" : "\n";
    std::string bytes;
    if (mbBom)
        bytes += kBom;
    for (std::size_t i = 0; i < mLines.size(); ++i)
    {
        bytes += mLines[i];
        if (i + 1 < mLines.size() || mbFinalNewline)
            bytes += newline;
    }
    return WriteFileAtomically(dosPath, bytes);
}

// Finds the first section of that name and the first matching key in it; a later section of the
// same name is not searched. mInsertAt moves from the header to the last key line, so a new key
// goes before trailing blank lines or comments. With lines "[A]", "x=1", "", "[B]", looking for y
// in A leaves it at 1, and SetString inserts at 2.
ProfileFile::Location ProfileFile::Locate(std::string_view section, std::string_view key) const
{
    Location where;
    for (std::size_t i = 0; i < mLines.size(); ++i)
    {
        std::string_view name;
        if (SectionName(mLines[i], name))
        {
            if (where.mSectionLine >= 0)
                break;  // the end of the first matching section
            if (SameName(name, section))
                where.mSectionLine = where.mInsertAt = static_cast<int>(i);
            continue;
        }
        if (where.mSectionLine < 0)
            continue;
        std::string_view lineKey, value;
        if (KeyAndValue(mLines[i], lineKey, value))
        {
            where.mInsertAt = static_cast<int>(i);
            if (where.mKeyLine < 0 && SameName(lineKey, key))
                where.mKeyLine = static_cast<int>(i);
        }
    }
    return where;
}

// The view points into mLines, so it holds only until the profile is loaded again or changed.
std::optional<std::string_view> ProfileFile::Find(std::string_view section, std::string_view key) const
{
    const Location where = Locate(section, key);
    if (where.mKeyLine < 0)
        return std::nullopt;
    std::string_view lineKey, value;
    KeyAndValue(mLines[where.mKeyLine], lineKey, value);
    return value;
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::optional<std::string_view> value = Find(section, key);
    // An empty value counts as absent here, whereas GetString returns it as an empty string.
    if (!value || value->empty())
        return defaultValue;
    return ParseProfileInt(*value);
}

std::size_t ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue, char* out, std::size_t outSize) const
{
    if (!out || outSize == 0)
        return 0;
    const std::optional<std::string_view> value = Find(section, key);
    const std::string_view text = value ? *value : defaultValue;
    // One byte is kept for the terminator, which the result does not count: "hello" into 4 bytes
    // gives "hel" and 3.
    const std::size_t n = std::min(text.size(), outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

// Replaces the whole line of an existing key, so its old spacing and quotes go. A new key joins
// its section, and a missing section is added at the end of the file.
void ProfileFile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line(OneLine(key));
    line += '=';
    line.append(OneLine(value));
    const Location where = Locate(section, key);
    if (where.mKeyLine >= 0)
        mLines[where.mKeyLine] = std::move(line);
    else if (where.mSectionLine >= 0)
        mLines.insert(mLines.begin() + where.mInsertAt + 1, std::move(line));
    else
    {
        std::string header(1, '[');
        header.append(OneLine(section));
        header += ']';
        mLines.push_back(std::move(header));
        mLines.push_back(std::move(line));
    }
}

int ReadProfileInt(std::string_view section, std::string_view key, int defaultValue, std::string_view file)
{
    ProfileFile profile;
    // The result can be ignored because a failed load leaves no lines, and the lookup then gives
    // the default.
    profile.Load(file);
    return profile.GetInt(section, key, defaultValue);
}

std::size_t ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              char* out, std::size_t outSize, std::string_view file)
{
    ProfileFile profile;
    profile.Load(file);
    return profile.GetString(section, key, defaultValue, out, outSize);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file)
{
    ProfileFile profile;
    // Saving after a failed load would replace the unread file with this single entry.
    if (!profile.Load(file))
        return false;
    profile.SetString(section, key, value);
    return profile.Save(file);
}
}  // namespace platform
