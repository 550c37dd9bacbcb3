#include "core/StringTable.h"

#include <cstdarg>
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
    mNext = 0;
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
    const char* open = std::strchr(separator, '"');
    const char* close = std::strrchr(line, '"');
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

char* GetLocalizedString(const char* key, ...)
{
    StringTable& table = TheStringTable();
    char* result = table.NextResult();
    const char* text = table.Find(key);
    if (text)
    {
        va_list args;
        va_start(args, key);
        std::vsnprintf(result, StringTable::kResultSize, text, args);
        va_end(args);
    }
    else
        std::snprintf(result, StringTable::kResultSize, "[\"%s\": UNKNOWN]", key ? key : "");
    return result;
}
