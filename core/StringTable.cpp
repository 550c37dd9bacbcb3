/*
 * Reads keyed, quoted texts from a file into one shared hash table and formats them with typed
 * arguments. LoadStringTable empties the table, then passes each line through ParseLine to Add;
 * FormatLocalizedString looks the key up and has FormatChecked rebuild each conversion to fit its
 * argument before snprintf sees it. Results live in a ring of buffers inside the table, so a
 * returned pointer holds its text only until kResultCount more calls. A new load deletes the texts
 * that Find has handed out.
 */
#include "core/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"

StringTable::StringTable()
{
    std::memset(mResults, 0, sizeof(mResults));
}

StringTable::~StringTable() = default;

// Short keys multiply their character codes, so order does not count: "AB" and "BA" both give 65 *
// 66 = 4290 before the modulo. Empty and longer keys take the byte hash below.
uint32_t StringTable::Bucket(const char* key)
{
    const std::size_t length = std::strlen(key);
    if (length >= 1 && length <= 4)
    {
        // Wraps as unsigned so keys with codes above 127 still land inside the table.
        uint32_t product = 1;
        for (std::size_t i = 0; i < length; ++i)
            product *= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key[i])));
        return product % kBucketCount;
    }
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(key[i])) * 16777619u;
    return hash % kBucketCount;
}

// Copies both strings. A repeated key is appended behind the earlier record, so Find keeps
// returning the first.
bool StringTable::Add(const char* key, const char* text)
{
    if (!key || !text)
        return false;
    auto record = std::make_unique<Record>();
    std::strncpy(record->mKey, key, kMaxKeyLength);
    record->mKey[kMaxKeyLength] = '\0';
    record->mLength = static_cast<uint32_t>(std::strlen(text));
    record->mText = std::make_unique<char[]>(record->mLength + 1);
    std::memcpy(record->mText.get(), text, record->mLength + 1);
    // The bucket comes from the stored key, already cut to kMaxKeyLength, so a lookup must use
    // that cut form.
    mBuckets[Bucket(record->mKey)].push_back(std::move(record));
    return true;
}

const char* StringTable::Find(const char* key) const
{
    if (!key)
        return nullptr;
    for (const auto& record : mBuckets[Bucket(key)])
        if (std::strcmp(record->mKey, key) == 0)
            return record->mText.get();
    return nullptr;
}

void StringTable::Clear()
{
    for (auto& bucket : mBuckets)
        bucket.clear();
    mMismatches.clear();
    mNext = 0;
}

// True only the first time a key is seen since Clear, which limits the log to one line per key.
bool StringTable::FirstMismatchOf(const char* key)
{
    return mMismatches.insert(key ? key : "").second;
}

char* StringTable::NextResult()
{
    mNext = (mNext + 1) % kResultCount;
    return mResults[mNext];
}

StringTable& TheStringTable()
{
    static StringTable sTable;
    return sTable;
}

namespace
{
// Applies the line rules; false when the line holds no entry.
bool ParseLine(const char* line, std::string& key, std::string& text)
{
    const char first = line[0];
    if (first == '\0' || first == '\t' || first == '\n' || first == ' ' || first == '/')
        return false;
    const char* separator = std::strpbrk(line, "\t ");
    if (!separator)
        return false;
    // The text runs from the first quote after the key to the last on the line, so inner quotes
    // stay: KEY "say "hi" now" gives say "hi" now.
    const char* open = std::strchr(separator, '"');
    const char* close = std::strrchr(line, '"');
    // A lone quote makes both pointers equal and is refused; two adjacent quotes are accepted as
    // an empty text.
    if (!open || close <= open)
        return false;
    key.assign(line, separator);
    text.assign(open + 1, close);
    return true;
}
}  // namespace

bool LoadStringTable(const char* fileName)
{
    StringTable& table = TheStringTable();
    // Emptied before the file is opened, so a failed open leaves no entries rather than the old
    // ones.
    table.Clear();
    const auto native = fileName ? platform::ResolveExistingPath(fileName) : std::nullopt;
    std::FILE* file = native ? std::fopen(native->c_str(), "r") : nullptr;
    if (!file)
        return false;

    char line[StringTable::kResultSize];
    std::string key;
    std::string text;
    int lineNumber = 0;
    while (std::fgets(line, sizeof(line), file))
    {
        ++lineNumber;
        std::size_t length = std::strlen(line);
        const bool complete = length > 0 && line[length - 1] == '\n';
        // No newline and no end of file means fgets filled the buffer. One more character tells
        // whether the line just fitted, with only its newline left to consume, or goes on.
        if (!complete && !std::feof(file))
        {
            int c = std::fgetc(file);
            if (c != '\n' && c != EOF)
            {
                // Longer than the line buffer: drop the whole line rather than read its tail as a new one.
                while ((c = std::fgetc(file)) != EOF && c != '\n')
                {
                }
                LogLine("String table ", fileName, " line ", lineNumber, " is too long; skipped.");
                continue;
            }
        }
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        if (!ParseLine(line, key, text))
            continue;
        if (!table.Add(key.c_str(), text.c_str()))
        {
            std::fclose(file);
            table.Clear();
            return false;
        }
    }
    std::fclose(file);
    return true;
}

// Reads the low mSize bytes as a signed value: bits 0xFF in 1 byte give -1, where AsUnsigned gives
// 255.
long long LocalizedArgument::AsSigned() const
{
    switch (mSize)
    {
    case 1: return static_cast<int8_t>(mBits);
    case 2: return static_cast<int16_t>(mBits);
    case 4: return static_cast<int32_t>(mBits);
    default: return static_cast<long long>(mBits);
    }
}

// Narrowing first drops any upper bits, so a 4-byte -1 prints under %x as ffffffff, not as sixteen
// digits.
unsigned long long LocalizedArgument::AsUnsigned() const
{
    switch (mSize)
    {
    case 1: return static_cast<uint8_t>(mBits);
    case 2: return static_cast<uint16_t>(mBits);
    case 4: return static_cast<uint32_t>(mBits);
    default: return mBits;
    }
}

namespace
{
// Widths and precisions past the result buffer are refused: they could only pad it away.
constexpr long kMaxFieldWidth = StringTable::kResultSize;

bool IsIntegerKind(LocalizedArgument::Kind kind)
{
    return kind == LocalizedArgument::Kind::Integer || kind == LocalizedArgument::Kind::Unsigned;
}

// Writes `text` formatted with the arguments into `out` (of kResultSize bytes); false, with `out`
// unspecified, when a conversion does not match its argument.
bool FormatChecked(const char* text, const LocalizedArgument* arguments, std::size_t count, char* out)
{
    // used stays at most room - 1, which keeps a byte for the NUL and the subtraction in append
    // from wrapping; next counts the arguments taken, also those taken by '*'.
    std::size_t used = 0;
    std::size_t next = 0;
    const std::size_t room = StringTable::kResultSize;
    auto append = [&](const char* piece, std::size_t length)
    {
        const std::size_t n = std::min(length, room - 1 - used);
        std::memcpy(out + used, piece, n);
        used += n;
    };
    // A width or precision: digits, or '*' taking an integer argument; -1 for none.
    auto field = [&](const char*& p, long& value, bool& ok)
    {
        value = -1;
        if (*p == '*')
        {
            ++p;
            if (next >= count || !IsIntegerKind(arguments[next].GetKind()))
                return ok = false;
            const long long taken = arguments[next++].AsSigned();
            if (taken > kMaxFieldWidth || taken < -kMaxFieldWidth)
                return ok = false;
            value = static_cast<long>(taken);
            return true;
        }
        if (*p < '0' || *p > '9')
            return true;
        value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + (*p++ - '0');
            // Tested after each digit, so a long run of digits cannot overflow value.
            if (value > kMaxFieldWidth)
                return ok = false;
        }
        return true;
    };

    const char* p = text;
    // Ends once the output is full; conversions past that point are neither formatted nor checked.
    while (*p && used < room - 1)
    {
        if (*p != '%')
        {
            const char* percent = std::strchr(p, '%');
            const std::size_t length = percent ? static_cast<std::size_t>(percent - p) : std::strlen(p);
            append(p, length);
            p += length;
            continue;
        }
        ++p;
        if (*p == '%')
        {
            append("%", 1);
            ++p;
            continue;
        }
        std::string spec = "%";
        // strchr also finds the NUL of its list, so *p is tested first to stop at the end of the
        // text.
        while (*p && std::strchr("-+ #0", *p))
            spec += *p++;
        bool ok = true;
        long width = -1;
        long precision = -1;
        const bool starWidth = *p == '*';
        field(p, width, ok);
        if (!ok)
            return false;
        // As in printf, a negative '*' width means left alignment: -5 and 42 for %*d become %-5lld
        // and give "42" and three spaces.
        if (starWidth && width < 0)
        {
            spec += '-';
            width = -width;
        }
        if (width >= 0)
            spec += std::to_string(width);
        if (*p == '.')
        {
            ++p;
            const bool star = *p == '*';
            field(p, precision, ok);
            if (!ok)
                return false;
            // A bare '.' means precision 0, as in printf, while a negative '*' precision counts as
            // none given.
            if (!star && precision < 0)
                precision = 0;
            if (precision >= 0)
            {
                spec += '.';
                spec += std::to_string(precision);
            }
        }
        // Length modifiers are dropped since the argument knows its own size: %hd, %d and %ld all
        // become %lld, matching the long long passed below.
        while (*p && std::strchr("hlLqjzt", *p))
            ++p;
        const char conversion = *p;
        if (!conversion)
            return false;
        ++p;
        // Too few arguments fail here; surplus ones are ignored.
        if (next >= count)
            return false;
        const LocalizedArgument& argument = arguments[next++];
        char piece[StringTable::kResultSize];
        int length = -1;
        switch (conversion)
        {
        case 'd':
        case 'i':
            if (!IsIntegerKind(argument.GetKind()))
                return false;
            length = std::snprintf(piece, sizeof piece, (spec + "ll" + conversion).c_str(), argument.AsSigned());
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (!IsIntegerKind(argument.GetKind()))
                return false;
            length = std::snprintf(piece, sizeof piece, (spec + "ll" + conversion).c_str(), argument.AsUnsigned());
            break;
        case 'c':
            if (!IsIntegerKind(argument.GetKind()))
                return false;
            length = std::snprintf(piece, sizeof piece, (spec + 'c').c_str(), static_cast<int>(argument.AsSigned()));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // Kinds are not converted: an integer passed for %f is refused, because snprintf would
            // read the wrong type.
            if (argument.GetKind() != LocalizedArgument::Kind::Floating)
                return false;
            length = std::snprintf(piece, sizeof piece, (spec + conversion).c_str(), argument.GetFloating());
            break;
        case 's':
            if (argument.GetKind() != LocalizedArgument::Kind::Text)
                return false;
            length = std::snprintf(piece, sizeof piece, (spec + 's').c_str(),
                                   argument.GetText() ? argument.GetText() : "(null)");
            break;
        case 'p':
            if (argument.GetKind() != LocalizedArgument::Kind::Pointer)
                return false;
            length = std::snprintf(piece, sizeof piece, (spec + 'p').c_str(), argument.GetPointer());
            break;
        default: return false;  // %n and anything unknown
        }
        if (length < 0)
            return false;
        // snprintf returns the length the full piece would have had, so it is limited to the bytes
        // actually in piece.
        append(piece, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof piece - 1));
    }
    out[used] = '\0';
    return true;
}

}  // namespace

char* FormatLocalizedString(const char* key, const LocalizedArgument* arguments, std::size_t count)
{
    StringTable& table = TheStringTable();
    // Text arguments may be results of earlier calls; the slot taken here differs from theirs
    // unless this is the kResultCount-th call since.
    char* result = table.NextResult();
    const char* text = table.Find(key);
    if (!text)
    {
        std::snprintf(result, StringTable::kResultSize, "[\"%s\": UNKNOWN]", key ? key : "");
        return result;
    }
    if (!FormatChecked(text, arguments, count, result))
    {
        if (table.FirstMismatchOf(key))
            LogLine("String table text of ", key, " does not match its arguments; shown unformatted.");
        // Overwrites whatever FormatChecked left; going through %s shows the text's own percent
        // signs as they are.
        std::snprintf(result, StringTable::kResultSize, "%s", text);
    }
    return result;
}
