// Profile (.ini) files read and written the way the game's settings expect: sections and keys in
// any letter case, ';' comment lines, CRLF or LF line ends, blanks around '=', the first of
// repeated sections and keys. A write replaces or adds one line and keeps every other line as it
// was; the file is written whole or not at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
// One profile file held in memory: read once, changed, then written back in one go.
class ProfileFile
{
public:
    // Reads the file; a missing file reads as empty. False when it cannot be read (or is too large
    // for a profile): it is then empty, and must not be saved over the file.
    bool Load(std::string_view dosPath);
    // Writes the lines back atomically; false when they cannot be written.
    bool Save(std::string_view dosPath) const;

    // The trimmed value of a key (quotes around it removed), valid until the next change; nullopt
    // when absent.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    // The value parsed as a signed decimal; `defaultValue` when the key is missing or empty.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // Copies the value (or the default) into `out`, cut to `outSize` - 1 characters and ended with
    // NUL. Returns the number of characters copied.
    std::size_t GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          char* out, std::size_t outSize) const;
    // Replaces the key's line, or adds it at the end of its section (adding the section when needed).
    void SetString(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<std::string>& Lines() const { return mLines; }

private:
    struct Location
    {
        int mSectionLine = -1;  // the section's header line, -1 when absent
        int mKeyLine = -1;      // the key's line, -1 when absent
        int mInsertAt = -1;     // where a new key of the section goes
    };
    Location Locate(std::string_view section, std::string_view key) const;

    std::vector<std::string> mLines;  // without their line ends
    bool mbCrlf = false;              // the file's line ends are CR LF
    bool mbBom = false;               // the file starts with a UTF-8 byte-order mark
    bool mbFinalNewline = true;
};

// The one-call forms, each reading (and writing) the whole file. A file name without a folder is
// looked for in the working folder.
int ReadProfileInt(std::string_view section, std::string_view key, int defaultValue, std::string_view file);
std::size_t ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              char* out, std::size_t outSize, std::string_view file);
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file);

// The value text parsed as the profile calls do: blanks, an optional sign, decimal digits; stops at
// the first other character; saturates instead of overflowing.
int ParseProfileInt(std::string_view text);
}  // namespace platform
