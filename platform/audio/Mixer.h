// The software mixer: sums every playing sound buffer into 22050 Hz stereo 16-bit frames, with the
// 3D listener. Output backends (and tests) pull frames with Mix.
//
// The 3D model, in the mixer's left-handed frame (x right, y up, z forward):
//   - distance d from the listener to the source; with min and max the buffer's distances
//     (max taken as at least min), the gain is min / clamp(d, min, max): full inside min, inverse
//     distance (rolloff 1) up to max, held at min / max beyond it, or silent beyond max for buffers made
//     with kBufferMute3DAtMaxDistance. A min of 0 gives full gain at the listener's own position only.
//   - the listener's right is top x front; p = (source direction . right) in -1..1 pans the sound:
//     left gain x min(1, 1 - p), right gain x min(1, 1 + p). A source at the listener is centred.
//   - Doppler and the distance factor are kept but change nothing: distances are in buffer units.
// The 3D gains multiply the buffer's own volume and pan gains.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/SoundBuffer.h"

namespace platform
{
class Mixer;

// The one listener of the mixer's 3D sounds.
class Listener3D
{
public:
    explicit Listener3D(Mixer& mixer) : mMixer(mixer) {}

    void SetPosition(const AudioVector& position, Apply3D apply);
    AudioVector GetPosition() const;
    void SetOrientation(const AudioVector& front, const AudioVector& top, Apply3D apply);
    void GetOrientation(AudioVector& front, AudioVector& top) const;
    void SetDopplerFactor(float factor, Apply3D apply);
    void SetDistanceFactor(float factor, Apply3D apply);
    float GetDistanceFactor() const;
    // Applies every deferred setting of the listener and of all 3D buffers.
    void CommitDeferredSettings();

private:
    friend class Mixer;
    struct State
    {
        AudioVector position;
        AudioVector front{0.0f, 0.0f, 1.0f};
        AudioVector top{0.0f, 1.0f, 0.0f};
        float dopplerFactor = 1.0f;
        float distanceFactor = 1.0f;
    };

    Mixer& mMixer;
    State mState;
    State mDeferred;
    bool mbDeferredPending = false;
};

class Mixer
{
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A buffer of `bytes` (a whole number of frames) of a PCM format: 8 or 16 bits, mono or stereo,
    // kMinFrequency..kMaxFrequency. Null with the reason in `result` otherwise.
    std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format, uint32_t bytes, uint32_t caps,
                                              AudioResult* result = nullptr);

    Listener3D& Listener() { return mListener; }

    // Mixes `frames` stereo frames (interleaved left, right) into `out`, advancing every playing buffer.
    void Mix(int16_t* out, uint32_t frames);

private:
    friend class SoundBuffer;
    friend class Listener3D;

    static constexpr uint32_t kChunkFrames = 512;

    void Unregister(SoundBuffer* buffer);
    void MixBuffer(SoundBuffer& buffer, uint32_t frames);
    void Gains3D(const SoundBuffer& buffer, float& left, float& right) const;

    std::recursive_mutex mMutex;
    std::vector<SoundBuffer*> mBuffers;
    std::vector<int32_t> mAccumulator;
    Listener3D mListener;
};
}  // namespace platform
