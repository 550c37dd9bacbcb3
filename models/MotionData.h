// Key-frame tracks and motions. A track holds a list of keys and, for every whole frame, the key in
// force there; evaluation interpolates between that key and the next one. A motion (MotionData) holds
// one position track for the root bone and one rotation track per bone; its binary form is the motion
// cache file ("DAM").
#pragma once

#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "core/String.h"

struct PositionKey
{
    int32_t frame = 0;
    Vector3 value{0.0f, 0.0f, 0.0f};
};

struct RotationKey
{
    int32_t frame = 0;
    Quat value;
};

template <typename Key>
class KeyTrack
{
public:
    using Value = decltype(Key::value);

    // The largest frame and key counts a track may have (key numbers are u16 in the frame table).
    static constexpr int32_t kMaxFrames = 100000;
    static constexpr int32_t kMaxKeys = 65535;

    // Frees the old arrays; a zeroed frame table and fresh keys. False (the track left empty) for a
    // count below 0 or above the limits.
    bool Create(int32_t frameCount, int32_t keyCount);
    // Stores key `keyIndex` at `frame` and sends every frame from there to the end to it; false outside
    // the frames or keys.
    bool SetKey(const Value& value, int32_t keyIndex, int32_t frame);
    // The value at a (fractional) frame: between the key in force and the next one, or the key's
    // value after the last key. False outside 0 .. frameCount or when the key in force does not exist.
    bool Evaluate(float frame, Value& out) const;
    // Whether Evaluate gives a value at the frame.
    bool HasValueAt(float frame) const
    {
        return frame >= 0.0f && frame < static_cast<float>(mFrameCount) &&
               mKeyIndex[static_cast<int32_t>(std::floor(frame))] < mKeyCount;
    }

    int32_t GetFrameCount() const { return mFrameCount; }
    int32_t GetKeyCount() const { return mKeyCount; }
    const Key& GetKey(int32_t i) const { return mKeys[i]; }
    uint16_t GetKeyIndex(int32_t frame) const { return mKeyIndex[frame]; }

    // frameCount, the frame table (u16 each), keyCount, the keys (frame, value).
    void Write(std::ostream& out) const;
    // Refuses (false, with a log line naming `what`; the track left empty) counts beyond the limits or
    // the stream, frame-table entries that name no key and values that are not finite.
    bool Read(std::istream& in, const char* what);

private:
    int32_t mFrameCount = 0;
    std::unique_ptr<uint16_t[]> mKeyIndex;
    int32_t mKeyCount = 0;
    std::unique_ptr<Key[]> mKeys;
};

using PositionTrack = KeyTrack<PositionKey>;
using RotationTrack = KeyTrack<RotationKey>;

class MotionData
{
public:
    // The most bones a model has (the size of its bone table).
    static constexpr int32_t kMaxBones = 255;

    // Empty rotation tracks for n bones (replacing the old ones); false for n outside 0 .. kMaxBones.
    bool SetBoneCount(int32_t n);
    void SetFrameCount(int32_t frames) { mFrameCount = frames; }
    // False when keyCount is above the motion's frame count (or the track cannot be made).
    bool CreatePositionTrack(int32_t keyCount);
    bool CreateRotationTrack(int32_t bone, int32_t keyCount);
    bool SetPositionKey(int32_t keyIndex, int32_t frame, const Vector3& value);
    bool SetRotationKey(int32_t bone, int32_t keyIndex, int32_t frame, const Quat& value);
    bool GetPosition(Vector3& out, float frame) const;
    // False for a bad bone or a frame outside 0 .. frameCount.
    bool GetRotation(int32_t bone, Quat& out, float frame) const;
    // Whether GetPosition / GetRotation give a value there.
    bool HasPositionAt(float frame) const { return mRootPosition.HasValueAt(frame); }
    bool HasRotationAt(int32_t bone, float frame) const
    {
        return bone >= 0 && bone < mBoneCount && mRotations[bone].HasValueAt(frame);
    }

    int32_t GetBoneCount() const { return mBoneCount; }
    int32_t GetFrameCount() const { return mFrameCount; }
    const PositionTrack& GetPositionTrack() const { return mRootPosition; }
    const RotationTrack* GetRotationTrack(int32_t bone) const;

    // The motion cache file: boneCount, frameCount, the root position track, the rotation tracks,
    // the name and the two carried vectors.
    void Write(std::ostream& out) const;
    // Refuses a damaged or hostile file with a log line; the motion is then left as it was.
    bool Read(std::istream& in);

    String mName;
    Vector3 mCarried[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};  // only kept through the file

private:
    int32_t mBoneCount = 0;
    int32_t mFrameCount = 0;
    PositionTrack mRootPosition;
    std::unique_ptr<RotationTrack[]> mRotations;
};
