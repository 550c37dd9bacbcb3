// One creature's skinned model: a DynamicModel per level of detail, the bone tree that moves their
// vertices, the bones by name, and the operations the game objects call by bone name (scale and
// rotation overrides, playing and queuing motions, stepping the animation, motion length and frame).
// Models are made by the motion database, which shares its motions and model data with them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "core/HashTable.h"
#include "core/String.h"
#include "models/Bone.h"

class DynamicModel;
class Model;
class ModelData;
class ModelDataManager;
class MotionData;

using MotionTable = HashTable<String, MotionData*>;

class AnimatedModel
{
public:
    static constexpr float kDefaultSecondsPerFrame = 1.0f / 30.0f;
    static constexpr float kDefaultFramesPerSecond = 30.0003f;
    // Cache files larger than this are not read.
    static constexpr std::size_t kMaxCacheBytes = 64u << 20;

    AnimatedModel(int readerOption, const Vector3& scale);
    ~AnimatedModel();
    AnimatedModel(const AnimatedModel&) = delete;
    AnimatedModel& operator=(const AnimatedModel&) = delete;

    // False when a count was set already; no models for n < 1.
    bool SetLevelCount(int n);
    int GetLevelCount() const { return levelCount; }

    // The caches beside the text model "<fileName>.POZ" in `directory`: "SKL" (the bone tree) and "CRP"
    // (a level's vertex lists, then its model data), used while they exist and are not older than the
    // text. Damaged caches are passed over with a log line.
    bool LoadSkeletonCache(const String& directory, const String& fileName);
    bool LoadLevelCache(const String& directory, const String& fileName, int level);
    // Reads the text model (the bones too when `first`) and writes the caches.
    bool LoadLevelText(const String& directory, const String& fileName, int level, bool first);
    // The caches when they serve, else the text.
    bool LoadLevel(const String& directory, const String& fileName, int level);
    // Motion `key` (the file name when empty) into the shared table, from "<fileName>.MOT"/"DAM".
    bool LoadMotion(const String& directory, const String& fileName, const String& key);

    // The empty name is the root; false for a bone the model does not have. A change marks the bones
    // changed until the next skinned step.
    bool SetBoneScale(const Vector3& scale, const String& boneName, bool withDescendants);
    bool SetBoneRotation(const String& boneName, const Quat& rotation, float weight);
    // Nothing happens (false) for a bone or motion key that is not known, or while the bone is switching
    // motions (Bone::PlayMotion, Bone::QueueMotion).
    bool PlayMotion(const String& motionKey, bool loop, int frame, const String& boneName, float offset);
    bool QueueMotion(const String& motionKey, bool loop, bool blend, int frame, const String& boneName,
                     float offset, bool onlyIfDifferent);
    // Steps every bone to `time` (seconds), poses the bones and skins the current level. With `keepPoses`
    // the poses are only kept, and applied when the model is drawn or its bones change (ApplyKeptPoses):
    // what is then read is what posing at every step would have left. A step without posing while only
    // the root's chain plays steps that chain alone, and the bones below take the step's time when they
    // are next stepped, posed or handed out (FindBone by name, GetRoot, GetBoneTable).
    void Animate(float time);
    // Poses and skins with the poses kept since the last one; whoever reads the bones or the vertices
    // outside drawing calls this first.
    void ApplyKeptPoses();
    // From the named bone towards the root, the first bone that plays: its motion's frame count, its
    // frame; 0 when none plays.
    int GetMotionLength(const String& boneName) const;
    float GetMotionFrame(const String& boneName) const;

    // Drawing: the current level's model (null before it is loaded).
    Model* GetLevelModel(int level) const;
    Model* GetCurrentModel() const { return GetLevelModel(currentLevel); }
    void SetCurrentLevel(int level);
    // Draws the current level as it was last stepped (Model::DrawAt); false without one.
    bool DrawAt(const Vector3& position, const Quat& rotation, const Vector3& scale, uint32_t lists);

    Bone* FindBone(const String& boneName) const;
    Bone* GetRoot() const
    {
        HandOutBones();
        return root;
    }
    BoneTable* GetBoneTable() const
    {
        HandOutBones();
        return bones.get();
    }
    // The rotation tracks every motion of this skeleton has: one past the largest track index.
    int GetTrackCount() const;
    // The frame rate of the animation (game objects use 35).
    void SetFrameRate(float framesPerSecond);

    int32_t levelCount = 0;
    std::vector<std::unique_ptr<DynamicModel>> models;
    int32_t currentLevel = -1;
    uint8_t levelChanged = 0;
    uint8_t bonesChanged = 0;
    std::unique_ptr<BoneTable> bones;
    Bone* root = nullptr;
    int32_t skeletonValue = 0;
    Vector3 scale;
    int32_t readerOption;
    MotionTable* motions = nullptr;
    float secondsPerFrame = kDefaultSecondsPerFrame;
    float framesPerSecond = kDefaultFramesPerSecond;
    uint8_t scaleBones = 0;
    Vector3 poseScale{0.0f, 0.0f, 0.0f};
    uint8_t stepFrames = 0;
    uint8_t forward = 1;
    uint8_t skin = 1;
    uint8_t pose = 1;
    uint8_t keepPoses = 0;
    ModelDataManager* modelDataManager = nullptr;

private:
    // A new empty bone table (the old one may name bones of a tree that was thrown away).
    void ResetBones();
    void SetLevelData(int level, std::unique_ptr<DynamicModel> model, std::unique_ptr<ModelData> owned);

    // Model data that no manager took (the models point into it).
    std::vector<std::unique_ptr<ModelData>> mOwnedData;
    // The bones keep poses, to be applied with these arguments.
    bool mPosesKept = false;
    AnimateArgs mKeptArgs;
    // Every bone below the root's chain is idle (Bone::SubtreesIdle) since it was last found so, and no
    // bone was handed out since.
    mutable bool mBelowTopIdle = false;
    // Steps of the root's chain alone owe the bones below it this last time.
    mutable bool mTimeOwedBelowTop = false;
    float mTimeBelowTop = 0.0f;
    void GiveTimeBelowTop() const;
    void HandOutBones() const;
    // A new tree: nothing is known of its bones, and nothing is owed them.
    void ForgetBelowTop();
};
