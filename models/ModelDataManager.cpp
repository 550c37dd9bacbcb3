/*
 * Maps model file names to shared ModelData and StaticModel objects, creating each on first
 * request and handing out the same pointer afterwards. A request first looks in a mapping and, on
 * a miss, finds the file and parses the source or loads its cache file, then inserts the result.
 * GetStaticModel builds on the three GetModelData functions, so a model refers to data this
 * manager owns. The mappings hold raw owning pointers: callers must not delete what they get, and
 * Clear ends the life of every pointer handed out.
 */
#include "models/ModelDataManager.h"

#include <optional>
#include <sstream>
#include <string>

#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/Stopwatch.h"
#include "models/ByteCursor.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/ReadSOB.h"
#include "platform/sys/FileSystem.h"

namespace
{
Filename Lower(const Filename& name)
{
    Filename lower(name);
    lower.ToLower();
    return lower;
}

String LowerExtension(const Filename& name)
{
    String extension = name.GetExtension();
    extension.ToLower();
    return extension;
}
}  // namespace

ModelManager::~ModelManager()
{
    DeleteAll();
}

void ModelManager::DeleteAll()
{
    // The value is copied out before RemoveHead, because the pair belongs to the entry being
    // removed. Removing before deleting also means the list does not hold a dead pointer while the
    // model's destructor runs.
    while (const Pair* pair = GetHead())
    {
        Model* model = pair->mValue;
        RemoveHead();
        delete model;
    }
}

ModelDataManager::ModelDataManager() : mRead3ds(std::make_unique<Read3ds>()) {}

ModelDataManager::~ModelDataManager()
{
    Clear();
}

void ModelDataManager::Clear()
{
    // Models go before the data they may point to.
    mStaticModels.DeleteAll();
    mModels.DeleteAll();
    while (const Pair* pair = GetHead())
    {
        ModelData* data = pair->mValue;
        RemoveHead();
        delete data;
    }
}

ModelData* ModelDataManager::FindModelData(const Filename& key) const
{
    const Pair* pair = Find(key);
    return pair ? pair->mValue : nullptr;
}

bool ModelDataManager::AddModelData(const Filename& key, ModelData* data)
{
    // An existing entry is kept rather than replaced, since others may already hold its pointer.
    if (Find(key))
        return false;
    Insert(key, data);
    return true;
}

// A hit returns before the extension or flip is looked at, so flip only matters to the call that
// creates the model. A later call with the other flip value gets the model as it stands.
StaticModel* ModelDataManager::GetStaticModel(const Filename& name, bool flip)
{
    const Filename lower = Lower(name);
    const Filename key = lower.GetBaseName();
    if (const auto* pair = mStaticModels.Find(key))
        return static_cast<StaticModel*>(pair->mValue);

    // Taken from the lowercased name so that the comparisons below match "3DS" as well as "3ds".
    const String extension = lower.GetExtension();
    ModelData* data = nullptr;
    Filename found;
    if ((extension == "map" || extension == "sob" || extension == "3ds") && FindProgramFile(found, name))
    {
        if (extension == "3ds")
            data = GetModelData3ds(name);
        else if (extension == "sob")
            data = GetModelDataSob(name);
        else
            data = GetModelDataMap(name);
    }
    // Null covers an extension outside the three, a file that was not found and a reader that
    // failed. Nothing is inserted then, so a later call tries again.
    if (!data)
    {
        LogLine("Unable to read the StaticModel for file ", lower, ".");
        return nullptr;
    }
    auto model = std::make_unique<StaticModel>();
    model->SetModelData(data);
    model->mBounds = data->mBounds;
    model->mName = found.GetFileName();
    // The name takes this extension whichever of the three kinds of file was read.
    model->mName.SetExtension("3DS");
    StaticModel* shared = model.release();
    mStaticModels.Insert(key, shared);
    if (flip)
        shared->FlipWinding();
    return shared;
}

ModelData* ModelDataManager::GetModelData3ds(const Filename& name)
{
    const Filename lower = Lower(name);
    const Filename key = lower.GetBaseName();
    if (ModelData* cached = FindModelData(key))
        return cached;
    // Without a source there is nothing to convert (and no cache file to put beside it).
    Filename source;
    if (!FindProgramFile(source, lower))
        return nullptr;
    auto data = std::make_unique<ModelData>();
    if (!ReadSource(*data, source))
        return nullptr;
    Stopwatch cleaning;
    cleaning.Start();
    // Cleaning comes before writing, so the cache file holds tidied geometry and GetModelDataMap
    // can skip Clean when it loads one.
    data->Clean();
    cleaning.Stop();
    cleaning.Report("\t\t\tCleaning model data");
    // A failed write is only logged; the data in memory is still shared and returned.
    WriteCacheFile(*data, source);
    data->CalculateFaceNormals();
    ModelData* shared = data.release();
    Insert(key, shared);
    return shared;
}

ModelData* ModelDataManager::GetModelDataMap(const Filename& name)
{
    if (ModelData* cached = FindModelData(name))
        return cached;
    Filename cacheName(name);
    cacheName.SetExtension(mCacheExtension.CStr());
    Filename foundCache;
    Filename foundSource;
    const bool hasCache = FindProgramFile(foundCache, cacheName);
    const bool hasSource = FindProgramFile(foundSource, name);

    std::unique_ptr<ModelData> data;
    // The cache is used when there is no source, or when the source is older than it. If it turns
    // out unreadable, data stays null and the source is tried below.
    if (hasCache && (!hasSource || foundSource.IsOlderThan(foundCache)))
        data.reset(ReadCacheFile(foundCache));
    if (!data)
    {
        data = std::make_unique<ModelData>();
        Stopwatch reading;
        reading.Start();
        // A failed read may have filled part of the object, so a fresh empty one takes its place.
        // The function therefore still returns an object, not null.
        if (hasSource && !ReadSource(*data, foundSource))
            data = std::make_unique<ModelData>();
        reading.Stop();
        reading.Report("\t\t\tReading model data");
        Stopwatch cleaning;
        cleaning.Start();
        data->Clean();
        cleaning.Stop();
        cleaning.Report("\t\t\tCleaning model data");
    }
    // Face records in a cache file hold indices, material and group but no normals, so loaded data
    // needs them computed here.
    data->CalculateFaceNormals();
    Filename key(name);
    key.SetExtension("MAP");
    ModelData* shared = data.release();
    Insert(key, shared);
    return shared;
}

ModelData* ModelDataManager::GetModelDataSob(const Filename& name)
{
    const Filename lower = Lower(name);
    const Filename key = lower.GetBaseName();
    if (ModelData* cached = FindModelData(key))
        return cached;
    Filename found;
    if (!FindProgramFile(found, lower))
        return nullptr;
    // The whole file is read up to a size limit, and the reader then parses it from memory.
    const std::optional<std::string> bytes = platform::ReadWholeFile(found.CStr(), ReadSOB::kMaxFileBytes);
    if (!bytes)
    {
        LogLine("ReadSOB: ", found, " cannot be read or is larger than ", ReadSOB::kMaxFileBytes, " bytes");
        return nullptr;
    }
    ReadSOB reader;
    reader.SetFileName(found);
    ByteCursor in(*bytes);
    // The header must be read first: ReadBody continues from where it leaves the cursor.
    if (!reader.ReadHeader(in))
        return nullptr;
    auto data = std::make_unique<ModelData>();
    if (!reader.ReadBody(in, *data))
        return nullptr;
    ModelData* shared = data.release();
    Insert(key, shared);
    return shared;
}

bool ModelDataManager::ReadSource(ModelData& data, const Filename& found)
{
    const String extension = LowerExtension(found);
    if (extension == "3ds")
        return mRead3ds->Read(found, data);
    if (extension == "sob")
    {
        const ModelData* sob = GetModelDataSob(found);
        if (!sob)
            return false;
        // The sob data is a shared entry, so the caller gets a copy that it can clean without
        // changing what other users see.
        data = *sob;
    }
    return true;
}

void ModelDataManager::WriteCacheFile(const ModelData& data, const Filename& source) const
{
    Filename cacheName(source);
    cacheName.SetExtension(mCacheExtension.CStr());
    // The cache is built in memory first, so a failure in WriteCache stops before the file on disk
    // is touched.
    std::ostringstream out(std::ios::binary);
    if (!data.WriteCache(out) || !platform::WriteFileAtomically(cacheName.CStr(), out.str()))
    {
        LogLine("The model cache file ", cacheName, " could not be written");
    }
}

ModelData* ModelDataManager::ReadCacheFile(const Filename& found) const
{
    const std::optional<std::string> bytes = platform::ReadWholeFile(found.CStr(), kMaxCacheBytes);
    if (!bytes)
    {
        LogLine("The model cache file ", found, " cannot be read or is larger than ", kMaxCacheBytes,
                " bytes");
        return nullptr;
    }
    std::istringstream in(*bytes, std::ios::binary);
    auto data = std::make_unique<ModelData>();
    if (!data->ReadCache(in))
        return nullptr;
    // Ownership passes to the caller, which must hold or delete the raw pointer.
    return data.release();
}

ModelDataManager* TheModelDataManager()
{
    Renderer& renderer = TheRenderer();
    if (!renderer.mMaterialManager)
        return nullptr;
    if (!renderer.mModelPart)
        renderer.mModelPart = std::make_unique<ModelDataManager>();
    // The cast is unchecked, so mModelPart must hold nothing but a ModelDataManager.
    return static_cast<ModelDataManager*>(renderer.mModelPart.get());
}
