/*
 * Parses a comma-separated text file into records grouped by lower-cased model name, then uses
 * them to decide which motions a new animated model must load. Reading comes first: the lookups
 * and CreateAnimatedModel work on the records map, and one motion table is shared by the models
 * made here. Each model borrows that table and the model-data cache by raw pointer, so Reload and
 * the destructor, which free both, must run when no such model will use them again. Pointers
 * returned by FindRecords and FindRecord also end with a reload.
 */
#include "models/MotionDatabase.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/Debugger.h"
#include "models/AnimatedModel.h"
#include "models/ModelDataManager.h"
#include "models/MotionData.h"
#include "platform/sys/FileSystem.h"

MotionDatabase* gMotionDatabase = nullptr;

namespace
{
// Cuts at 255 characters before lower-casing, the same limit FindRecords applies to its argument,
// so both give the same key for the same name.
std::string Lower(std::string_view text)
{
    std::string lower(text.substr(0, MotionDatabase::kMaxField));
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// atoi's reading, kept within 32 bits.
int32_t ToInt(const std::string& text)
{
    // Text without a leading number gives 0, and a number too large for 32 bits stops at the
    // limit: 3000000000 becomes 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
}  // namespace

MotionDatabase::MotionDatabase(const char* fileName)
    : mFileName(fileName ? fileName : kFileName), mModelDataManager(std::make_unique<ModelDataManager>())
{
    // The result can be ignored: after a failed read the table exists and the records are empty,
    // so lookups find nothing and CreateAnimatedModel returns null.
    Read(mFileName.c_str());
}

MotionDatabase::~MotionDatabase()
{
    Release();
}

void MotionDatabase::Release()
{
    // The table holds plain pointers, so the motions are deleted slot by slot before the table
    // itself goes; deleting a null value does nothing.
    if (mMotions)
    {
        for (int slot = 0; slot < mMotions->GetSlotCount(); ++slot)
            delete mMotions->GetValue(slot);
        mMotions.reset();
    }
    mRecords.clear();
    // A name left here would make CreateAnimatedModel skip loading motions that have just been
    // freed.
    mLoadedModels.clear();
    mModelDataManager.reset();
}

bool MotionDatabase::Reload()
{
    Release();
    mModelDataManager = std::make_unique<ModelDataManager>();
    return Read(mFileName.c_str());
}

bool MotionDatabase::Read(const char* fileName)
{
    // Made before the file is opened, so that it exists even when the read fails. Records are
    // added to those already held; Reload clears them first.
    if (!mMotions)
        mMotions = std::make_unique<HashTable<String, MotionData*>>(String(), nullptr, kMotionSlots);
    const std::optional<std::string> bytes = platform::ReadWholeFile(fileName, kMaxFileBytes);
    if (!bytes)
    {
        LogLine("MotionDatabase: ", fileName, " cannot be read; no creature has motions");
        return false;
    }
    const std::string_view text(*bytes);
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::string fields[6];
        std::size_t at = 0;
        int count = 0;
        bool tooLong = false;
        // The sixth field takes the rest of the line, further commas included. Letting at equal
        // the line's length gives a line that ends in its fifth comma an empty sixth field:
        // "a,b,1,c,2," counts six, while "a,b,1" stops at three.
        for (; count < 6 && at <= line.size(); ++count)
        {
            const std::size_t comma = count < 5 ? line.find(',', at) : std::string_view::npos;
            const std::size_t stop = comma == std::string_view::npos ? line.size() : comma;
            fields[count] = std::string(line.substr(at, stop - at));
            tooLong = tooLong || fields[count].size() > kMaxField;
            if (comma == std::string_view::npos)
            {
                // The break skips the loop's own increment, so the field just stored is counted
                // here.
                ++count;
                break;
            }
            at = comma + 1;
        }
        if (count < 6 || tooLong)
        {
            LogLine("MotionDatabase: ", fileName, " line ", lineNumber,
                    tooLong ? " has a field longer than 255 characters" : " has fewer than six fields");
            continue;
        }
        MotionRecord record;
        record.modelName = Lower(fields[0]);
        record.directory = fields[1];
        record.motionId = ToInt(fields[2]);
        record.motionFile = fields[3];
        record.motionKey = record.motionFile.c_str();
        // An empty trigger field reads as 0, not as the record's default of -1.
        record.triggerFrame1 = ToInt(fields[4]);
        record.triggerFrame2 = ToInt(fields[5]);
        // Records keep the file's order within their model, so for a repeated motion id FindRecord
        // returns the earlier line.
        mRecords[record.modelName].push_back(record);
    }
    return true;
}

const std::vector<MotionRecord>* MotionDatabase::FindRecords(const char* modelName) const
{
    if (!modelName)
        return nullptr;
    // Lower-cased as Lower does, without a string of its own.
    char lower[kMaxField];
    std::size_t length = 0;
    for (; length < kMaxField && modelName[length]; ++length)
        lower[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(modelName[length])));
    // The map's std::less<> accepts a string_view directly, and the explicit length means the
    // buffer needs no terminating zero.
    const auto found = mRecords.find(std::string_view(lower, length));
    return found == mRecords.end() ? nullptr : &found->second;
}

const MotionRecord* MotionDatabase::FindRecord(const char* modelName, int motionId) const
{
    const std::vector<MotionRecord>* records = FindRecords(modelName);
    if (!records)
        return nullptr;
    for (const MotionRecord& record : *records)
    {
        if (record.motionId == motionId)
            return &record;
    }
    return nullptr;
}

bool MotionDatabase::GetMotionFile(const char* modelName, int motionId, String& fileName) const
{
    const MotionRecord* record = FindRecord(modelName, motionId);
    if (!record)
        return false;
    fileName = record->motionFile.c_str();
    return true;
}

bool MotionDatabase::GetMotionInfo(const char* modelName, int motionId, String& fileName, int& triggerFrame1,
                                   int& triggerFrame2) const
{
    const MotionRecord* record = FindRecord(modelName, motionId);
    if (!record)
        return false;
    fileName = record->motionFile.c_str();
    triggerFrame1 = record->triggerFrame1;
    triggerFrame2 = record->triggerFrame2;
    return true;
}

int MotionDatabase::GetMotionFrameCount(const String& motionFile) const
{
    const MotionData* motion = mMotions ? mMotions->Lookup(motionFile) : nullptr;
    return motion ? motion->GetFrameCount() : -1;
}

AnimatedModel* MotionDatabase::CreateAnimatedModel(const String& directory, const String* levelFileNames,
                                                   int nameCount, const char* modelName, int levelCount)
{
    const std::string name = Lower(modelName ? modelName : "");
    if (!levelFileNames || levelCount < 1 || nameCount < levelCount)
    {
        LogLine("MotionDatabase: model ", name, " asks for ", levelCount, " levels with ", nameCount,
                " names");
        return nullptr;
    }
    // The unique_ptr frees the half-built model on each early return below; release hands
    // ownership to the caller.
    auto model = std::make_unique<AnimatedModel>(1, Vector3(1.0f, 1.0f, 1.0f));
    model->motions = mMotions.get();
    model->modelDataManager = mModelDataManager.get();
    model->SetLevelCount(levelCount);
    // The second name counts even when it is no level: one level with two names takes its skeleton
    // from levelFileNames[1] and its level from levelFileNames[0].
    if (mbLowMemory && !model->GetRoot() && nameCount >= 2)
        model->LoadSkeletonCache(directory, levelFileNames[1]);
    for (int level = 0; level < levelCount; ++level)
    {
        if (!model->LoadLevel(directory, levelFileNames[level], level))
        {
            LogLine("MotionDatabase: level ", level, " of model ", name, " (", levelFileNames[level], " in ",
                    directory, ") cannot be loaded");
            return nullptr;
        }
    }
    model->SetCurrentLevel(0);
    if (std::find(mLoadedModels.begin(), mLoadedModels.end(), name) != mLoadedModels.end())
        return model.release();
    const std::vector<MotionRecord>* records = FindRecords(name.c_str());
    if (!records)
    {
        LogLine("MotionDatabase: model ", name, " has no motions");
        return nullptr;
    }
    for (const MotionRecord& record : *records)
    {
        if (!model->LoadMotion(record.directory.c_str(), record.motionFile.c_str(), String()))
        {
            LogLine("MotionDatabase: motion ", record.motionFile, " of model ", name, " cannot be loaded");
            return nullptr;
        }
    }
    // Listed only once the last motion has loaded. After a failure the name stays off the list,
    // and the next request goes through the records again.
    mLoadedModels.push_back(name);
    return model.release();
}
