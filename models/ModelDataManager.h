// Turns model file names into shared objects: one ModelData per model file and one StaticModel per model
// name, read by extension ("sob", "3ds", or "map" from the model cache file "CMF" beside it). Converted 3DS
// geometry is written to its model cache file so that a later run can load it without parsing.
#pragma once

#include <memory>
#include <string_view>

#include "common/renderer/RendererPart.h"
#include "core/Filename.h"
#include "core/Mapping.h"
#include "core/String.h"
#include "models/Read3ds.h"

class Model;
class ModelData;
class StaticModel;

// Models by name; the entries own their models.
class ModelManager : public Mapping<Filename, Model*>
{
public:
    ModelManager() = default;
    ~ModelManager() override;
    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    // Deletes every model and empties the list.
    void DeleteAll();
};

// The model-data cache: entries own their ModelData.
class ModelDataManager : public Mapping<Filename, ModelData*>, public RendererPart
{
public:
    // Model cache files larger than this are not read.
    static constexpr std::size_t kMaxCacheBytes = 64u << 20;

    ModelDataManager();
    ~ModelDataManager() override;
    ModelDataManager(const ModelDataManager&) = delete;
    ModelDataManager& operator=(const ModelDataManager&) = delete;

    // Every model of both model managers, then every ModelData.
    void Clear();

    // The shared model of a model file (not owned by the caller), flipped once when first made with
    // flip; null, with the line "Unable to read the StaticModel for file <name>.", when it cannot be
    // read.
    StaticModel* GetStaticModel(const Filename& name, bool flip);
    ModelData* FindModelData(const Filename& key) const;
    // Appends (key, data), taking ownership, unless the key is there already (then data is not taken:
    // the caller keeps it). True when taken.
    bool AddModelData(const Filename& key, ModelData* data);

    // The data of a 3DS file, read from the source and written to its model cache file; null when the
    // source is damaged.
    ModelData* GetModelDataMap(const Filename& name);
    ModelData* GetModelData3ds(const Filename& name);
    ModelData* GetModelDataSob(const Filename& name);
    // Fills data from a found source by its extension ("3ds" or "sob"; any other leaves it empty).
    // False when the source is damaged.
    bool ReadSource(ModelData& data, const Filename& found);

    ModelManager& GetStaticModels() { return mStaticModels; }

private:
    // Writes the data to the model cache file beside a found source (whole or not at all).
    void WriteCacheFile(const ModelData& data, const Filename& source) const;
    // A model cache file's data, or null when it cannot be read or is not a cache of this version.
    ModelData* ReadCacheFile(const Filename& found) const;

    std::unique_ptr<Read3ds> mRead3ds;
    String mCacheExtension{"CMF"};
    ModelManager mStaticModels;
    ModelManager mModels;  // emptied with the shared models; nothing fills it yet
};

// The renderer's shared model data, made on first use while the renderer's managers exist (null while they
// are gone) and deleted with them.
ModelDataManager* TheModelDataManager();
