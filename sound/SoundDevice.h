// The sound device: the mixer output and its listener, the sounds loaded by file name into the
// sound cache, up to five streamed sounds, the half-second housekeeping that suspends idle sounds
// (spilling them to temporary WAVE copies), and the music player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "platform/audio/AudioDevice.h"

class CdAudio;
class Sound;
class SoundCache;
class SoundListener;
class StreamedSound;

class SoundDevice
{
public:
    static constexpr int kDefaultCacheSize = 257;
    static constexpr int kTemporarySlots = 10;
    static constexpr int kStreamSlots = 5;

    SoundDevice();
    virtual ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Opens the output (the null output stands in, silent, when there is no audio device), the
    // listener when `use3D`, and the music player; removes spill files of earlier runs.
    bool Init(void* window, bool use3D);
    bool IsInitialised() const { return mbInitialised; }

    // A cache of `slots` slots; sounds already cached move into it.
    void SetCacheSize(int slots);
    void SetSoundPath(const char* path);
    const std::string& GetSoundPath() const { return mSoundPath; }

    Sound* Load(const char* name, bool positional, bool streamed, bool lazy, uint32_t flags);
    virtual void Update(float elapsed, bool housekeeping);
    // A positional sound.
    virtual Sound* LoadSound(const char* name, bool streamed, bool lazy, uint32_t flags);
    // An idle cached sound of the name and kind, or a new one.
    virtual Sound* LoadSoundEx(const char* name, bool positional, bool lazy, uint32_t flags);
    virtual bool UnloadSound(Sound* sound);
    virtual void Shutdown();

    bool SetListenerPosition(const Vector3& position);
    bool GetListenerPosition(Vector3& position) const;
    bool SetListenerOrientation(const Quat& orientation);
    bool SetDistanceFactor(float factor);

    CdAudio* GetCdAudio() const { return mCdAudio.get(); }
    uint32_t GetCdTrackOffset() const { return mCdTrackOffset; }
    platform::AudioDevice* GetAudioDevice() const { return mAudio.get(); }
    SoundCache* GetCache() const { return mCache.get(); }
    uint32_t GetCachedCount() const { return mCachedCount; }
    uint32_t GetResidentBytes() const { return mResidentBytes; }
    float GetClock() const { return mClock; }
    StreamedSound* GetStream(int slot) const { return mStreams[slot]; }

private:
    void Housekeeping(float elapsed);
    void RemoveOldSpillFiles();
    void SubtractResident(uint32_t bytes);

    bool mbInitialised = false;
    std::unique_ptr<platform::AudioDevice> mAudio;
    std::unique_ptr<SoundListener> mListener;
    std::string mSoundPath;
    bool mbSpill = true;
    bool mb3D = false;
    std::unique_ptr<SoundCache> mCache;
    uint32_t mCachedCount = 0;
    int mCacheSize = 0;
    Sound* mTemporary[kTemporarySlots] = {};
    int mTemporaryCount = 0;
    float mHousekeepingTimer = 0.5f;
    float mSinceHousekeeping = 0.0f;
    float mIdleLimit = 15.0f;
    uint32_t mPolicy = 0;
    bool mbAxisFlag = true;
    std::unique_ptr<CdAudio> mCdAudio;
    uint32_t mResidentBytes = 0;
    StreamedSound* mStreams[kStreamSlots] = {};
    uint32_t mCdTrackOffset = 0;
    bool mbUseSoundFolder = true;
    float mClock = 0.0f;
};
