/*
 * Plays one sound from a mixer buffer that can be dropped and rebuilt from disk. Load and Restore
 * both fill the buffer through LoadWave, while LoadFrom copies data already in memory. Volume and
 * pan are stored in the object as well as sent to the buffer, so a suspended sound keeps them
 * until Restore. The device is borrowed, not owned, and must outlive the sound's use of it.
 */
#include "sound/Sound.h"

#include <cmath>
#include <cstring>

#include "platform/sys/FileSystem.h"
#include "platform/sys/TempFiles.h"
#include "sound/WaveFile.h"

Sound::Sound() = default;

Sound::~Sound()
{
    Sound::Release();
}

// Halving the volume costs about 15 dB: 50 gives 5000 x log10(0.5) = -1505.1, cut to -1505, and
// 100 gives 0.
int32_t Sound::VolumeToAttenuation(float volume)
{
    // Written as a negation so that NaN also gets the minimum; zero must not reach log10.
    if (!(volume > 0.0f))
        return platform::kVolumeMin;
    if (volume > 100.0f)
        volume = 100.0f;
    const double attenuation = std::trunc(5000.0 * std::log10(volume / 100.0));
    return attenuation < platform::kVolumeMin ? platform::kVolumeMin : static_cast<int32_t>(attenuation);
}

uint32_t Sound::BufferCaps() const
{
    return platform::kBufferStatic | platform::kBufferCtrlVolume | mFlags;
}

bool Sound::Load(const char* name, const char* folder, platform::AudioDevice* device, bool lazy,
                 uint32_t flags)
{
    if (!name || !*name)
        return false;
    // Both are set before LoadWave, which creates the buffer from mDevice with caps that include
    // mFlags.
    mDevice = device;
    mFlags = flags;
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += name;
    if (lazy)
    {
        if (!platform::FileExists(path))
            return false;
        // Nothing is read yet: the first Play or GetFrequency calls Restore, which loads from
        // mSource.
        mbSuspended = true;
    }
    else
    {
        platform::WaveFormat format;
        if (!LoadWave(path.c_str(), format))
            return false;
    }
    mName = name;
    mSource = path.c_str();
    mbLoaded = true;
    return true;
}

bool Sound::LoadWave(const char* path, platform::WaveFormat& format)
{
    if (!mDevice)
        return false;
    WaveFile file;
    const int32_t size = file.OpenRead(path, format);
    if (size <= 0)
        return false;
    // Cut to whole sample blocks: 1003 bytes at a blockAlign of 4 become 1000.
    mBuffer = mDevice->CreateBuffer(
        format, static_cast<uint32_t>(size) - static_cast<uint32_t>(size) % format.blockAlign, BufferCaps());
    if (!mBuffer)
        return false;
    platform::LockedRegion region;
    if (mBuffer->Lock(0, mBuffer->Size(), region) != platform::AudioResult::Ok ||
        file.Read(region.first, static_cast<int32_t>(region.firstBytes)) !=
            static_cast<int32_t>(region.firstBytes))
    {
        mBuffer.reset();
        return false;
    }
    mBuffer->Unlock(region);
    mSize = mBuffer->Size();
    // Whole seconds, rounded down: 441000 bytes at 176400 per second give 2.
    mDuration = mSize / format.avgBytesPerSec;
    mSampleRate = format.samplesPerSec;
    // The buffer starts at the stored volume, so a Play at that same volume sounds as asked.
    ApplyVolume();
    return true;
}

// The data is copied, so the caller may free the block afterwards. The old buffer goes first, so a
// refused block leaves the sound without one.
bool Sound::LoadFrom(const SoundBlock& block, platform::AudioDevice* device,
                     const platform::WaveFormat& format)
{
    mBuffer.reset();
    mDevice = device;
    if (!device || !block.data || block.size == 0 || format.blockAlign == 0)
        return false;
    const uint32_t bytes = block.size - block.size % format.blockAlign;
    if (bytes == 0)
        return false;
    mBuffer = device->CreateBuffer(format, bytes, BufferCaps() | platform::kBufferCtrlPan);
    if (!mBuffer)
        return false;
    platform::LockedRegion region;
    mBuffer->Lock(0, bytes, region);
    std::memcpy(region.first, block.data, bytes);
    mBuffer->Unlock(region);
    mSize = bytes;
    mDuration = bytes / format.avgBytesPerSec;
    mSampleRate = format.samplesPerSec;
    mbSuspended = false;
    return true;
}

void Sound::Release()
{
    mDevice = nullptr;
    mBuffer.reset();
    mName = "";
    mSource = "";
    // The spill copy belongs to this sound; clearing its name keeps a second Release, such as the
    // destructor's, from removing it again.
    if (!mSpillFile.empty())
        platform::RemoveFile(mSpillFile);
    mSpillFile.clear();
    mbFresh = true;
    mbLooping = false;
    mbSuspended = false;
    mbSuspendable = true;
    mbLoaded = false;
}

bool Sound::Play(float volume, bool loop)
{
    if (mbSuspended && !Restore())
        return false;
    if (!mBuffer)
        return false;
    mBuffer->SetCurrentPosition(0);
    mbLooping = loop;
    SetVolume(volume);
    const bool played = mBuffer->Play(loop) == platform::AudioResult::Ok;
    mIdleTime = 0.0f;
    return played;
}

bool Sound::Stop()
{
    return mBuffer && mBuffer->Stop() == platform::AudioResult::Ok;
}

bool Sound::IsPlaying() const
{
    return mBuffer && (mBuffer->GetStatus() & platform::kStatusPlaying);
}

bool Sound::SetVolume(float volume)
{
    if (volume == mVolume)
        return true;
    // Stored even without a buffer; the false returned then means that the value waits for
    // Restore.
    mVolume = volume;
    if (mbSuspended || !mBuffer)
        return false;
    ApplyVolume();
    return true;
}

void Sound::ApplyVolume()
{
    if (mBuffer)
        mBuffer->SetVolume(VolumeToAttenuation(mVolume));
}

bool Sound::SetPan(int32_t pan)
{
    mPan = pan;
    return mBuffer && mBuffer->SetPan(pan) == platform::AudioResult::Ok;
}

bool Sound::GetFrequency(uint32_t& hz)
{
    if (mbSuspended && !Restore())
        return false;
    return mBuffer && mBuffer->GetFrequency(hz) == platform::AudioResult::Ok;
}

bool Sound::Suspend(bool spill)
{
    if (!mBuffer)
        return false;
    // A playing sound restarts its idle count, so the time limit runs anew from the refused
    // attempt.
    if (IsPlaying())
    {
        mIdleTime = 0.0f;
        return false;
    }
    // The copy is made once and reused by later suspends, because Restore leaves it in place.
    if (spill && mSpillFile.empty())
    {
        const std::optional<std::string> temp = platform::CreateTempFile(kSpillPrefix);
        if (!temp)
            return false;
        mSpillFile = *temp;
        if (!CopyWaveFile(mSpillFile.c_str(), mSource.CStr()))
        {
            platform::RemoveFile(mSpillFile);
            mSpillFile.clear();
            return false;
        }
    }
    // mSize is left alone, since the device still needs it to lower its count of resident bytes.
    mBuffer.reset();
    mbSuspended = true;
    return true;
}

bool Sound::Restore()
{
    if (!mbSuspended)
        return true;
    platform::WaveFormat format;
    // On failure the sound stays suspended, so a later call can try again.
    if (!LoadWave(mSpillFile.empty() ? mSource.CStr() : mSpillFile.c_str(), format))
        return false;
    mIdleTime = 0.0f;
    mbSuspended = false;
    if (mPan != 0)
        mBuffer->SetPan(mPan);
    ApplyVolume();
    return true;
}
