// The text forms of creature models and their motions, as exported from a 3D package: the model reader
// reads a "POZ" file (materials, the bone hierarchy, and per mesh its vertices, vertex attributes, face
// groups and the vertex groups bound to bones) into one level of detail of an animated model; the
// motion reader reads a "MOT" file (one sequence, a transform controller per bone) into a MotionData and
// keeps it in the motion cache file ("DAM") beside it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "core/HashTable.h"
#include "core/String.h"
#include "models/Bone.h"

class DynamicModel;
class ModelData;
class ModelDataManager;
class MotionData;

using MotionTable = HashTable<String, MotionData*>;

// Points read from the files are turned into the game's axes: mode 0 (-x, z, -y) with the face corners
// reversed, mode 1 (x, -y, z), any other mode unchanged.
Vector3 ConvertAxes(int axisMode, const Vector3& p);
// A file rotation: its vector part converted like a point, then negated; w kept.
Quat ConvertRotation(int axisMode, const Quat& q);

class ModelTextReader
{
public:
    // The largest text model file read.
    static constexpr std::size_t kMaxFileBytes = 32u << 20;

    ModelTextReader(int axisMode, ModelDataManager* manager);
    ~ModelTextReader();

    void SetScale(const Vector3& scale) { mScale = scale; }
    // The bones of the first level, onto which a later level binds its vertices.
    void SetRoot(Bone* root) { mRoot = root; }

    // Reads "<fileName>.POZ" in `directory` as level `level` of `levelCount`; the first level also reads
    // the bone hierarchy into `bones`. False, with a log line, for a missing file or a token that is not
    // the one expected, a count or index beyond the data, a bone named twice or a number that is not
    // finite; nothing read is kept then.
    bool Read(const String& directory, const String& fileName, BoneTable* bones, int level, int levelCount,
              bool first);

    // After a successful read: the root (owned by the caller once taken), the level's model (owned by
    // the caller), its data (owned by the ModelDataManager when it took it, else by the caller), and the
    // number of bones.
    Bone* TakeRoot();
    std::unique_ptr<DynamicModel> TakeModel();
    std::unique_ptr<ModelData> TakeUnmanagedData();
    ModelData* GetModelData() const { return mDataView; }
    int32_t GetSkeletonValue() const { return mBoneCounter; }

private:
    struct Parse;

    int mAxisMode;
    ModelDataManager* mManager;
    Vector3 mScale{1.0f, 1.0f, 1.0f};
    Bone* mRoot = nullptr;
    bool mOwnsRoot = false;
    int32_t mBoneCounter = 0;
    std::unique_ptr<DynamicModel> mModel;
    std::unique_ptr<ModelData> mData;  // when the manager did not take it
    ModelData* mDataView = nullptr;
};

class MotionTextReader
{
public:
    static constexpr std::size_t kMaxFileBytes = 32u << 20;

    // `boneCount`: the rotation tracks of every motion of the skeleton.
    MotionTextReader(int axisMode, int boneCount);

    void SetScale(const Vector3& scale) { mScale = scale; }

    // Loads motion `key` (the file name when empty) into the table: from "<key>.DAM" in `directory`
    // while it is not older than "<key>.MOT", else from the text, which then writes the "DAM" file.
    // True at once when the table holds the key. False, with a log line, when neither can be read.
    bool Read(const String& directory, const String& fileName, MotionTable* motions, BoneTable* bones,
              bool flag, const String& key);

    // The text alone (no caches, no table).
    std::unique_ptr<MotionData> ReadText(const String& path, const String& name, BoneTable& bones) const;

private:
    int mAxisMode;
    int mBoneCount;
    Vector3 mScale{1.0f, 1.0f, 1.0f};
};
