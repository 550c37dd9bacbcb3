// The localised string table: every visible text, looked up by key and formatted printf-style
// into one of 16 rotating result buffers. Loaded from "Quorrin.<language>" at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class StringTable
{
public:
    static constexpr int kResultCount = 16;
    static constexpr int kResultSize = 2048;
    static constexpr int kBucketCount = 512;
    static constexpr int kMaxKeyLength = 31;

    StringTable();
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // Stores a copy of the text under the key (cut to 31 characters). False for a null key or text.
    bool Add(const char* key, const char* text);
    // The text stored first under the key, or null.
    const char* Find(const char* key) const;
    void Clear();

    // The next result buffer in turn; it stays valid for 15 further calls.
    char* NextResult();
    // True the first time since the last Clear that a key's text is found not to match its
    // arguments (it is logged then).
    bool FirstMismatchOf(const char* key);

    // The bucket a key lives in; keys of 1 to 4 characters use the product of their signed codes.
    static uint32_t Bucket(const char* key);

private:
    struct Record
    {
        char mKey[kMaxKeyLength + 1];
        std::unique_ptr<char[]> mText;
        uint32_t mLength;
    };

    uint32_t mNext = 0;
    char mResults[kResultCount][kResultSize];
    std::vector<std::unique_ptr<Record>> mBuckets[kBucketCount];
    std::set<std::string> mMismatches;
};

// The one table of the program.
StringTable& TheStringTable();

// Empties the table and fills it from a file of `Key<TAB>"text"` lines. False when the file cannot
// be opened or a line cannot be stored; the table is then empty.
bool LoadStringTable(const char* fileName);

// One argument of a localised text, with the type it was passed as.
class LocalizedArgument
{
public:
    enum class Kind : uint8_t
    {
        None,
        Integer,
        Unsigned,
        Floating,
        Text,
        Pointer,
    };

    LocalizedArgument() = default;
    template <typename T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    LocalizedArgument(T value)
        : mKind(std::is_signed_v<T> || std::is_enum_v<T> ? Kind::Integer : Kind::Unsigned),
          mSize(static_cast<uint8_t>(sizeof(T))),
          mBits(static_cast<uint64_t>(value))
    {
    }
    LocalizedArgument(double value) : mKind(Kind::Floating), mFloating(value) {}
    LocalizedArgument(const char* text) : mKind(Kind::Text), mText(text) {}
    template <typename T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    LocalizedArgument(T* pointer) : mKind(Kind::Pointer), mPointer(pointer)
    {
    }
    LocalizedArgument(std::nullptr_t) : mKind(Kind::Pointer) {}

    Kind GetKind() const { return mKind; }
    // The integer as printf would see it for a signed or an unsigned conversion.
    long long AsSigned() const;
    unsigned long long AsUnsigned() const;
    double GetFloating() const { return mFloating; }
    const char* GetText() const { return mText; }
    const void* GetPointer() const { return mPointer; }

private:
    Kind mKind = Kind::None;
    uint8_t mSize = 0;
    uint64_t mBits = 0;
    double mFloating = 0.0;
    const char* mText = nullptr;
    const void* mPointer = nullptr;
};

// The key's text formatted with the arguments, or ["key": UNKNOWN]. Cut at 2047 characters. Every
// conversion of the text is checked against the argument it takes; a text asking for a missing
// argument or one of another type is shown as it stands, with a log line.
char* FormatLocalizedString(const char* key, const LocalizedArgument* arguments, std::size_t count);

template <typename... Args>
char* GetLocalizedString(const char* key, const Args&... args)
{
    const LocalizedArgument arguments[sizeof...(Args) + 1] = {LocalizedArgument(args)..., LocalizedArgument()};
    return FormatLocalizedString(key, arguments, sizeof...(Args));
}
