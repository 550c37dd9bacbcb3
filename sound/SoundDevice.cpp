/*
 * Loads sounds by name and hands out plain pointers, which become invalid once UnloadSound or
 * Shutdown deletes the sound. Ordinary and positional sounds live in the cache, streams in a small
 * array of their own. Init must succeed before anything loads, and Update must then run regularly
 * to pump the mixer, commit listener changes and suspend idle sounds.
 */
#include "sound/SoundDevice.h"

#include <cctype>

#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/TempFiles.h"
#include "sound/CdAudio.h"
#include "sound/Sound.h"
#include "sound/Sound3D.h"
#include "sound/SoundCache.h"
#include "sound/SoundListener.h"
#include "sound/StreamedSound.h"

namespace
{
String LowerKey(const char* name)
{
    String key(name);
    key.ToLower();
    return key;
}

// The sound's name is not lowered when it is loaded, while cache keys are, so a lowered copy is
// compared.
bool NamesEqual(const Filename& name, const String& key)
{
    String lower(name);
    lower.ToLower();
    return lower == key;
}
}  // namespace

SoundDevice::SoundDevice() = default;

SoundDevice::~SoundDevice()
{
    SoundDevice::Shutdown();
}

bool SoundDevice::Init(void*, bool use3D)
{
    if (mbInitialised)
        return true;
    const platform::AudioResult result = platform::AudioDevice::Open(mAudio);
    // A failed open is logged but is not fatal as long as it left an output in mAudio.
    if (result != platform::AudioResult::Ok)
        LogLine("ERROR creating primary DirectSound device: error code is ",
                platform::AudioResultCode(result));
    if (!mAudio)
        return false;
    if (use3D)
    {
        mListener = std::make_unique<SoundListener>(mAudio->Listener(), mbAxisFlag);
        // A factor of zero turns Doppler shift off.
        mListener->SetDopplerFactor(0.0f);
        mListener->CommitDeferredSettings();
        mb3D = true;
    }
    mResidentBytes = 0;
    mCdAudio = std::make_unique<CdAudio>(mAudio.get(), "Music");
    // Must come before any sound is loaded: the pattern would also match spill files in use by
    // this run.
    RemoveOldSpillFiles();
    mbInitialised = true;
    return true;
}

void SoundDevice::RemoveOldSpillFiles()
{
    const std::optional<std::string> folder = platform::TempFolder();
    if (!folder)
        return;
    for (const std::string& name : platform::ListDirectory(*folder + "/" + kSpillPrefix + "*.TMP"))
        platform::RemoveFile(*folder + "/" + name);
}

void SoundDevice::SetCacheSize(int slots)
{
    auto cache = std::make_unique<SoundCache>(slots);
    if (mCache)
    {
        // Sounds loaded before keep their entries; what does not fit is freed.
        for (int i = 0; i < mCache->GetCapacity(); ++i)
        {
            if (mCache->IsFree(i))
                continue;
            // The home slot depends on the number of slots, so every entry is hashed again. Insert
            // fails only when the new cache has fewer slots than there are sounds; a sound deleted
            // here leaves its callers' pointers invalid.
            if (cache->Insert(mCache->GetKey(i), mCache->GetSound(i)) < 0)
            {
                Sound* sound = mCache->GetSound(i);
                if (!sound->IsSuspended())
                    SubtractResident(sound->GetSize());
                delete sound;
                --mCachedCount;
            }
        }
    }
    mCache = std::move(cache);
    mCacheSize = mCache->GetCapacity();
}

void SoundDevice::SetSoundPath(const char* path)
{
    mSoundPath = path ? path : "";
}

void SoundDevice::SubtractResident(uint32_t bytes)
{
    // Stops at zero, since the unsigned count would wrap: 300 taken from 200 gives 0.
    mResidentBytes = bytes > mResidentBytes ? 0 : mResidentBytes - bytes;
}

// Makes a new sound on each call, even when the name is already cached; reuse is left to
// LoadSoundEx.
Sound* SoundDevice::Load(const char* name, bool positional, bool streamed, bool lazy, uint32_t flags)
{
    if (!name || !*name || !mbInitialised)
        return nullptr;
    if (!mCache)
        SetCacheSize(kDefaultCacheSize);
    const String key = LowerKey(name);

    Sound* sound;
    // Positional wins over streamed: asked for both, the sound is a Sound3D and goes into the
    // cache.
    if (positional)
        sound = new Sound3D(mbAxisFlag);
    else if (streamed)
        sound = new StreamedSound();
    else
        sound = new Sound();
    if (!sound->Load(name, mbUseSoundFolder ? mSoundPath.c_str() : "", mAudio.get(), lazy, flags))
    {
        delete sound;
        return nullptr;
    }
    // Streams bypass the cache and its counts; UnloadSound and Update find them in mStreams.
    if (!positional && streamed)
    {
        for (StreamedSound*& slot : mStreams)
            if (!slot)
            {
                slot = static_cast<StreamedSound*>(sound);
                break;
            }
        return sound;
    }
    if (mCache->Insert(key, sound) < 0)
    {
        LogLine("Sound cache full (", mCache->GetCapacity(), " sounds): ", name, " not loaded");
        delete sound;
        return nullptr;
    }
    // A lazily loaded sound has no buffer yet and adds nothing.
    if (!sound->IsSuspended())
        mResidentBytes += sound->GetSize();
    ++mCachedCount;
    return sound;
}

Sound* SoundDevice::LoadSound(const char* name, bool streamed, bool lazy, uint32_t flags)
{
    return Load(name, true, streamed, lazy, flags);
}

Sound* SoundDevice::LoadSoundEx(const char* name, bool positional, bool lazy, uint32_t flags)
{
    if (!name || !*name || !mbInitialised)
        return nullptr;
    if (mCache)
    {
        const String key = LowerKey(name);
        const int capacity = mCache->GetCapacity();
        const int first = mCache->FindKey(mCache->Hash(key), key);
        if (first >= 0)
        {
            for (int i = 0; i < capacity; ++i)
            {
                const int slot = (first + i) % capacity;
                Sound* sound = mCache->GetSound(slot);
                // The search ends at the first empty slot; the worst outcome is that another copy
                // is loaded.
                if (!sound)
                    break;
                // Slots in the run may hold other names, so the name is checked again. A playing
                // sound is passed over, which lets the same name sound twice at once.
                if (sound->Is3D() == positional && !sound->IsPlaying() && NamesEqual(sound->GetName(), key))
                    return sound;
            }
        }
    }
    return Load(name, positional, false, lazy, flags);
}

bool SoundDevice::UnloadSound(Sound* sound)
{
    if (!mbInitialised || !sound || sound->IsPlaying())
        return false;
    // Streams are looked for first and deleted without regard to the reference count.
    for (StreamedSound*& slot : mStreams)
        if (slot && slot == sound)
        {
            delete slot;
            slot = nullptr;
            return true;
        }
    if (sound->GetName().IsEmpty())
    {
        // A released sound: no name to hash, so its cache slot (if any) is found by pointer.
        for (int i = 0; mCache && i < mCache->GetCapacity(); ++i)
            if (mCache->GetSound(i) == sound)
            {
                mCache->Free(i);
                --mCachedCount;
            }
        delete sound;
        return true;
    }
    if (!mCache)
        return false;
    const String key = LowerKey(sound->GetName().CStr());
    const int capacity = mCache->GetCapacity();
    const int start = mCache->Hash(key);
    for (int i = 0; i < capacity; ++i)
    {
        const int slot = (start + i) % capacity;
        if (mCache->GetSound(slot) != sound)
            continue;
        // The count starts at 1, so without AddRef the first unload deletes the sound; while
        // references remain it stays cached and the call still returns true.
        if (sound->DropRef() <= 0)
        {
            if (!sound->IsSuspended())
                SubtractResident(sound->GetSize());
            delete sound;
            --mCachedCount;
            mCache->Free(slot);
        }
        return true;
    }
    return false;
}

void SoundDevice::Update(float elapsed, bool housekeeping)
{
    if (!mbInitialised)
        return;
    mClock += elapsed;
    mAudio->Pump(elapsed);
    if (housekeeping)
        Housekeeping(elapsed);
    if (mListener && mListener->IsDeferred())
        mListener->CommitDeferredSettings();
    // A finished stream is stopped but keeps its slot until it is unloaded.
    for (StreamedSound* stream : mStreams)
        if (stream && stream->IsFinished())
            stream->Stop();
}

void SoundDevice::Housekeeping(float elapsed)
{
    // With frames of 0.2 s the timer goes 0.5, 0.3, 0.1, -0.1, so the pass runs on the third frame
    // and ages sounds by 0.6 s.
    mHousekeepingTimer -= elapsed;
    mSinceHousekeeping += elapsed;
    if (mHousekeepingTimer > 0.0f)
        return;
    mHousekeepingTimer = 0.5f;
    // Idle sounds age by the whole time since the last pass, not just this frame's step.
    const float idle = mSinceHousekeeping;
    mSinceHousekeeping = 0.0f;
    for (Sound*& temporary : mTemporary)
    {
        if (!temporary || temporary->IsPlaying())
            continue;
        UnloadSound(temporary);
        temporary = nullptr;
        --mTemporaryCount;
    }
    // A policy other than 0 turns off only the suspending; temporary sounds have been handled by
    // now.
    if (mPolicy != 0 || !mCache)
        return;
    for (int i = 0; i < mCache->GetCapacity(); ++i)
    {
        Sound* sound = mCache->GetSound(i);
        if (!sound || sound->IsSuspended() || !sound->IsSuspendable())
            continue;
        sound->AddIdleTime(idle);
        // The limit must be exceeded: at 0.5 s a pass, 30 passes reach 15.0 and the 31st suspends.
        // Suspend refuses a playing sound and resets its idle time.
        if (sound->GetIdleTime() > mIdleLimit && sound->Suspend(mbSpill))
            SubtractResident(sound->GetSize());
    }
}

// Sounds, streams, the listener and the music player all depend on mAudio, so they go before it.
// Init may be called again afterwards, and the next Load then makes a new cache.
void SoundDevice::Shutdown()
{
    if (mCache)
    {
        for (int i = 0; i < mCache->GetCapacity(); ++i)
            delete mCache->GetSound(i);
        mCache.reset();
    }
    mCachedCount = 0;
    for (Sound*& temporary : mTemporary)
    {
        if (temporary)
            temporary->Stop();
        delete temporary;
        temporary = nullptr;
    }
    mTemporaryCount = 0;
    for (StreamedSound*& stream : mStreams)
    {
        if (stream)
            stream->Stop();
        delete stream;
        stream = nullptr;
    }
    mListener.reset();
    mCdAudio.reset();
    mAudio.reset();
    mb3D = false;
    mbInitialised = false;
}

bool SoundDevice::SetListenerPosition(const Vector3& position)
{
    // There is a listener only after an Init with use3D; without one the listener calls change
    // nothing and return false.
    if (!mListener)
        return false;
    mListener->SetPosition(position);
    return true;
}

bool SoundDevice::GetListenerPosition(Vector3& position) const
{
    if (!mListener)
        return false;
    position = mListener->GetPosition();
    return true;
}

bool SoundDevice::SetListenerOrientation(const Quat& orientation)
{
    if (!mListener)
        return false;
    mListener->SetOrientation(orientation);
    return true;
}

bool SoundDevice::SetDistanceFactor(float factor)
{
    if (!mListener)
        return false;
    mListener->SetDistanceFactor(factor);
    return true;
}
