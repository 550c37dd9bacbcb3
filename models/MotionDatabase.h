// Which motions every creature model has: the text file "Models\motions.dat", one line per motion
// (model, directory, motion id, motion file, two trigger frames). The database owns the motions loaded
// so far, shared by every animated model, and a model-data cache of its own, and makes the animated
// models. The application makes it once the working folder and the file finder are set, and reloads
// it when a game ends, which frees every creature's model data and motions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/HashTable.h"
#include "core/String.h"

class AnimatedModel;
class ModelDataManager;
class MotionData;

struct MotionRecord
{
    std::string modelName;
    std::string directory;
    std::string motionFile;
    // The motion file as the key of the motion table.
    String motionKey;
    int32_t motionId = 0;
    int32_t triggerFrame1 = -1;
    int32_t triggerFrame2 = -1;
};

class MotionDatabase
{
public:
    static constexpr const char* kFileName = ".\\Models\\motions.dat";
    static constexpr int kMotionSlots = 500;
    // Longest field of a line, and the largest file read.
    static constexpr std::size_t kMaxField = 255;
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    explicit MotionDatabase(const char* fileName = kFileName);
    ~MotionDatabase();
    MotionDatabase(const MotionDatabase&) = delete;
    MotionDatabase& operator=(const MotionDatabase&) = delete;

    // Reads the lines of a database file (model names are kept lower-cased, as they are looked up; a last
    // line without a line break counts). A line with fewer than six fields or a field longer than 255
    // characters is passed over with a log line. False when the file cannot be read; the motion table
    // is there either way.
    bool Read(const char* fileName);
    // Frees every motion, the records, the loaded-model list and the model data; reads the file again.
    bool Reload();

    // The animated model of `modelName` with one level per name (levelCount of them), its motions loaded
    // once per model; null (with a log line) when a level or a motion cannot be loaded or the model has
    // no lines in the database. In low-memory mode the skeleton comes from the second name when there is
    // one.
    AnimatedModel* CreateAnimatedModel(const String& directory, const String* levelFileNames, int nameCount,
                                       const char* modelName, int levelCount);
    bool GetMotionFile(const char* modelName, int motionId, String& fileName) const;
    bool GetMotionInfo(const char* modelName, int motionId, String& fileName, int& triggerFrame1,
                       int& triggerFrame2) const;
    // The frame count of a loaded motion; -1 when the table has no entry for it.
    int GetMotionFrameCount(const String& motionFile) const;

    HashTable<String, MotionData*>* GetMotionTable() const { return mMotions.get(); }
    ModelDataManager* GetModelDataManager() const { return mModelDataManager.get(); }
    const std::vector<MotionRecord>* FindRecords(const char* modelName) const;
    // The line of a model's motion; null when there is none.
    const MotionRecord* FindRecord(const char* modelName, int motionId) const;
    void SetLowMemory(bool lowMemory) { mbLowMemory = lowMemory; }

private:
    void Release();

    std::string mFileName;
    std::map<std::string, std::vector<MotionRecord>, std::less<>> mRecords;
    std::unique_ptr<HashTable<String, MotionData*>> mMotions;
    std::unique_ptr<ModelDataManager> mModelDataManager;
    std::vector<std::string> mLoadedModels;
    bool mbLowMemory = false;
};

// The program's database: made by the application after its file finder, null before and after.
extern MotionDatabase* gMotionDatabase;
