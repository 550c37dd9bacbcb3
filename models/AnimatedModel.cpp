/*
 * Loads a boned model level by level, adds motions, and steps and draws it. SetLevelCount comes
 * first, then LoadLevel, which prefers the binary caches (SKL for the skeleton, CRP for a level)
 * and falls back to the text reader, which writes them anew; motions need the skeleton. Animate
 * may put off work: the time of idle bones below the top, and poses that are kept instead of
 * applied. GiveTimeBelowTop and ApplyKeptPoses make up for that, and have to run before anything
 * relies on the bones or the skin.
 */
#include "models/AnimatedModel.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/Filename.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/ModelDataManager.h"
#include "models/MotionData.h"
#include "models/TextModelReader.h"
#include "platform/sys/FileSystem.h"

namespace
{
// A model's source and caches share one name and differ in the extension alone.
Filename InDirectory(const String& directory, const String& name, const char* extension)
{
    Filename file(name);
    file.SetExtension(extension);
    file.SetDirectory(directory.CStr());
    return file;
}

// A cache that exists and is not older than its text source (a missing source leaves the cache usable).
bool CacheServes(const Filename& cache, const Filename& source)
{
    return cache.Exists() && !(source.Exists() && cache.IsOlderThan(source));
}

// Goes along the siblings and down into the children; -1 for no bone, which makes GetTrackCount
// answer 0.
int MaxTrack(const Bone* bone)
{
    int most = -1;
    for (; bone; bone = bone->nextSibling)
    {
        most = std::max(most, static_cast<int>(bone->trackIndex));
        if (bone->firstChild)
            most = std::max(most, MaxTrack(bone->firstChild));
    }
    return most;
}

// The highest vertex that the bones bind at this level, or -1 when they bind none, so that a
// single comparison with the vertex count checks them all.
int32_t MaxVertexIndex(Bone* bone, int level)
{
    int32_t most = -1;
    for (; bone; bone = bone->nextSibling)
    {
        if (const BoneLevel* record = bone->GetLevel(level))
        {
            for (int32_t index : record->vertexIndices)
                most = std::max(most, index);
        }
        if (bone->firstChild)
            most = std::max(most, MaxVertexIndex(bone->firstChild, level));
    }
    return most;
}
}  // namespace

AnimatedModel::AnimatedModel(int option, const Vector3& modelScale) : scale(modelScale), readerOption(option)
{
    ResetBones();
    if (secondsPerFrame != kDefaultSecondsPerFrame)
        secondsPerFrame = kDefaultSecondsPerFrame;
    if (framesPerSecond != kDefaultFramesPerSecond)
        framesPerSecond = kDefaultFramesPerSecond;
}

AnimatedModel::~AnimatedModel()
{
    delete root;
    // The models go before the data they point into.
    models.clear();
    mOwnedData.clear();
}

// Puts an empty name table in place of the old one. After a failed read the old table may still
// name bones of the tree that was given up. Kept poses are dropped here, not applied.
void AnimatedModel::ResetBones()
{
    // The tree stays; the new table may hand out its bones.
    HandOutBones();
    mPosesKept = false;
    bones = std::make_unique<BoneTable>(String(), nullptr, MotionData::kMaxBones);
}

// A count above 0 can be set once, as later calls are refused. A value below 1 sets 0 and leaves
// the way open for another call.
bool AnimatedModel::SetLevelCount(int n)
{
    if (levelCount != 0 || !models.empty())
        return false;
    levelCount = n < 1 ? 0 : n;
    models.resize(static_cast<size_t>(levelCount));
    return true;
}

void AnimatedModel::SetFrameRate(float rate)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (!(rate > 0.0f))
        return;
    framesPerSecond = rate;
    secondsPerFrame = 1.0f / rate;
}

// The level is not checked here, so callers must have done it. Data handed over stays in
// mOwnedData until the destructor, because models point into it.
void AnimatedModel::SetLevelData(int level, std::unique_ptr<DynamicModel> model,
                                 std::unique_ptr<ModelData> owned)
{
    models[static_cast<size_t>(level)] = std::move(model);
    if (owned)
        mOwnedData.push_back(std::move(owned));
}

// Reads the tree into a bone of its own and replaces `root` only once all of it has been read, so
// a damaged cache leaves the present skeleton standing.
bool AnimatedModel::LoadSkeletonCache(const String& directory, const String& fileName)
{
    const Filename cache = InDirectory(directory, fileName, "SKL");
    if (!CacheServes(cache, InDirectory(directory, fileName, "POZ")))
        return false;
    const std::optional<std::string> bytes = platform::ReadWholeFile(cache.CStr(), kMaxCacheBytes);
    if (!bytes)
    {
        LogLine("AnimatedModel: ", cache, " cannot be read or is larger than ", kMaxCacheBytes, " bytes");
        return false;
    }
    std::istringstream in(*bytes, std::ios::binary);
    auto made = std::make_unique<Bone>();
    uint32_t value = 0;
    // Must read in the order LoadLevelText writes: the 32-bit value, then the tree. The bones get
    // room for at least one level, even before a level count is set.
    if (!binio::ReadU32(in, value) || !made->ReadTree(in, *bones) ||
        !made->SetLevelCount(std::max(levelCount, 1)))
    {
        LogLine("AnimatedModel: the skeleton cache ", cache, " is damaged and passed over");
        // The half-read tree goes while the table it was read with still exists; only then is the
        // table replaced.
        made.reset();
        ResetBones();
        return false;
    }
    delete root;
    root = made.release();
    // What was noted about idle bones and owed time belonged to the old tree.
    ForgetBelowTop();
    skeletonValue = static_cast<int32_t>(value);
    return true;
}

bool AnimatedModel::LoadLevelCache(const String& directory, const String& fileName, int level)
{
    // Done before any check, so the directory is searched from now on even if this cache turns out
    // to be unusable.
    if (gFileFinder)
        gFileFinder->AddSearchPath(directory);
    if (!root || level < 0 || level >= levelCount)
        return false;
    const Filename cache = InDirectory(directory, fileName, "CRP");
    if (!CacheServes(cache, InDirectory(directory, fileName, "POZ")))
        return false;
    const std::optional<std::string> bytes = platform::ReadWholeFile(cache.CStr(), kMaxCacheBytes);
    if (!bytes)
    {
        LogLine("AnimatedModel: ", cache, " cannot be read or is larger than ", kMaxCacheBytes, " bytes");
        return false;
    }
    std::istringstream in(*bytes, std::ios::binary);
    // Data the manager already has under this name is shared, and the copy in the file is then not
    // read.
    ModelData* shared = modelDataManager ? modelDataManager->FindModelData(Filename(fileName)) : nullptr;
    std::unique_ptr<ModelData> read;
    // The bones' bindings come before the model data in the file, as LoadLevelText writes them.
    bool ok = root->ReadLevel(in, level, INT32_MAX);
    if (ok && !shared)
    {
        read = std::make_unique<ModelData>();
        ok = read->ReadCache(in);
    }
    ModelData* data = shared ? shared : read.get();
    // Indices count from 0, so with 100 vertices the highest allowed is 99. Without this test a
    // damaged file could make skinning reach past the vertices.
    if (ok && MaxVertexIndex(root, level) >= data->GetVertexCount())
    {
        LogLine("AnimatedModel: ", cache, " binds vertices its model does not have");
        ok = false;
    }
    if (!ok)
    {
        LogLine("AnimatedModel: the level cache ", cache, " is damaged and passed over");
        // Takes back the bindings read so far, so that the text reader does not start from half a
        // level.
        root->ClearLevel(level);
        return false;
    }
    auto model = std::make_unique<DynamicModel>();
    model->SetModelData(data);
    root->SetLevelModel(data, model.get(), level);
    // If the manager accepts the data it owns it from here, and release() prevents a second
    // delete. Otherwise `read` still holds it and SetLevelData keeps it with this model.
    if (read && modelDataManager && modelDataManager->AddModelData(Filename(fileName), read.get()))
        read.release();
    SetLevelData(level, std::move(model), std::move(read));
    return true;
}

// With `first` the text also supplies the skeleton and both caches are written; otherwise the
// level is bound to the existing root and only its own cache is written.
bool AnimatedModel::LoadLevelText(const String& directory, const String& fileName, int level, bool first)
{
    if (level < 0 || level >= levelCount || (!first && !root))
        return false;
    ModelTextReader reader(readerOption, modelDataManager);
    reader.SetScale(scale);
    if (!first)
        reader.SetRoot(root);
    if (!reader.Read(directory, fileName, bones.get(), level, levelCount, first))
    {
        // The failed read may have left names in the table for bones that this model does not
        // keep.
        if (first)
            ResetBones();
        return false;
    }
    std::unique_ptr<DynamicModel> model = reader.TakeModel();
    ModelData* data = reader.GetModelData();
    if (first)
    {
        delete root;
        root = reader.TakeRoot();
        ForgetBelowTop();
        skeletonValue = reader.GetSkeletonValue();
        std::ostringstream out(std::ios::binary);
        binio::WriteU32(out, static_cast<uint32_t>(skeletonValue));
        root->WriteTree(out);
        const Filename skeleton = InDirectory(directory, fileName, "SKL");
        // A failed write is only logged: the model in memory is complete, and a later load can go
        // back to the text.
        if (!platform::WriteFileAtomically(skeleton.CStr(), out.str()))
            LogLine("AnimatedModel: the skeleton cache ", skeleton, " could not be written");
    }
    std::ostringstream out(std::ios::binary);
    // Bindings first, then the model data: LoadLevelCache reads them in this order, so the two
    // must change together.
    root->WriteLevel(out, level);
    data->WriteCache(out);
    const Filename levelCache = InDirectory(directory, fileName, "CRP");
    if (!platform::WriteFileAtomically(levelCache.CStr(), out.str()))
        LogLine("AnimatedModel: the level cache ", levelCache, " could not be written");
    SetLevelData(level, std::move(model), reader.TakeUnmanagedData());
    return true;
}

bool AnimatedModel::LoadLevel(const String& directory, const String& fileName, int level)
{
    if (level < 0 || level >= levelCount)
        return false;
    bool first = root == nullptr;
    // Once the cache has given the skeleton, the text reader must add to it and not build another,
    // even if the level's own cache fails next.
    if (first && LoadSkeletonCache(directory, fileName))
        first = false;
    if (!first && LoadLevelCache(directory, fileName, level))
        return true;
    return LoadLevelText(directory, fileName, level, first);
}

// Tracks count from 0, so a highest index of 19 means 20 tracks.
int AnimatedModel::GetTrackCount() const
{
    return MaxTrack(root) + 1;
}

bool AnimatedModel::LoadMotion(const String& directory, const String& fileName, const String& key)
{
    if (levelCount < 1 || !root)
        return false;
    // Every motion carries a rotation track for each track of the skeleton.
    MotionTextReader reader(readerOption, GetTrackCount());
    reader.SetScale(scale);
    return reader.Read(directory, fileName, motions, bones.get(), true, key);
}

// An empty name means the root, returned before HandOutBones, so work put off below the top stays
// put off. For any other name the owed time is given first, as the caller may read the bone or set
// it playing.
Bone* AnimatedModel::FindBone(const String& boneName) const
{
    if (boneName.IsEmpty())
        return root;
    HandOutBones();
    return bones ? bones->Lookup(boneName) : nullptr;
}

bool AnimatedModel::SetBoneScale(const Vector3& value, const String& boneName, bool withDescendants)
{
    Bone* bone = FindBone(boneName);
    if (!bone)
        return false;
    // Poses kept so far were made with the old scale, so they are applied before it changes.
    // Setting the same scale again skips this, except with descendants, whose scales are not
    // compared here.
    if (!bone->scaleSet || bone->scale.x != value.x || bone->scale.y != value.y || bone->scale.z != value.z ||
        withDescendants)
    {
        ApplyKeptPoses();
        bonesChanged = 1;
    }
    bone->SetScale(value, false, withDescendants);
    return true;
}

bool AnimatedModel::SetBoneRotation(const String& boneName, const Quat& rotation, float weight)
{
    Bone* bone = FindBone(boneName);
    if (!bone)
        return false;
    if (bone->overrideWeight != weight || bone->overrideRotation.x != rotation.x ||
        bone->overrideRotation.y != rotation.y || bone->overrideRotation.z != rotation.z ||
        bone->overrideRotation.w != rotation.w)
    {
        // As with the scale, the kept poses have to be applied while the old override is still in
        // place.
        ApplyKeptPoses();
        bonesChanged = 1;
    }
    bone->overrideRotation = rotation;
    bone->overrideWeight = weight;
    return true;
}

// Starts nothing and answers false when either the bone or the motion is unknown, which includes a
// model with no motions loaded.
bool AnimatedModel::PlayMotion(const String& motionKey, bool loop, int frame, const String& boneName,
                               float offset)
{
    Bone* bone = FindBone(boneName);
    const MotionData* motion = motions ? motions->Lookup(motionKey) : nullptr;
    if (!bone || !motion)
        return false;
    return bone->PlayMotion(motion, loop, frame, offset);
}

bool AnimatedModel::QueueMotion(const String& motionKey, bool loop, bool blend, int frame,
                                const String& boneName, float offset, bool onlyIfDifferent)
{
    Bone* bone = FindBone(boneName);
    const MotionData* motion = motions ? motions->Lookup(motionKey) : nullptr;
    if (!bone || !motion)
        return false;
    return bone->QueueMotion(motion, loop, frame, blend, offset, onlyIfDifferent);
}

// Takes one of three ways: without posing and with all idle below the top, it steps just the top
// bone; with keepPoses it steps and keeps the poses for later; otherwise it does the whole work at
// once.
void AnimatedModel::Animate(float time)
{
    if (!root)
        return;
    AnimateArgs args;
    args.time = time;
    args.rate = framesPerSecond;
    args.level = currentLevel;
    args.pose = pose != 0;
    args.skin = skin != 0;
    args.scaleBones = scaleBones != 0;
    args.poseScale = poseScale;
    args.stepFrames = stepFrames != 0;
    args.forward = forward != 0;
    if (!pose && mBelowTopIdle)
    {
        root->StepTopWithoutPosing(args);
        // Only the latest time is remembered: steps at 1.0, 1.1 and 1.2 end in a single
        // SetSubtreeTimes(1.2).
        mTimeOwedBelowTop = true;
        mTimeBelowTop = time;
    }
    else if (keepPoses && pose)
    {
        GiveTimeBelowTop();
        // The arguments of the previous kept step go along, or null if no poses are kept, and are
        // then replaced by the present ones for ApplyKeptPoses.
        root->AnimateKeepingPoses(args, mPosesKept ? &mKeptArgs : nullptr);
        mKeptArgs = args;
        mPosesKept = true;
    }
    else
    {
        // Poses kept earlier have to be applied before new ones are made; a step without posing
        // leaves them kept.
        if (pose)
            ApplyKeptPoses();
        GiveTimeBelowTop();
        root->Animate(args, MotionState{}, false);
    }
    // A step leaves no bone playing that was idle, so once idle they stay so until told to play.
    if (!mBelowTopIdle)
        mBelowTopIdle = root->SubtreesIdle();
    // Cleared only by a step that skins, so changes made to the bones stay noted through the steps
    // that do not.
    if (skin)
        bonesChanged = 0;
}

// Brings the bones below the top to the time of the last shortened step. Does nothing when no time
// is owed, so it can be called before any use of the bones.
void AnimatedModel::GiveTimeBelowTop() const
{
    if (!mTimeOwedBelowTop)
        return;
    mTimeOwedBelowTop = false;
    if (root)
        root->SetSubtreeTimes(mTimeBelowTop);
}

void AnimatedModel::HandOutBones() const
{
    // Before the idle mark goes, so that the bone handed out already stands at the current time.
    // The next Animate then looks afresh at whether the bones are idle.
    GiveTimeBelowTop();
    // Whoever holds a bone may tell it to play.
    mBelowTopIdle = false;
}

void AnimatedModel::ForgetBelowTop()
{
    mBelowTopIdle = false;
    mTimeOwedBelowTop = false;
}

// Owed time is given first, then the poses are worked out with the arguments they were kept with.
// With none kept it stops there, so callers need not ask beforehand.
void AnimatedModel::ApplyKeptPoses()
{
    GiveTimeBelowTop();
    if (!mPosesKept || !root)
        return;
    mPosesKept = false;
    root->ApplyKeptPoses(mKeptArgs);
}

int AnimatedModel::GetMotionLength(const String& boneName) const
{
    const Bone* bone = FindBone(boneName);
    return bone ? bone->GetMotionLength() : 0;
}

// Asking by name goes through FindBone, which settles owed time first, so the frame answers to the
// last Animate even after shortened steps.
float AnimatedModel::GetMotionFrame(const String& boneName) const
{
    const Bone* bone = FindBone(boneName);
    return bone ? bone->GetMotionFrame() : 0.0f;
}

// Also null for a level in range that has not been loaded yet.
Model* AnimatedModel::GetLevelModel(int level) const
{
    return level >= 0 && level < static_cast<int>(models.size()) ? models[static_cast<size_t>(level)].get()
                                                                 : nullptr;
}

void AnimatedModel::SetCurrentLevel(int level)
{
    if (level == currentLevel || level < 0 || level >= levelCount)
        return;
    // The kept poses skin the level they were kept for.
    ApplyKeptPoses();
    currentLevel = level;
    levelChanged = 1;
}

bool AnimatedModel::DrawAt(const Vector3& position, const Quat& rotation, const Vector3& drawScale,
                           uint32_t lists)
{
    // The skin may still lag behind the last Animate, so the kept poses are applied before it is
    // drawn.
    ApplyKeptPoses();
    Model* model = GetCurrentModel();
    return model && model->DrawAt(position, rotation, drawScale, lists);
}
