// One sound buffer of the mixer: PCM data that plays once or in a loop, with volume, pan, frequency,
// position notifications and, when made with kBufferCtrl3D, a position and distances in 3D space.
// Made by Mixer::CreateBuffer; every call is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace platform
{
class Mixer;

// Up to two pieces of a buffer given out by Lock: the second is the part that wrapped to the start.
struct LockedRegion
{
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
};

// Called when the play cursor passes `offset` (a byte offset in the buffer), or, for
// kNotifyOffsetStop, whenever the buffer stops. Runs on the mixing thread: keep it short.
struct BufferNotification
{
    uint32_t offset = 0;
    std::function<void()> signal;
};

class SoundBuffer
{
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    const WaveFormat& Format() const { return mFormat; }
    uint32_t Size() const { return static_cast<uint32_t>(mData.size()); }
    uint32_t Caps() const { return mCaps; }
    bool Is3D() const { return (mCaps & kBufferCtrl3D) != 0; }

    // Hands out `bytes` from `offset` on (both within the buffer), split in two where they wrap.
    // The data may be written until Unlock; the mixer may be playing other parts meanwhile.
    AudioResult Lock(uint32_t offset, uint32_t bytes, LockedRegion& region);
    void Unlock(const LockedRegion& region);

    AudioResult Play(bool looping);
    // Stops playing (the cursor stays) and always fires the stop notifications.
    AudioResult Stop();
    uint32_t GetStatus() const;
    AudioResult SetCurrentPosition(uint32_t offset);
    // The play cursor in bytes; the write cursor is the same (writes may start right after it).
    AudioResult GetCurrentPosition(uint32_t& play, uint32_t& write) const;

    AudioResult SetVolume(int32_t hundredthsDb);  // kVolumeMin..kVolumeMax
    int32_t GetVolume() const;
    AudioResult SetPan(int32_t hundredthsDb);  // kPanLeft..kPanRight: the other side is attenuated
    int32_t GetPan() const;
    AudioResult SetFrequency(uint32_t hz);  // kMinFrequency..kMaxFrequency
    AudioResult GetFrequency(uint32_t& hz) const;

    // Replaces the notifications; an empty list removes them. Not while playing.
    AudioResult SetNotificationPositions(std::vector<BufferNotification> notifications);
    // Called once when a buffer that does not loop plays to its end (not on Stop).
    void SetEndCallback(std::function<void()> callback);

    // 3D buffers only.
    AudioResult SetPosition(const AudioVector& position, Apply3D apply);
    AudioResult GetPosition(AudioVector& position) const;
    AudioResult SetMinDistance(float distance, Apply3D apply);
    AudioResult SetMaxDistance(float distance, Apply3D apply);
    AudioResult GetMinDistance(float& distance) const;
    AudioResult GetMaxDistance(float& distance) const;

private:
    friend class Mixer;
    friend class Listener3D;

    struct Params3D
    {
        AudioVector position;
        float minDistance = 1.0f;
        float maxDistance = 1000000000.0f;
    };

    SoundBuffer(Mixer& mixer, const WaveFormat& format, uint32_t bytes, uint32_t caps);
    // Stores a control's value when the buffer has the control and the value is in range.
    template <typename T>
    AudioResult SetControl(uint32_t cap, T value, T low, T high, T& member);
    // A 3D parameter: set now or deferred until the listener commits; read as last committed.
    template <typename T>
    AudioResult Set3D(T Params3D::*field, const T& value, bool valid, Apply3D apply);
    template <typename T>
    AudioResult Get3D(T Params3D::*field, T& value) const;
    void FireStop();

    Mixer& mMixer;
    WaveFormat mFormat;
    uint32_t mCaps;
    std::vector<uint8_t> mData;
    uint32_t mFrameCount;

    // Guarded by the mixer's lock.
    bool mbPlaying = false;
    bool mbLooping = false;
    uint64_t mPosition = 0;  // in frames, 32.32 fixed point
    int32_t mVolume = 0;
    int32_t mPan = 0;
    uint32_t mFrequency;
    std::vector<BufferNotification> mNotifications;
    std::function<void()> mEndCallback;
    Params3D m3D;
    Params3D mDeferred3D;
    bool mbDeferredPending = false;
};
}  // namespace platform
