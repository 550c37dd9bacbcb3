// The localised string table: every visible text, looked up by key and formatted printf-style
// into one of 16 rotating result buffers. Loaded from "Quorrin.<language>" at start-up.
#pragma once

#include <cstdint>
#include <memory>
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
};

// The one table of the program.
StringTable& TheStringTable();

// Empties the table and fills it from a file of `Key<TAB>"text"` lines. False when the file cannot
// be opened or a line cannot be stored; the table is then empty.
bool LoadStringTable(const char* fileName);

// The key's text formatted with the arguments, or ["key": UNKNOWN]. Cut at 2047 characters.
char* GetLocalizedString(const char* key, ...);
