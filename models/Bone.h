// The bones of an animated model: a tree linked by parent, next sibling and first child. Each bone
// keeps its rest pose, the vertices of each level of detail that follow it (in its own space), and the
// motion that plays on it. Every frame the tree is stepped from the root: motion time advances, the
// switch to a queued motion is blended in, each bone is posed from the tracks and its vertices are
// written straight into the lit vertices of the level's DynamicModel.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "common/math/Quat.h"
#include "common/math/Transform.h"
#include "common/math/Vector3.h"
#include "core/HashTable.h"
#include "core/String.h"

class Bone;
class Model;
class ModelData;
class MotionData;

using BoneTable = HashTable<String, Bone*>;

// The vertices of one level of detail that follow a bone.
struct BoneLevel
{
    ModelData* modelData = nullptr;
    Model* model = nullptr;
    std::vector<int32_t> vertexIndices;  // ModelData vertices
    std::vector<Vector3> localVertices;  // the same vertices in the bone's rest space
};

// A sphere, and a capsule along the bone's own y axis.
struct BoneBounds
{
    Vector3 center{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    Vector3 segmentStart{0.0f, 0.0f, 0.0f};
    Vector3 segmentEnd{0.0f, 0.0f, 0.0f};
    float segmentRadius = 0.0f;
};

// The motion a bone hands down to its subtree.
struct MotionState
{
    float frame = 0.0f;
    const MotionData* motion = nullptr;
    const MotionData* next = nullptr;
    float progress = 0.0f;
    float weight = 0.0f;
};

// What one step of the tree is asked to do.
struct AnimateArgs
{
    float time = 0.0f;
    float rate = 30.0f;  // frames per second
    int level = 0;
    bool pose = true;
    bool skin = true;
    bool scaleBones = false;
    Vector3 poseScale{1.0f, 1.0f, 1.0f};
    bool stepFrames = false;
    bool forward = true;
    // Poses are kept to be applied later instead of at once (Bone::AnimateKeepingPoses); the flag is set
    // when a bone that keeps a pose cannot be posed while its parent is.
    bool keep = false;
    bool* keptPoseLeftBehind = nullptr;
};

class alignas(64) Bone
{
public:
    // The longest time step a bone takes at once (seconds).
    static constexpr float kMaxStep = 600.0f;

    Bone() = default;
    // Destroys the first child's subtree and the next sibling's chain.
    ~Bone();
    Bone(const Bone&) = delete;
    Bone& operator=(const Bone&) = delete;

    // Gives this bone, its subtree and its siblings n empty level records; false when a bone already
    // has levels or n < 1.
    bool SetLevelCount(int n);
    int GetLevelCount() const { return static_cast<int>(mLevels.size()); }
    BoneLevel* GetLevel(int level);
    bool AddVertex(int32_t vertexIndex, int level);
    // Empties a level's vertex lists here, in the subtree and in the siblings.
    void ClearLevel(int level);
    // Rest pose in model space, the vertices of the level in each bone's rest space, and (level 0) the
    // bounds; for this bone, its subtree and its siblings.
    void BindLevel(ModelData* data, Model* model, int level);
    // Stores the data and model in the level record here, in the subtree and in the siblings.
    void SetLevelModel(ModelData* data, Model* model, int level);
    // Scale of this bone's offset and vertices; with descendants also the whole subtree.
    void SetScale(const Vector3& scale, bool withSiblings, bool withDescendants);

    // Both refuse (false) while a switch of this bone is under way; QueueMotion with onlyIfDifferent
    // leaves a motion that already plays (or is being switched to) as it is, and answers true.
    bool PlayMotion(const MotionData* motion, bool loop, int frame, float offset);
    bool QueueMotion(const MotionData* motion, bool loop, int frame, bool blend, float offset,
                     bool onlyIfDifferent);
    // From this bone towards the root, the first bone that plays a motion: its frame count / frame.
    int GetMotionLength() const;
    float GetMotionFrame() const;

    // One step of this bone, its subtree and its siblings.
    void Animate(const AnimateArgs& args, const MotionState& inherited, bool stop);
    // One step of the tree from this root that keeps each bone's pose to be applied later instead of
    // posing it. `kept` are the arguments of the poses kept so far (null when none wait); those are applied
    // first when this step's would not leave what posing at every step would have.
    void AnimateKeepingPoses(const AnimateArgs& args, const AnimateArgs* kept);
    // Poses (and skins) every bone that keeps a pose, parents before children, as the steps that kept
    // them would have; the bones then keep none.
    void ApplyKeptPoses(const AnimateArgs& args);
    // Whether every bone below this bone and its siblings neither plays nor switches motions.
    bool SubtreesIdle() const;
    // A step without posing of this bone and its siblings, when the bones below them are idle: all Animate
    // would do to those is set their last time, which is left to SetSubtreeTimes.
    void StepTopWithoutPosing(const AnimateArgs& args);
    // Every bone below this bone and its siblings takes `time` as its last.
    void SetSubtreeTimes(float time);

    // The number of bones in this bone's subtree and sibling chain.
    int CountBones() const;

    // The skeleton cache: the bone tree, sibling record first, then the child's, then the bone's own
    // fields. Reading enters every bone in the table; it refuses (log line, false) more than
    // MotionData::kMaxBones bones in all, a name met twice, numbers that are not finite and a short file.
    void WriteTree(std::ostream& out) const;
    bool ReadTree(std::istream& in, BoneTable& bones);
    // One level's vertex lists: this bone, its sibling chain, then its child's subtree. Reading refuses
    // counts beyond the file or `vertexLimit`, indices outside 0 .. vertexLimit - 1 and numbers that are
    // not finite (a refused read leaves the level's lists empty).
    void WriteLevel(std::ostream& out, int level) const;
    bool ReadLevel(std::istream& in, int level, int32_t vertexLimit);

    // What every step of every bone reads and writes, in the bone's first cache line, and the poses a
    // step keeps, in the second: a skeleton steps its motions without touching the rest.
    Bone* nextSibling = nullptr;
    Bone* firstChild = nullptr;
    const MotionData* currentMotion = nullptr;
    const MotionData* nextMotion = nullptr;
    float frame = 0.0f;
    float lastTime = 0.0f;
    float transitionFrames = 0.0f;
    float transitionProgress = 0.0f;
    int32_t trackIndex = -1;
    uint8_t playing = 0;
    uint8_t loop = 0;
    uint8_t nextLoop = 0;
    uint8_t blend = 0;
    uint8_t transitionActive = 0;
    uint8_t keepsPose = 0;
    uint8_t stepPosed = 0;
    // The pose kept to be applied when the bone is read, and this step's.
    alignas(64) MotionState keptPose;
    MotionState stepPose;

    Bone* parent = nullptr;
    const MotionData* previousMotion = nullptr;
    Vector3 restPosition{0.0f, 0.0f, 0.0f};
    Quat restRotation;
    Transform transform;
    Vector3 position{0.0f, 0.0f, 0.0f};
    Quat rotation;
    Quat worldRotation;
    String name;
    Quat overrideRotation;
    float overrideWeight = 0.0f;
    uint8_t scaleSet = 0;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    std::unique_ptr<BoneBounds> bounds = std::make_unique<BoneBounds>();

private:
    // Advances this bone's own motion and poses it; false when it has no motion to hand down (it
    // stopped, or nothing is current).
    bool Step(const AnimateArgs& args, const MotionState& inherited, MotionState& own);
    void Pose(const MotionState& state, const AnimateArgs& args);
    // Poses now, or keeps the state for later when the step asks for that.
    void PoseOrKeep(const MotionState& state, const AnimateArgs& args);
    // Whether Pose would move the bone for this state (it leaves the bone as it was otherwise).
    bool CanPose(const MotionState& state) const;
    // Each bone that could be posed in the step keeps the step's pose, replacing the one it kept.
    void KeepStepPoses();
    void Skin(const BoneLevel& level, const Vector3* vertexScale) const;
    // The motion at `frame`, blended towards the next motion; false when the motion has no value there.
    bool BlendedPosition(const MotionState& state, Vector3& out) const;
    bool BlendedRotation(const MotionState& state, Quat& out) const;
    void ComputeBounds();
    bool ReadOne(std::istream& in, BoneTable& bones, int& count);
    bool ReadLevelOne(std::istream& in, int level, int32_t vertexLimit);

    std::vector<BoneLevel> mLevels;
};
