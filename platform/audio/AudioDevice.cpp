/*
 * Feeds the mixer's output to SDL, or drops it when pumped by hand. Open starts from a null device
 * and makes it a real one only once SDL has opened an output. From then on SDL's callback drives
 * Mix and Pump does nothing; device id 0 marks the null case.
 */
#include "platform/audio/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
void SDLCALL MixCallback(void* user, Uint8* stream, int length)
{
    // SDL gives the length in bytes: 4096 bytes are 1024 stereo frames of 16-bit samples.
    auto* mixer = static_cast<Mixer*>(user);
    mixer->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / (2 * kMixChannels));
}
}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::OpenNull()
{
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    device->mScratch.resize(1024 * kMixChannels);
    return device;
}

AudioResult AudioDevice::Open(std::unique_ptr<AudioDevice>& device)
{
    device = OpenNull();
    const char* choice = std::getenv("QUORRIN_AUDIO");
    if (choice && std::strcmp(choice, "null") == 0)
        return AudioResult::Ok;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return AudioResult::NoDevice;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kMixChannels);
    want.samples = 1024;
    want.callback = MixCallback;
    want.userdata = &device->mMixer;
    SDL_AudioSpec have{};
    // With no changes allowed, SDL converts from the requested format itself, so the callback can
    // count on it.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return AudioResult::NoDevice;
    }
    device->mDeviceId = id;
    SDL_PauseAudioDevice(id, 0);
    return AudioResult::Ok;
}

AudioDevice::~AudioDevice()
{
    if (mDeviceId != 0)
    {
        // Closing ends the callbacks before the mixer they use is destroyed.
        SDL_CloseAudioDevice(mDeviceId);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::Pump(double seconds)
{
    if (!IsNullOutput() || !(seconds > 0.0))
        return;
    // A long stall (or a clock jump) mixes at most a second, as a real output would skip it.
    mPendingFrames = std::min(mPendingFrames + seconds * kMixRate, static_cast<double>(kMixRate));
    const uint32_t chunkFrames = static_cast<uint32_t>(mScratch.size() / kMixChannels);
    // The part of a frame left over waits for the next call: 1/60 s is 367.5 frames, so 367 are
    // mixed and 0.5 stays.
    while (mPendingFrames >= 1.0)
    {
        const uint32_t frames = static_cast<uint32_t>(std::min<double>(mPendingFrames, chunkFrames));
        mMixer.Mix(mScratch.data(), frames);
        mPendingFrames -= frames;
    }
}
}  // namespace platform
