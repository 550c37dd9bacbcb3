// The audio output: the mixer played through SDL2, or through the null output that mixes only when
// pumped (tests and headless runs; QUORRIN_AUDIO=null chooses it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/Mixer.h"

namespace platform
{
class AudioDevice
{
public:
    // The output the environment asks for. Where no audio device can be opened the result is
    // AudioResult::NoDevice and `device` is the null output, so the caller can log it and go on silent.
    static AudioResult Open(std::unique_ptr<AudioDevice>& device);
    static std::unique_ptr<AudioDevice> OpenNull();

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool IsNullOutput() const { return mDeviceId == 0; }
    Mixer& GetMixer() { return mMixer; }
    Listener3D& Listener() { return mMixer.Listener(); }
    std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format, uint32_t bytes, uint32_t caps,
                                              AudioResult* result = nullptr)
    {
        return mMixer.CreateBuffer(format, bytes, caps, result);
    }

    // Null output: mixes (and drops) `seconds` of sound, at most one second a call, so buffers
    // advance with the game clock. A real output plays in real time and ignores this.
    void Pump(double seconds);

private:
    AudioDevice() = default;

    Mixer mMixer;
    uint32_t mDeviceId = 0;
    double mPendingFrames = 0.0;
    std::vector<int16_t> mScratch;
};
}  // namespace platform
