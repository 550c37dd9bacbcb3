/*
 * Stores key-frame tracks, evaluates them at fractional frames and moves whole motions to and from
 * a binary stream. A track pairs a per-frame table of key numbers with the keys themselves, so
 * evaluation finds its key by direct lookup, without a search. To build a motion, set the bone and
 * frame counts, create the tracks, then set the keys in ascending frame order. Reading checks
 * everything in local objects and replaces the motion only at the end.
 */
#include "models/MotionData.h"

#include <algorithm>
#include <cmath>

#include "common/math/MathStream.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"

using namespace binio;

namespace
{
// The helpers down to kKeyBytes are overloaded for both value types, so that the KeyTrack template
// can call them without knowing which one it holds.
bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quat& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

Vector3 Interpolate(const Vector3& a, const Vector3& b, float s)
{
    return a + (b - a) * s;
}

Quat Interpolate(const Quat& a, const Quat& b, float s)
{
    return Quat::Lerp(a, b, s);
}

void WriteValue(std::ostream& out, const Vector3& v)
{
    WriteVector3(out, v);
}

void WriteValue(std::ostream& out, const Quat& q)
{
    WriteQuat(out, q);
}

bool ReadValue(std::istream& in, Vector3& v)
{
    return ReadVector3(in, v);
}

bool ReadValue(std::istream& in, Quat& q)
{
    return ReadQuat(in, q);
}

// Bytes of one key in the stream: a 4-byte frame and three 4-byte floats, 4 + 12 = 16. The pointer
// only selects the overload and is not dereferenced. It must match what Write puts out per key.
constexpr uint32_t kKeyBytes(const PositionKey*)
{
    return 16;
}

// A 4-byte frame and four 4-byte floats, 4 + 16 = 20.
constexpr uint32_t kKeyBytes(const RotationKey*)
{
    return 20;
}
}  // namespace

template <typename Key>
bool KeyTrack<Key>::Create(int32_t frameCount, int32_t keyCount)
{
    // Emptied before the counts are checked, so a refused call also discards the old track.
    mKeyIndex.reset();
    mKeys.reset();
    mFrameCount = 0;
    mKeyCount = 0;
    if (frameCount < 0 || frameCount > kMaxFrames || keyCount < 0 || keyCount > kMaxKeys)
        return false;
    // The spare element keeps both arrays non-empty for a count of 0. The table starts zeroed, so
    // every frame names key 0 until SetKey changes it.
    mKeyIndex = std::make_unique<uint16_t[]>(static_cast<size_t>(frameCount) + 1);
    mKeys = std::make_unique<Key[]>(static_cast<size_t>(keyCount) + 1);
    mFrameCount = frameCount;
    mKeyCount = keyCount;
    return true;
}

template <typename Key>
bool KeyTrack<Key>::SetKey(const Value& value, int32_t keyIndex, int32_t frame)
{
    if (frame < 0 || frame >= mFrameCount || keyIndex < 0 || keyIndex >= mKeyCount)
        return false;
    mKeys[keyIndex].frame = frame;
    mKeys[keyIndex].value = value;
    // Filling to the end makes ascending order necessary. With 10 frames, key 0 at frame 0 and key
    // 1 at frame 4 leave frames 0 to 3 on key 0 and 4 to 9 on key 1; setting key 0 again
    // afterwards would send all ten back to key 0.
    for (int32_t f = frame; f < mFrameCount; ++f)
        mKeyIndex[f] = static_cast<uint16_t>(keyIndex);
    return true;
}

template <typename Key>
bool KeyTrack<Key>::Evaluate(float frame, Value& out) const
{
    // The range is checked before the frame table is read.
    if (!HasValueAt(frame))
        return false;
    const int32_t k = mKeyIndex[static_cast<int32_t>(std::floor(frame))];
    const Key& key = mKeys[k];
    // A following key at frame 0 is treated as not set, because fresh keys start with frame 0; the
    // current key's value then holds.
    if (k + 1 < mKeyCount && mKeys[k + 1].frame != 0)
    {
        const Key& next = mKeys[k + 1];
        // Wide enough for key frames of a damaged file at both ends of the range.
        const int64_t span = static_cast<int64_t>(next.frame) - key.frame;
        // Two keys on the same frame would divide by zero, so the current key's value is used
        // instead.
        if (span != 0)
        {
            // Before the key (a frame ahead of the first key) the key holds, as after the last one.
            const float s = static_cast<float>(
                std::clamp((frame - static_cast<double>(key.frame)) / static_cast<double>(span), 0.0, 1.0));
            // For example, at frame 5.5 between keys at frames 4 and 8, s is 1.5 / 4 = 0.375, and
            // values 10 and 18 give 13.
            out = Interpolate(key.value, next.value, s);
            return true;
        }
    }
    out = key.value;
    return true;
}

template <typename Key>
void KeyTrack<Key>::Write(std::ostream& out) const
{
    WriteI32(out, mFrameCount);
    for (int32_t f = 0; f < mFrameCount; ++f)
        WriteU16(out, mKeyIndex[f]);
    WriteI32(out, mKeyCount);
    for (int32_t k = 0; k < mKeyCount; ++k)
    {
        WriteI32(out, mKeys[k].frame);
        WriteValue(out, mKeys[k].value);
    }
}

template <typename Key>
bool KeyTrack<Key>::Read(std::istream& in, const char* what)
{
    // Any failure empties the track, so its earlier contents are lost too. MotionData::Read avoids
    // that by reading into temporary tracks.
    const auto fail = [this, what](const char* why)
    {
        LogLine("MotionData::Read: ", what, ": ", why);
        Create(0, 0);
        return false;
    };
    int32_t frameCount = 0;
    if (!ReadI32(in, frameCount))
        return fail("the file ends before the frame count");
    // Checked before allocating, so a damaged count cannot ask for more than the stream holds. The
    // 4 is the key count that follows the table: 100 frames need 204 bytes.
    if (frameCount < 0 || frameCount > kMaxFrames || !HasBytes(in, static_cast<uint64_t>(frameCount) * 2 + 4))
        return fail("the frame count does not fit in the file");
    auto index = std::make_unique<uint16_t[]>(static_cast<size_t>(frameCount) + 1);
    for (int32_t f = 0; f < frameCount; ++f)
    {
        if (!ReadU16(in, index[f]))
            return fail("the file ends in the frame table");
    }
    int32_t keyCount = 0;
    if (!ReadI32(in, keyCount))
        return fail("the file ends before the key count");
    const uint32_t keyBytes = kKeyBytes(static_cast<const Key*>(nullptr));
    if (keyCount < 0 || keyCount > kMaxKeys || !HasBytes(in, static_cast<uint64_t>(keyCount) * keyBytes))
        return fail("the key count does not fit in the file");
    for (int32_t f = 0; f < frameCount; ++f)
    {
        // This has to wait until the key count is known, as the table comes first in the stream.
        // Zero entries are accepted with no keys because that is how a track created with frames
        // but no keys is written; HasValueAt reports no value for it.
        if (index[f] >= keyCount && !(keyCount == 0 && index[f] == 0))
            return fail("a frame names a key the track does not have");
    }
    auto keys = std::make_unique<Key[]>(static_cast<size_t>(keyCount) + 1);
    for (int32_t k = 0; k < keyCount; ++k)
    {
        if (!ReadI32(in, keys[k].frame) || !ReadValue(in, keys[k].value))
            return fail("the file ends in the keys");
        // Only values are checked here, not the order or range of key frames; the clamp and
        // zero-span test in Evaluate deal with those.
        if (!Finite(keys[k].value))
            return fail("a key's value is not a finite number");
    }
    mFrameCount = frameCount;
    mKeyIndex = std::move(index);
    mKeyCount = keyCount;
    mKeys = std::move(keys);
    return true;
}

// The template bodies are in this source file, so other units can link only to the types
// instantiated here. A new key type needs a line here and its own helper overloads.
template class KeyTrack<PositionKey>;
template class KeyTrack<RotationKey>;

// ---------------------------------------------------------------------------------------------------
// MotionData

bool MotionData::SetBoneCount(int32_t n)
{
    if (n < 0 || n > kMaxBones)
        return false;
    // The old tracks are dropped, and the new ones have no frames until CreateRotationTrack is
    // called for them.
    mRotations = std::make_unique<RotationTrack[]>(static_cast<size_t>(n) + 1);
    mBoneCount = n;
    return true;
}

bool MotionData::CreatePositionTrack(int32_t keyCount)
{
    // The motion's frame count must be set first, since it sizes the track and limits the keys to
    // one per frame. Changing it later does not resize existing tracks, and Read refuses a file in
    // which they disagree.
    return keyCount <= mFrameCount && mRootPosition.Create(mFrameCount, keyCount);
}

bool MotionData::CreateRotationTrack(int32_t bone, int32_t keyCount)
{
    if (bone < 0 || bone >= mBoneCount || keyCount > mFrameCount)
        return false;
    return mRotations[bone].Create(mFrameCount, keyCount);
}

bool MotionData::SetPositionKey(int32_t keyIndex, int32_t frame, const Vector3& value)
{
    return mRootPosition.SetKey(value, keyIndex, frame);
}

bool MotionData::SetRotationKey(int32_t bone, int32_t keyIndex, int32_t frame, const Quat& value)
{
    // The bone is checked before indexing, which also covers a motion whose track array was never
    // made.
    if (bone < 0 || bone >= mBoneCount)
        return false;
    return mRotations[bone].SetKey(value, keyIndex, frame);
}

bool MotionData::GetPosition(Vector3& out, float frame) const
{
    return mRootPosition.Evaluate(frame, out);
}

bool MotionData::GetRotation(int32_t bone, Quat& out, float frame) const
{
    if (bone < 0 || bone >= mBoneCount)
        return false;
    return mRotations[bone].Evaluate(frame, out);
}

const RotationTrack* MotionData::GetRotationTrack(int32_t bone) const
{
    // The pointer stays valid until SetBoneCount or a successful Read replaces the tracks.
    return bone >= 0 && bone < mBoneCount ? &mRotations[bone] : nullptr;
}

void MotionData::Write(std::ostream& out) const
{
    // Read expects exactly this order, so a change here needs the same change there.
    WriteI32(out, mBoneCount);
    WriteI32(out, mFrameCount);
    mRootPosition.Write(out);
    for (int32_t b = 0; b < mBoneCount; ++b)
        mRotations[b].Write(out);
    WriteString(out, mName);
    WriteVector3(out, mCarried[0]);
    WriteVector3(out, mCarried[1]);
}

bool MotionData::Read(std::istream& in)
{
    int32_t boneCount = 0;
    int32_t frameCount = 0;
    if (!ReadI32(in, boneCount) || !ReadI32(in, frameCount))
    {
        LogLine("MotionData::Read: the file ends in its header");
        return false;
    }
    if (boneCount < 0 || boneCount > kMaxBones || frameCount < 0 || frameCount > PositionTrack::kMaxFrames)
    {
        LogLine("MotionData::Read: ", boneCount, " bones and ", frameCount, " frames are out of range");
        return false;
    }
    PositionTrack root;
    if (!root.Read(in, "the root position track"))
        return false;
    auto rotations = std::make_unique<RotationTrack[]>(static_cast<size_t>(boneCount) + 1);
    for (int32_t b = 0; b < boneCount; ++b)
    {
        if (!rotations[b].Read(in, "a rotation track"))
            return false;
    }
    // Every track covers the motion's frames (an empty track is one that was never made).
    for (int32_t b = -1; b < boneCount; ++b)
    {
        // Index -1 stands for the root track, so one loop checks them all. A motion of 30 frames
        // accepts tracks of 30 or 0 frames and refuses one of 29.
        const int32_t frames = b < 0 ? root.GetFrameCount() : rotations[b].GetFrameCount();
        if (frames != 0 && frames != frameCount)
        {
            LogLine("MotionData::Read: a track of ", frames, " frames in a motion of ", frameCount);
            return false;
        }
    }
    String name;
    Vector3 carried[2];
    if (!ReadString(in, name) || !ReadVector3(in, carried[0]) || !ReadVector3(in, carried[1]))
    {
        LogLine("MotionData::Read: the file ends before the motion's name");
        return false;
    }
    // Nothing in the motion changes before this point, which is what leaves it intact when any
    // earlier step fails.
    mBoneCount = boneCount;
    mFrameCount = frameCount;
    mRootPosition = std::move(root);
    mRotations = std::move(rotations);
    mName = name;
    mCarried[0] = carried[0];
    mCarried[1] = carried[1];
    return true;
}
