// A visible thing's animated model and its motions.
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/Debugger.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/MotionDatabase.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/WorldContext.h"

namespace
{
// Motions run at 35 frames a second.
constexpr float kFramesPerSecond = 35.0f;
constexpr float kSecondsPerFrame = 0.028571429f;
// The empty bone name: the root.
const String kRootBone;

// The runtime's generator, in [0, 1): the idle motions do not draw from the game's shared sequence.
float RuntimeDraw()
{
    return static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f);
}
}  // namespace

bool VObject::LoadAnimatedModel()
{
    if (GameThing::s.mRsrcType != 4 || mAnimatedModel || !gMotionDatabase || mRsrcName.IsEmpty())
        return false;
    // "directory\name": the parts lie in models\directory.
    const std::string resource = mRsrcName.CStr();
    const std::size_t split = resource.find_last_of("\\/");
    const std::string directory = split == std::string::npos ? "" : resource.substr(0, split);
    const std::string name = split == std::string::npos ? resource : resource.substr(split + 1);
    const String partDirectory = ("models\\" + directory).c_str();

    int parts = s.mNumRsrc < 1 ? 1 : s.mNumRsrc;
    if (parts > kMaxModels)
        parts = kMaxModels;
    String names[kMaxModels];
    for (int i = 0; i < parts; ++i)
        names[i] = (i == 0 ? name : name + std::to_string(i)).c_str();
    int levels = parts;
    if (gReducedDetail && parts > 1)
    {
        // One part, the last, on the bones of the first.
        const String first = names[0];
        names[0] = names[parts - 1];
        names[1] = first;
        s.mSavedRsrcCount = s.mNumRsrc;
        s.mNumRsrc = 1;
        levels = 1;
    }
    AnimatedModel* model =
        gMotionDatabase->CreateAnimatedModel(partDirectory, names, parts, mMotionModelName.CStr(), levels);
    if (!model)
    {
        LogLine("VObject: ", mName, " has no animated model ", mRsrcName, " of ", mMotionModelName);
        return false;
    }
    mAnimatedModel.reset(model);
    mAnimatedModel->SetFrameRate(kFramesPerSecond);
    // The bones are posed when the thing is drawn, not at every step in view.
    mAnimatedModel->keepPoses = 1;
    mbInterruptible = 1;
    mbMotionMovable = 1;
    mbMotionPlaying = 0;
    String file;
    const char* motionModel = mMotionModelName.CStr();
    mbHasMotion7 = gMotionDatabase->GetMotionFile(motionModel, 7, file) ? 1 : 0;
    mbHasMotion4 = gMotionDatabase->GetMotionFile(motionModel, 4, file) ? 1 : 0;
    mbHasMotion5 = gMotionDatabase->GetMotionFile(motionModel, 5, file) ? 1 : 0;
    mbHasMotion8 = gMotionDatabase->GetMotionFile(motionModel, 8, file) ? 1 : 0;
    for (int i = 0; i < kMaxModels; ++i)
    {
        mModels[i] = mAnimatedModel->GetLevelModel(i);
        if (!mModels[i])
            continue;
        // As for static models: mode 1 draws untextured, mode 2 starts every part plain.
        if (mTextureMode == 1)
            mModels[i]->mTextured = 0;
        else if (mTextureMode == 2)
        {
            mTint = kTintPlain;
            ApplyTint(i);
        }
    }
    if (mModels[0])
        mModelBounds = mModels[0]->mBounds;
    return true;
}

bool VObject::PlayMotion(int32_t index, bool interruptible, bool movable)
{
    if (!mbInterruptible || !mAnimatedModel || !gMotionDatabase)
        return false;
    // The database's own key: a motion played allocates nothing.
    const MotionRecord* record = gMotionDatabase->FindRecord(mMotionModelName.CStr(), index);
    if (!record)
        return false;
    const String& file = record->motionKey;
    const int trigger1 = record->triggerFrame1;
    const int trigger2 = record->triggerFrame2;
    // The same motion again starts over. A model still switching to a motion started this tick keeps it.
    if (!mAnimatedModel->QueueMotion(file, false, true, 0, kRootBone, 0.0f, index != mCurrentMotion))
        return false;
    const int frames = gMotionDatabase->GetMotionFrameCount(file);
    mCurrentMotion = index;
    mMotionName = file;
    mLastFrame = frames - 1;
    mMotionFrame = 0;
    mMotionDuration = static_cast<float>(frames - 1) * kSecondsPerFrame;
    mMotionStartClock = mMotionClock;
    mbInterruptible = interruptible ? 1 : 0;
    mbMotionMovable = movable ? 1 : 0;
    mbMotionPlaying = 1;
    mbNewMotion = 1;
    mTrigger1Frame = trigger1;
    mTrigger2Frame = trigger2;
    mbTrigger1Armed = trigger1 >= 0 ? 1 : 0;
    mbTrigger2Armed = trigger2 >= 0 ? 1 : 0;
    return true;
}

void VObject::PlayIdleMotion()
{
    if (mbHasMotion5)
    {
        if (RuntimeDraw() >= 0.9f)
            PlayMotion(5, true, false);
        else
            PlayMotion(4, true, true);
    }
    else if (mbHasMotion4)
    {
        PlayMotion(4, true, true);
    }
}

int32_t VObject::GetMotionFrames(int32_t index) const
{
    String file;
    if (!gMotionDatabase || !gMotionDatabase->GetMotionFile(mMotionModelName.CStr(), index, file))
        return 0;
    const int frames = gMotionDatabase->GetMotionFrameCount(file);
    return frames < 0 ? -1 : frames - 1;
}

bool VObject::FollowDetailLevel()
{
    // A creature in low-memory mode keeps its one part.
    if (gReducedDetail && IsKind(ThingKind::Creature))
        return false;
    const int level = GetDetailLevel();
    if (level == mAnimatedModel->currentLevel || level >= mAnimatedModel->GetLevelCount())
        return false;
    mAnimatedModel->SetCurrentLevel(level);
    return true;
}

void VObject::StepMotion(float seconds)
{
    if (!mAnimatedModel)
        return;
    if (!mbMotionPlaying)
    {
        // A part that comes into use, one left unskinned while out of view, or one whose bones were
        // scaled or turned, keeps the pose the model stands in, for drawing.
        const bool stale = !mAnimatedModel->skin || mAnimatedModel->bonesChanged;
        if (mbVisible && (FollowDetailLevel() || stale))
        {
            mAnimatedModel->pose = 1;
            mAnimatedModel->skin = 1;
            mAnimatedModel->Animate(mMotionClock);
        }
        return;
    }
    AdvanceMotionClock(seconds);
    // Only a thing in view keeps its bones' poses, to move its vertices when drawn; out of view its
    // motions still step, for the trigger frames and the end of the motion.
    if (mbVisible)
        FollowDetailLevel();
    mAnimatedModel->pose = mbVisible;
    mAnimatedModel->skin = mbVisible;
    mAnimatedModel->Animate(mMotionClock);
    mMotionFrame = static_cast<int32_t>(std::floor(mAnimatedModel->GetMotionFrame(kRootBone) + 0.9f));
    if (mbTrigger1Armed && mTrigger1Frame <= mMotionFrame)
    {
        mbTrigger1Armed = 0;
        HandleMessage(ThingMsgMotionTrigger, ThingPayload(mCurrentMotion), 1);
    }
    if (mbTrigger2Armed && mTrigger2Frame <= mMotionFrame)
    {
        mbTrigger2Armed = 0;
        HandleMessage(ThingMsgMotionTrigger, ThingPayload(mCurrentMotion), 2);
    }
    if (mMotionFrame >= mLastFrame || mAnimatedModel->GetMotionLength(kRootBone) == 0)
    {
        mbMotionPlaying = 0;
        mbInterruptible = 1;
        HandleMessage(ThingMsgMotionFinished, nullptr, 0);
        // After the build motion the bounds are those of the grown model.
        if (mCurrentMotion == 10)
        {
            if (const Model* part = mAnimatedModel->GetCurrentModel())
            {
                const Vector3 scale(s.mScale.x * s.mBBoxScale.x, s.mScale.y * s.mBBoxScale.y,
                                    s.mScale.z * s.mBBoxScale.z);
                const Vector3 lo = part->mBounds.GetMin();
                const Vector3 hi = part->mBounds.GetMax();
                mModelBounds.Set(Vector3(lo.x * scale.x, lo.y * scale.y, lo.z * scale.z),
                                 Vector3(hi.x * scale.x, hi.y * scale.y, hi.z * scale.z));
                UpdateBounds();
            }
            for (int32_t& tint : mAppliedTints)
                tint = kTintNone;
        }
    }
}
