// A sound of the sound device: the WAVE file of a name played from a mixer buffer. A sound is
// resident (it has a buffer) or suspended (its data on disk: the source file or a spill copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Filename.h"
#include "platform/audio/AudioDevice.h"

// Sound data already in memory.
struct SoundBlock
{
    const void* data = nullptr;
    uint32_t size = 0;
};

class Sound
{
public:
    Sound();
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Binds the sound to the file `folder` + `name`. Lazy: only checks that the file exists and
    // leaves the sound suspended; otherwise reads it.
    virtual bool Load(const char* name, const char* folder, platform::AudioDevice* device, bool lazy,
                      uint32_t flags);
    virtual bool LoadFrom(const SoundBlock& block, platform::AudioDevice* device,
                          const platform::WaveFormat& format);
    virtual void Release();
    // Plays from the start at volume 0..100, restoring a suspended sound first.
    virtual bool Play(float volume, bool loop);
    virtual bool Stop();
    // Gives up the buffer; with `spill` the data is first copied to a spill file. Not while playing.
    virtual bool Suspend(bool spill);
    virtual bool Restore();
    virtual bool Is3D() const { return false; }

    bool IsPlaying() const;
    // Volume 0..100 as an attenuation of 5000 x log10(volume / 100) hundredths of a decibel.
    bool SetVolume(float volume);
    bool SetPan(int32_t pan);
    bool GetFrequency(uint32_t& hz);

    const Filename& GetName() const { return mName; }
    const Filename& GetSource() const { return mSource; }
    const std::string& GetSpillFile() const { return mSpillFile; }
    bool IsLoaded() const { return mbLoaded; }
    bool IsSuspended() const { return mbSuspended; }
    bool IsSuspendable() const { return mbSuspendable; }
    bool IsLooping() const { return mbLooping; }
    void SetLooping(bool looping) { mbLooping = looping; }
    float GetIdleTime() const { return mIdleTime; }
    void AddIdleTime(float seconds) { mIdleTime += seconds; }
    int GetRefCount() const { return mRefCount; }
    void AddRef() { ++mRefCount; }
    int DropRef() { return --mRefCount; }
    uint32_t GetDuration() const { return mDuration; }
    uint32_t GetSize() const { return mSize; }
    float GetVolume() const { return mVolume; }
    int32_t GetPan() const { return mPan; }
    uint32_t GetSampleRate() const { return mSampleRate; }
    // The buffer, for the device's tests and the mixer's own users; null while suspended.
    platform::SoundBuffer* GetBuffer() const { return mBuffer.get(); }

    // The attenuation for a volume on the 0..100 scale.
    static int32_t VolumeToAttenuation(float volume);

protected:
    // Reads a WAVE file into a new buffer.
    bool LoadWave(const char* path, platform::WaveFormat& format);
    virtual uint32_t BufferCaps() const;
    void ApplyVolume();

    platform::AudioDevice* mDevice = nullptr;
    std::unique_ptr<platform::SoundBuffer> mBuffer;
    bool mbLoaded = false;
    Filename mName;
    Filename mSource;
    std::string mSpillFile;
    uint32_t mSampleRate = 0;
    bool mbFresh = true;
    bool mbLooping = false;
    bool mbSuspended = false;
    bool mbSuspendable = true;
    float mIdleTime = 0.0f;
    int mRefCount = 1;
    uint32_t mDuration = 0;
    uint32_t mSize = 0;
    int32_t mPan = 0;
    float mVolume = 1.0f;
    uint32_t mFlags = 0;
};

// The prefix of spill files; the device removes files of earlier runs that start with it.
constexpr const char* kSpillPrefix = "QSP";
