/*
 * Moves a tree of bones through motions and carries the vertices bound to each bone along, with
 * one vertex list per level of detail. A level's lists are filled by AddVertex and BindLevel, or
 * by ReadLevel followed by SetLevelModel, and SetLevelCount must have made the level first. On
 * each time step Animate goes from parents to children: Step settles a playing bone's frame, Pose
 * turns it into a world position and rotation, and Skin moves the vertices. A bone that plays
 * nothing is posed with the state handed down from above. Poses can also be kept and applied
 * later, in the same order, since each is built on the parent's. Tree walks such as Animate,
 * BindLevel and WriteTree cover the bone, its later siblings and everything below them.
 */
#include "models/Bone.h"

#include <algorithm>
#include <cmath>

#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/MotionData.h"

using namespace binio;

namespace
{
// The overloads let ReadOne and ReadLevelOne test scalars, vectors, rotations and transforms
// alike; one NaN or infinity in a bone would otherwise spread to its descendants through Pose.
bool Finite(float f)
{
    return std::isfinite(f);
}

bool Finite(const Vector3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

bool Finite(const Quat& q)
{
    return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}

bool Finite(const Transform& t)
{
    for (float f : t.m)
    {
        if (!Finite(f))
            return false;
    }
    return true;
}

Vector3 PerAxis(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

Vector3 Mix(const Vector3& a, const Vector3& b, float s)
{
    return a + (b - a) * s;
}

// The part of a frame beyond a motion's last whole frame (0 up to it).
float PastLastFrame(const MotionData& motion, float frame)
{
    const float last = static_cast<float>(motion.GetFrameCount() - 1);
    // With 30 frames the last is 29, so frame 29.4 gives 0.4. Step lets a frame run to just short
    // of 30, because it compares the truncated frame with the last one.
    return frame > last ? std::min(frame - last, 1.0f) : 0.0f;
}

// Upper bound for one bone's vertex count in a file, whatever limit the caller gives: 1,048,576
// vertices, or 16 MiB at 16 bytes each.
constexpr int kMaxReadCount = 1 << 20;
}  // namespace

// Deleting a bone frees its subtree and also its later siblings with theirs. The parent or earlier
// sibling that points here is not told, so a bone inside a living tree must be unlinked first.
Bone::~Bone()
{
    delete firstChild;
    // The sibling chain is freed one after another rather than by recursion.
    Bone* sibling = nextSibling;
    while (sibling)
    {
        Bone* after = sibling->nextSibling;
        // Cut before the delete, or the sibling's own destructor would free the rest of the chain
        // that this loop still walks.
        sibling->nextSibling = nullptr;
        delete sibling;
        sibling = after;
    }
}

// Levels can be set once only. A refusal partway through the tree leaves the bones visited before
// it with their new levels.
bool Bone::SetLevelCount(int n)
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (!bone->mLevels.empty() || n < 1)
            return false;
        bone->mLevels.resize(static_cast<size_t>(n));
        if (bone->firstChild && !bone->firstChild->SetLevelCount(n))
            return false;
    }
    return true;
}

// Gives null outside the range, so callers can pass a level that was never made. The pointer goes
// into the level vector and is valid only while that is not resized.
BoneLevel* Bone::GetLevel(int level)
{
    return level >= 0 && level < GetLevelCount() ? &mLevels[static_cast<size_t>(level)] : nullptr;
}

// The index is stored unchecked; BindLevel and Skin test it against the model when they use it.
bool Bone::AddVertex(int32_t vertexIndex, int level)
{
    BoneLevel* record = GetLevel(level);
    if (!record)
        return false;
    record->vertexIndices.push_back(vertexIndex);
    return true;
}

void Bone::ClearLevel(int level)
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (BoneLevel* record = bone->GetLevel(level))
        {
            record->vertexIndices.clear();
            record->localVertices.clear();
        }
        if (bone->firstChild)
            bone->firstChild->ClearLevel(level);
    }
}

// ReadLevel fills the lists but not these pointers, and Skin does nothing while either is null, so
// a level read from a cache needs this call before it can be skinned.
void Bone::SetLevelModel(ModelData* data, Model* model, int level)
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (BoneLevel* record = bone->GetLevel(level))
        {
            record->modelData = data;
            record->model = model;
        }
        if (bone->firstChild)
            bone->firstChild->SetLevelModel(data, model, level);
    }
}

// Puts the bones in their rest pose and converts the level's model vertices into each bone's own
// space, which Skin later reverses with the animated pose. The poses the bones had before are
// overwritten.
void Bone::BindLevel(ModelData* data, Model* model, int level)
{
    if (!data || !model)
        return;
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        BoneLevel* record = bone->GetLevel(level);
        if (!record)
            return;
        record->vertexIndices.shrink_to_fit();
        record->modelData = data;
        record->model = model;
        if (bone->parent)
        {
            // The parent has already been placed by this walk, so its world values are the rest
            // pose and not an animated one.
            bone->position = bone->parent->worldRotation.Rotate(bone->restPosition) + bone->parent->position;
            bone->worldRotation = bone->parent->worldRotation * bone->restRotation;
        }
        else
        {
            bone->position = bone->restPosition;
            bone->worldRotation = bone->restRotation;
        }
        // The conjugate undoes the rotation only for a unit quaternion, so rest rotations must be
        // normalized.
        const Quat inverse = bone->worldRotation.Conjugate();
        record->localVertices.clear();
        record->localVertices.reserve(record->vertexIndices.size());
        for (int32_t index : record->vertexIndices)
        {
            // An index outside the model takes the bone's position and so becomes a zero local
            // vertex, which keeps both lists the same length. Otherwise, for an unrotated bone at
            // (1,0,0), a vertex at (1,2,0) becomes (0,2,0).
            const Vector3 vertex =
                index >= 0 && index < data->GetVertexCount() ? data->mVertices[index] : bone->position;
            record->localVertices.push_back(inverse.Rotate(vertex - bone->position));
        }
        if (bone->firstChild)
            bone->firstChild->BindLevel(data, model, level);
        // Bounds come from level 0 only, and after the local vertices, which they are measured
        // from. Of the children they use only rest positions.
        if (level == 0 && bone->bounds)
            bone->ComputeBounds();
    }
}

// Needs bounds to be present. All results are in the bone's own space, so they stay valid as the
// bone moves.
void Bone::ComputeBounds()
{
    const BoneLevel* record = GetLevel(0);
    static const std::vector<Vector3> kNone;
    const std::vector<Vector3>& locals = record ? record->localVertices : kNone;
    BoneBounds& b = *bounds;

    // The sphere.
    if (!firstChild)
    {
        // The box starts at the origin, so the joint itself is always inside it. Vertices with y
        // from 2 to 6 on the axis give 0 to 6, hence a centre at 3 and a radius of 3.
        Vector3 lo(0.0f, 0.0f, 0.0f);
        Vector3 hi(0.0f, 0.0f, 0.0f);
        for (const Vector3& v : locals)
        {
            lo.Set(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi.Set(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        b.center = (lo + hi) * 0.5f;
        b.radius = 0.0f;
        for (const Vector3& v : locals)
            b.radius = std::max(b.radius, v.Distance(b.center));
    }
    else
    {
        Vector3 sum(0.0f, 0.0f, 0.0f);
        int children = 0;
        for (const Bone* child = firstChild; child; child = child->nextSibling, ++children)
            sum += child->restPosition;
        // Half of the children's mean offset: one child at (0,4,0) puts the centre at (0,2,0) with
        // radius 2. The vertices do not count for a bone with children.
        b.center = sum * (0.5f / static_cast<float>(children));
        b.radius = 0.0f;
        for (const Bone* child = firstChild; child; child = child->nextSibling)
            b.radius = std::max(b.radius, child->restPosition.Distance(b.center));
    }

    // The capsule along the bone's y axis.
    bool any = false;
    Vector3 lo(0.0f, 0.0f, 0.0f);
    Vector3 hi(0.0f, 0.0f, 0.0f);
    // Unlike the sphere's box, this one starts at the first point added, so it does not include
    // the origin by itself. Without any points the capsule shrinks to zero size.
    const auto add = [&](const Vector3& v)
    {
        if (!any)
        {
            lo = hi = v;
            any = true;
            return;
        }
        lo.Set(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi.Set(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    };
    for (const Bone* child = firstChild; child; child = child->nextSibling)
        add(child->restPosition);
    for (const Vector3& v : locals)
        add(v);
    const Vector3 c = (lo + hi) * 0.5f;
    b.segmentStart = Vector3(c.x, lo.y, c.z);
    b.segmentEnd = Vector3(c.x, hi.y, c.z);
    float farthest = 0.0f;
    for (const Vector3& v : locals)
    {
        // Both segment ends share x and z, so the distance to the start in that plane is the
        // distance to the axis.
        const float dx = v.x - b.segmentStart.x;
        const float dz = v.z - b.segmentStart.z;
        farthest = std::max(farthest, std::sqrt(dx * dx + dz * dz));
    }
    // The radius is 85 percent of the farthest vertex's distance, so 2 gives 1.7 and outlying
    // vertices may stick out. Children lengthen the segment but do not widen it.
    b.segmentRadius = 0.85f * farthest;
}

// Replaces the earlier scale instead of multiplying it, and takes effect at the next Pose. Pose
// does not hand a bone's vertex scale to its children, so scaling a whole limb needs
// withDescendants.
void Bone::SetScale(const Vector3& value, bool withSiblings, bool withDescendants)
{
    scaleSet = 1;
    scale = value;
    if (withDescendants && firstChild)
        firstChild->SetScale(value, true, true);
    if (withSiblings)
    {
        for (Bone* sibling = nextSibling; sibling; sibling = sibling->nextSibling)
        {
            sibling->scaleSet = 1;
            sibling->scale = value;
            if (withDescendants && sibling->firstChild)
                sibling->firstChild->SetScale(value, true, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Motions

bool Bone::PlayMotion(const MotionData* motion, bool loopIt, int startFrame, float offset)
{
    // A switch under way is not interrupted. A motion that is only waiting is replaced.
    if (!motion || (playing && transitionActive))
        return false;
    playing = 1;
    nextLoop = loopIt ? 1 : 0;
    // The fade-in counter begins at the offset and the switch comes at startFrame + offset. With
    // startFrame 10 and offset 2 it runs from 2 to 12, and the new motion then carries on from
    // frame 12.
    transitionProgress = offset;
    nextMotion = motion;
    transitionFrames = static_cast<float>(startFrame) + offset;
    // A switch point at or past the motion's end becomes 30 percent of its length, 3 frames for a
    // motion of 10. The negated test also catches a NaN offset.
    if (!(transitionFrames < static_cast<float>(motion->GetFrameCount())))
        transitionFrames = 0.3f * static_cast<float>(motion->GetFrameCount());
    return true;
}

bool Bone::QueueMotion(const MotionData* motion, bool loopIt, int startFrame, bool blendIt, float offset,
                       bool onlyIfDifferent)
{
    if (!motion)
        return false;
    // Already playing it, or already switching to it, counts as success and changes nothing, so a
    // caller may repeat the request at every step.
    if (onlyIfDifferent &&
        ((motion == currentMotion && !transitionActive) || (transitionActive && motion == nextMotion)))
        return true;
    if (!PlayMotion(motion, loopIt, startFrame, offset))
        return false;
    blend = blendIt ? 1 : 0;
    // PlayMotion alone lets the current motion run until its end is near; setting this starts the
    // fade at the next step.
    transitionActive = 1;
    return true;
}

// Climbs because a bone without a motion of its own follows the one above. GetMotionFrame uses the
// same test, so that length and frame belong to the same motion.
int Bone::GetMotionLength() const
{
    for (const Bone* bone = this; bone; bone = bone->parent)
    {
        if (bone->playing && bone->currentMotion)
            return bone->currentMotion->GetFrameCount();
    }
    return 0;
}

float Bone::GetMotionFrame() const
{
    for (const Bone* bone = this; bone; bone = bone->parent)
    {
        if (bone->playing && bone->currentMotion)
            return bone->frame;
    }
    return 0.0f;
}

void Bone::Animate(const AnimateArgs& args, const MotionState& inherited, bool stop)
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (stop)
        {
            bone->playing = 0;
            bone->transitionActive = 0;
        }
        // Read before Step, which may clear the flag when it changes motions; the bones below must
        // still be stopped in that step.
        const bool blendAtStart = bone->blend != 0;
        MotionState own;
        if (bone->playing && bone->Step(args, inherited, own))
        {
            // A blended motion takes over the whole subtree.
            if (bone->firstChild)
                bone->firstChild->Animate(args, own, blendAtStart);
            stop = false;
        }
        else
        {
            // Step may have just ended this bone's motion and returned false, in which case the
            // bone falls back to the inherited state within the same step.
            if (args.pose)
                bone->PoseOrKeep(inherited, args);
            if (bone->firstChild)
                bone->firstChild->Animate(args, inherited, stop);
        }
        // Set for idle bones too, or a motion started later would first jump by the time the bone
        // had stood idle. It must follow Step, which measures from the old value.
        bone->lastTime = args.time;
    }
}

// Advances the frame, settles loops and motion changes, and fills `own` for this bone and its
// children. False means the bone has nothing to play and should use the inherited state.
bool Bone::Step(const AnimateArgs& args, const MotionState& inherited, MotionState& own)
{
    float d = 0.0f;
    float f = frame;
    if (args.stepFrames)
    {
        // Goes to a neighbouring whole frame: from 5, forwards gives ceil(5.9) = 6 and backwards
        // ceil(3.9) = 4.
        f = args.forward ? std::ceil(frame + 0.9f) : std::ceil(frame - 1.1f);
        d = f - frame;
    }
    else
    {
        // The cap keeps a long pause from skipping far through the motion. A step that is not
        // finite becomes 0, as it would otherwise stay in the frame for good.
        d = std::min(args.time - lastTime, kMaxStep) * args.rate;
        if (!std::isfinite(d))
            d = 0.0f;
        if (!args.forward)
            d = -d;
        f = frame + d;
    }

    // Each pass either settles the frame or moves to another motion; a switch cannot repeat forever.
    for (int pass = 0; pass < 4; ++pass)
    {
        // The first motion on a bone starts at frame 0 with nothing to fade from. If there is no
        // next motion either, the current one stays null and the check after the loop returns
        // false.
        if (!currentMotion)
        {
            previousMotion = currentMotion;
            currentMotion = nextMotion;
            nextMotion = nullptr;
            loop = nextLoop;
            frame = 0.0f;
            blend = 0;
            transitionProgress = 0.0f;
            transitionActive = 0;
            break;
        }
        const float last = static_cast<float>(currentMotion->GetFrameCount() - 1);
        if (f >= 0.0f && std::trunc(f) <= last)
        {
            frame = f;
            if (!nextMotion)
                break;
            if (!transitionActive)
            {
                // The switch begins once fewer than transitionFrames remain. With a last frame of
                // 39 and 10 transition frames, that is after frame 29.
                if (last - f < transitionFrames)
                    transitionActive = 1;
            }
            else
            {
                // The magnitude is added, so the fade moves on when playing backwards as well.
                transitionProgress += std::fabs(d);
            }
            if (!transitionActive || transitionProgress < transitionFrames)
                break;
            previousMotion = currentMotion;
            currentMotion = nextMotion;
            loop = nextLoop;
            // The new motion has been fading in at this frame, so going on from it avoids a jump.
            // If it lies past the new motion's end, another pass loops or ends it.
            frame = transitionProgress;
            transitionProgress = 0.0f;
            transitionActive = 0;
            nextMotion = nullptr;
            if (std::trunc(frame) <= static_cast<float>(currentMotion->GetFrameCount() - 1))
                break;
            f = frame;
            continue;
        }
        // The current motion ran out with another waiting, so the change is made now. The
        // exception is a looping motion in the middle of a fade: it wraps below and keeps fading.
        if (nextMotion && !(transitionActive && loop))
        {
            previousMotion = currentMotion;
            currentMotion = nextMotion;
            nextMotion = nullptr;
            loop = nextLoop;
            blend = 0;
            if (!args.forward)
            {
                frame = static_cast<float>(currentMotion->GetFrameCount() - 1);
                break;
            }
            if (!transitionActive)
            {
                frame = 0.0f;
                break;
            }
            // The fade was cut short, so the new motion goes on from the frame reached so far; the
            // next pass checks that it lies inside the motion.
            f = transitionProgress;
            transitionProgress = 0.0f;
            transitionActive = 0;
            continue;
        }
        // The motion has ended.
        const float period = last + 1.0f;
        // For 30 frames the period is 30: 31.5 becomes 1.5, and -0.5 becomes 29.5. An empty motion
        // has period 0 and must not reach fmod. The next pass then handles any waiting motion at
        // the wrapped frame.
        if (loop && period > 0.0f)
        {
            // Forwards the overshoot is kept; backwards the frame comes back one period later.
            f = std::fmod(f, period);
            if (f < 0.0f)
                f += period;
            frame = f;
            continue;
        }
        // With nothing to inherit, the bone holds the last frame and goes on playing. Otherwise it
        // stops and gives itself up to the motion from above.
        if (!inherited.motion)
        {
            frame = std::max(last, 0.0f);
            break;
        }
        playing = 0;
        previousMotion = currentMotion;
        currentMotion = nullptr;
        transitionActive = 0;
        return false;
    }

    if (!currentMotion)
        return false;
    // Goes from 0 to 1 over the fade and is 0 outside it; progress 3 of 12 gives 0.25. The zero
    // test prevents a division by zero.
    const float weight =
        transitionActive && transitionFrames != 0.0f ? transitionProgress / transitionFrames : 0.0f;
    own.frame = frame;
    own.motion = currentMotion;
    own.next = nextMotion;
    own.progress = transitionProgress;
    own.weight = weight;
    if (args.pose)
        PoseOrKeep(own, args);
    return true;
}

// Predicts whether Pose would get past its early returns without changing the bone. The two must
// be altered together, or a kept step would record poses that Pose refuses or miss ones it
// accepts.
bool Bone::CanPose(const MotionState& state) const
{
    // The parent is asked last: it lies outside the bone's first cache line.
    return state.motion && trackIndex >= 0 && state.motion->HasRotationAt(trackIndex, state.frame) &&
           (state.motion->HasPositionAt(state.frame) || parent);
}

void Bone::PoseOrKeep(const MotionState& state, const AnimateArgs& args)
{
    if (!args.keep)
    {
        Pose(state, args);
        return;
    }
    // Written at every kept step, for parents before children, so the test below sees the parent's
    // result from this same step.
    stepPosed = CanPose(state) ? 1 : 0;
    if (stepPosed)
        stepPose = state;
    // Posed now, the bone would stay where its parent was at the kept pose, not follow its parent's new
    // one: the kept poses are applied before this step's replace them.
    else if (keepsPose && parent && parent->stepPosed && args.keptPoseLeftBehind)
        *args.keptPoseLeftBehind = true;
}

// Steps the tree with poses only recorded. The older kept poses, if `kept` is given, are applied
// when they can no longer wait, and this must come before KeepStepPoses overwrites them.
void Bone::AnimateKeepingPoses(const AnimateArgs& args, const AnimateArgs* kept)
{
    bool leftBehind = false;
    AnimateArgs step = args;
    step.pose = true;
    step.keep = true;
    step.keptPoseLeftBehind = &leftBehind;
    Animate(step, MotionState{}, false);
    // Kept poses skin the level and scale they were kept with.
    if (kept && (leftBehind || kept->level != args.level || kept->skin != args.skin ||
                 kept->scaleBones != args.scaleBones || kept->poseScale.x != args.poseScale.x ||
                 kept->poseScale.y != args.poseScale.y || kept->poseScale.z != args.poseScale.z))
        ApplyKeptPoses(*kept);
    KeepStepPoses();
}

// A bone that was not posed in this step keeps its older kept pose, which is still due to be
// applied.
void Bone::KeepStepPoses()
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (bone->stepPosed)
        {
            bone->keptPose = bone->stepPose;
            bone->keepsPose = 1;
        }
        if (bone->firstChild)
            bone->firstChild->KeepStepPoses();
    }
}

// Parents are posed before their children, because Pose reads the parent's world position and
// rotation.
void Bone::ApplyKeptPoses(const AnimateArgs& args)
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (bone->keepsPose)
        {
            bone->keepsPose = 0;
            bone->Pose(bone->keptPose, args);
        }
        if (bone->firstChild)
            bone->firstChild->ApplyKeptPoses(args);
    }
}

namespace
{
bool ChainIdle(const Bone* chain)
{
    for (const Bone* bone = chain; bone; bone = bone->nextSibling)
    {
        if (bone->playing || bone->transitionActive || (bone->firstChild && !ChainIdle(bone->firstChild)))
            return false;
    }
    return true;
}

// Moves the clocks without stepping anything, so the next Step measures only from this time.
void SetChainTimes(Bone* chain, float time)
{
    for (Bone* bone = chain; bone; bone = bone->nextSibling)
    {
        bone->lastTime = time;
        if (bone->firstChild)
            SetChainTimes(bone->firstChild, time);
    }
}
}  // namespace

// Looks only below this chain; its own bones may be playing.
bool Bone::SubtreesIdle() const
{
    for (const Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (bone->firstChild && !ChainIdle(bone->firstChild))
            return false;
    }
    return true;
}

// Does for the top chain what Animate would, without visiting the children, so it is right only
// while SubtreesIdle holds. The children's clocks fall behind until SetSubtreeTimes is called.
void Bone::StepTopWithoutPosing(const AnimateArgs& args)
{
    AnimateArgs step = args;
    step.pose = false;
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        MotionState own;
        if (bone->playing)
            bone->Step(step, MotionState{}, own);
        bone->lastTime = step.time;
    }
}

void Bone::SetSubtreeTimes(float time)
{
    for (Bone* bone = this; bone; bone = bone->nextSibling)
    {
        if (bone->firstChild)
            SetChainTimes(bone->firstChild, time);
    }
}

// Needs a motion in the state. During a fade it mixes in the next motion at its own progress; past
// the last whole frame it mixes towards the next motion's first frame, so frame 29.4 of 30 goes
// 0.4 of the way.
bool Bone::BlendedPosition(const MotionState& state, Vector3& out) const
{
    if (!state.motion->GetPosition(out, state.frame))
        return false;
    Vector3 other;
    if (state.weight > 0.0f && state.next && state.next->GetPosition(other, state.progress))
        out = Mix(out, other, state.weight);
    else if (state.next && PastLastFrame(*state.motion, state.frame) > 0.0f &&
             state.next->GetPosition(other, 0.0f))
        out = Mix(out, other, PastLastFrame(*state.motion, state.frame));
    return true;
}

bool Bone::BlendedRotation(const MotionState& state, Quat& out) const
{
    if (!state.motion->GetRotation(trackIndex, out, state.frame))
        return false;
    Quat other;
    if (state.weight > 0.0f && state.next && state.next->GetRotation(trackIndex, other, state.progress))
        out = Quat::Lerp(out, other, state.weight);
    else if (state.next && PastLastFrame(*state.motion, state.frame) > 0.0f &&
             state.next->GetRotation(trackIndex, other, 0.0f))
        out = Quat::Lerp(out, other, PastLastFrame(*state.motion, state.frame));
    return true;
}

// Builds the world pose from the parent's, which must already be up to date. Nothing is changed if
// the motion has no data for this bone.
void Bone::Pose(const MotionState& state, const AnimateArgs& args)
{
    if (!state.motion || trackIndex < 0)
        return;
    Vector3 posed = restPosition;
    // Only a bone without a parent is moved by the motion's position; the others keep their rest
    // offset and just turn.
    if (!parent && !BlendedPosition(state, posed))
        return;
    Quat turned;
    if (!BlendedRotation(state, turned))
        return;
    // Applied after the motions are mixed, so the override has the same share during a fade as
    // outside it.
    if (overrideWeight > 0.0f)
        turned = Quat::Lerp(turned, overrideRotation, overrideWeight);
    rotation = turned;
    worldRotation = turned;
    Vector3 vertexScale(1.0f, 1.0f, 1.0f);
    bool scaled = false;
    if (args.scaleBones)
    {
        posed = PerAxis(posed, args.poseScale);
        vertexScale = args.poseScale;
        scaled = true;
    }
    if (scaleSet)
    {
        posed = PerAxis(posed, scale);
        // The scales multiply per axis: (2,2,2) with a bone scale of (0.5,1,1) gives (1,2,2). The
        // same factors stretch the bone's offset from its parent, before the parent's rotation is
        // applied.
        vertexScale = PerAxis(vertexScale, scale);
        scaled = true;
    }
    if (parent)
    {
        posed = parent->worldRotation.Rotate(posed) + parent->position;
        worldRotation = parent->worldRotation * rotation;
    }
    position = posed;
    if (args.skin)
    {
        if (const BoneLevel* record = GetLevel(args.level))
            Skin(*record, scaled ? &vertexScale : nullptr);
    }
}

void Bone::Skin(const BoneLevel& level, const Vector3* vertexScale) const
{
    // The kind test must come before the cast below, which is unchecked.
    if (!level.modelData || !level.model || level.model->mKind != 1 || level.localVertices.empty())
        return;
    const auto& model = static_cast<const DynamicModel&>(*level.model);
    RotationFactors factors;
    // Worked out once per bone and reused for every vertex in the loop.
    worldRotation.GetRotationFactors(factors);
    const size_t count = std::min(level.vertexIndices.size(), level.localVertices.size());
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t index = level.vertexIndices[i];
        if (index < 0 || index >= model.mVertexUserCount)
            continue;
        const Vector3 local =
            vertexScale ? PerAxis(level.localVertices[i], *vertexScale) : level.localVertices[i];
        // Scaling comes first, along the bone's own axes, then rotation, then the move to the
        // bone's world position.
        const Vector3 p = Quat::RotateByFactors(factors, local) + position;
        model.MoveVertex(index, p.x, p.y, p.z);
    }
}

int Bone::CountBones() const
{
    int count = 0;
    for (const Bone* bone = this; bone; bone = bone->nextSibling)
        count += 1 + (bone->firstChild ? bone->firstChild->CountBones() : 0);
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Binary forms

void Bone::WriteTree(std::ostream& out) const
{
    // The sibling and child branches are written before the bone's own fields, so the last bones
    // reached come first in the file. ReadOne relies on exactly this order.
    WriteU8(out, nextSibling ? 1 : 0);
    if (nextSibling)
        nextSibling->WriteTree(out);
    WriteU8(out, firstChild ? 1 : 0);
    if (firstChild)
        firstChild->WriteTree(out);
    WriteVector3(out, restPosition);
    WriteQuat(out, restRotation);
    WriteTransform(out, transform);
    WriteVector3(out, position);
    WriteQuat(out, rotation);
    WriteQuat(out, worldRotation);
    WriteString(out, name);
    WriteI32(out, trackIndex);
    WriteU8(out, bounds ? 1 : 0);
    if (bounds)
    {
        WriteVector3(out, bounds->center);
        WriteF32(out, bounds->radius);
        WriteVector3(out, bounds->segmentStart);
        WriteVector3(out, bounds->segmentEnd);
        WriteF32(out, bounds->segmentRadius);
    }
}

// Call it on a new bone without links, which becomes the first bone of the tree. After a failure
// the bones read so far remain attached and some are in the table, so both must be thrown away.
bool Bone::ReadTree(std::istream& in, BoneTable& bones)
{
    int count = 0;
    return ReadOne(in, bones, count);
}

bool Bone::ReadOne(std::istream& in, BoneTable& bones, int& count)
{
    // The count is shared by the whole tree, so it also bounds how deep the recursion can go.
    if (++count > MotionData::kMaxBones)
    {
        LogLine("Bone::ReadTree: more than ", MotionData::kMaxBones, " bones");
        return false;
    }
    const auto branch = [&](Bone*& slot, Bone* parentOfNew) -> bool
    {
        uint8_t flag = 0;
        if (!ReadU8(in, flag))
        {
            LogLine("Bone::ReadTree: the file ends in the bone tree");
            return false;
        }
        if (flag == 0)
            return true;
        if (flag != 1)
        {
            LogLine("Bone::ReadTree: a link flag of ", static_cast<int>(flag));
            return false;
        }
        // Linked before it is read, so a failure further down leaves the new bone owned by the
        // tree and freed with it.
        slot = new Bone;
        slot->parent = parentOfNew;
        return slot->ReadOne(in, bones, count);
    };
    if (!branch(nextSibling, parent) || !branch(firstChild, this))
        return false;
    uint8_t hasBounds = 0;
    if (!ReadVector3(in, restPosition) || !ReadQuat(in, restRotation) || !ReadTransform(in, transform) ||
        !ReadVector3(in, position) || !ReadQuat(in, rotation) || !ReadQuat(in, worldRotation) ||
        !ReadString(in, name) || !ReadI32(in, trackIndex) || !ReadU8(in, hasBounds))
    {
        LogLine("Bone::ReadTree: the file ends in a bone");
        return false;
    }
    // Reads into the bounds the bone already holds, so the bone must have them at this point; a
    // file without bounds drops them.
    if (hasBounds)
    {
        if (!ReadVector3(in, bounds->center) || !ReadF32(in, bounds->radius) ||
            !ReadVector3(in, bounds->segmentStart) || !ReadVector3(in, bounds->segmentEnd) ||
            !ReadF32(in, bounds->segmentRadius))
        {
            LogLine("Bone::ReadTree: the file ends in a bone's bounds");
            return false;
        }
    }
    else
    {
        bounds.reset();
    }
    if (!Finite(restPosition) || !Finite(restRotation) || !Finite(transform) || !Finite(position) ||
        !Finite(rotation) || !Finite(worldRotation) ||
        (bounds && (!Finite(bounds->center) || !Finite(bounds->radius) || !Finite(bounds->segmentStart) ||
                    !Finite(bounds->segmentEnd) || !Finite(bounds->segmentRadius))))
    {
        LogLine("Bone::ReadTree: bone ", name, " holds a number that is not finite");
        return false;
    }
    // Negative tracks are accepted: Pose leaves such a bone alone.
    if (trackIndex >= MotionData::kMaxBones)
    {
        LogLine("Bone::ReadTree: bone ", name, " has track ", trackIndex);
        return false;
    }
    // Bones are looked up by name, so each needs its own. The siblings and children are in the
    // table by now, and clashes with them are found here.
    if (name.IsEmpty() || bones.Lookup(name))
    {
        LogLine("Bone::ReadTree: a bone is named [", name, "] twice or not at all");
        return false;
    }
    return bones.Insert(name, this);
}

// Unlike WriteTree, this puts the bone's own record first, then the sibling, then the child. A
// missing level is written as a count of 0, so the reader still finds one record per bone.
void Bone::WriteLevel(std::ostream& out, int level) const
{
    static const BoneLevel kEmpty;
    const BoneLevel* record =
        level >= 0 && level < GetLevelCount() ? &mLevels[static_cast<size_t>(level)] : &kEmpty;
    const size_t count = std::min(record->vertexIndices.size(), record->localVertices.size());
    WriteI32(out, static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i)
        WriteI32(out, record->vertexIndices[i]);
    for (size_t i = 0; i < count; ++i)
        WriteVector3(out, record->localVertices[i]);
    if (nextSibling)
        nextSibling->WriteLevel(out, level);
    if (firstChild)
        firstChild->WriteLevel(out, level);
}

// A failure clears the level in the whole walk, so no half-read lists remain to be skinned.
bool Bone::ReadLevel(std::istream& in, int level, int32_t vertexLimit)
{
    if (ReadLevelOne(in, level, vertexLimit))
        return true;
    ClearLevel(level);
    return false;
}

bool Bone::ReadLevelOne(std::istream& in, int level, int32_t vertexLimit)
{
    BoneLevel* record = GetLevel(level);
    if (!record)
    {
        LogLine("Bone::ReadLevel: bone ", name, " has no level ", level);
        return false;
    }
    int32_t count = 0;
    if (!ReadI32(in, count))
    {
        LogLine("Bone::ReadLevel: the file ends before bone ", name);
        return false;
    }
    // Each vertex takes 16 bytes, 4 for the index and 12 for the position, so 100 vertices need
    // 1600 more bytes. Checking first keeps a damaged count from causing a huge allocation.
    if (count < 0 || count > vertexLimit || count > kMaxReadCount ||
        !HasBytes(in, static_cast<uint64_t>(count) * 16))
    {
        LogLine("Bone::ReadLevel: ", count, " vertices of bone ", name, " do not fit");
        return false;
    }
    record->vertexIndices.assign(static_cast<size_t>(count), 0);
    record->localVertices.assign(static_cast<size_t>(count), Vector3(0.0f, 0.0f, 0.0f));
    for (int32_t& index : record->vertexIndices)
    {
        if (!ReadI32(in, index))
            return false;
        if (index < 0 || index >= vertexLimit)
        {
            LogLine("Bone::ReadLevel: bone ", name, " names vertex ", index, " of ", vertexLimit);
            return false;
        }
    }
    for (Vector3& local : record->localVertices)
    {
        if (!ReadVector3(in, local))
            return false;
        if (!Finite(local))
        {
            LogLine("Bone::ReadLevel: a vertex of bone ", name, " is not a finite number");
            return false;
        }
    }
    // The order must match WriteLevel, and the tree must have the shape it had then, because the
    // records carry no bone names.
    if (nextSibling && !nextSibling->ReadLevelOne(in, level, vertexLimit))
        return false;
    return !firstChild || firstChild->ReadLevelOne(in, level, vertexLimit);
}
