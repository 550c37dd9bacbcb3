/*
 * Keeps a map of cue records, each with a reference count and a pointer to a sound loaded by the
 * device, and plays them by id. Init has to succeed first, since registering, acquiring and
 * playing all check for the device. A cue is then registered for an id, acquired to load its
 * sound, and played once or looped for emitters, while Update moves playing loops to their nearest
 * emitter. The volume, ambient and music switches live in the shared settings, and muting leaves
 * the loop list intact so that loops can resume. CD music steps through a playlist as
 * notifications arrive.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Debugger.h"
#include "platform/sys/Clock.h"
#include "sound/CdAudio.h"
#include "sound/Sound.h"
#include "sound/Sound3D.h"
#include "sound/SoundDevice.h"

namespace
{
// Shared by every sound manager: every tenth update skips the loop positions.
uint32_t gUpdateFrame = 0;

// Left squared because callers only compare distances, which saves the square root.
float SquaredDistance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

int32_t ToDistance(float value)
{
    // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // The bound is the largest float below 2^31. A value beyond the int32_t range would make the
    // cast undefined.
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// Compares without regard to case, so "Click.wav" and "click.wav" name one cue.
bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // At least one string has ended here, so the two are equal only if both have: "rune" does not
    // match "rune1".
    return *a == *b;
}

// Gives null for a missing or unpositioned sound, so callers can test the result and skip the 3D
// settings.
Sound3D* As3D(Sound* sound)
{
    return sound && sound->Is3D() ? static_cast<Sound3D*>(sound) : nullptr;
}
}  // namespace

SoundManager::SoundManager(SoundSettings& settings) : mSettings(settings)
{
    // The array has no initializer of its own, and -1 marks an empty place.
    std::fill(std::begin(mPlaylist), std::end(mPlaylist), -1);
}

SoundManager::~SoundManager()
{
    // The loop list holds pointers into mCues, so it is emptied before the records go.
    mActiveLoops.clear();
    mDevice.reset();
    mCues.clear();
}

bool SoundManager::Init(void* window)
{
    auto device = std::make_unique<SoundDevice>();
    if (!device->Init(window, true))
        return false;
    // The device is stored only once it has started, so a non-null mDevice means a working one.
    // The playlist and the cue loading below both read mDevice and must come after this.
    mDevice = std::move(device);
    mDevice->SetCacheSize(731);
    mDevice->SetSoundPath(mSettings.soundPath.c_str());
    mDevice->SetDistanceFactor(1.0f);
    FillPlaylistWithTracks();
    LoadStandardCues();
    // Taken after loading, so that the first update does not count the loading time as elapsed.
    mLastTick = platform::GetTickCount();
    return true;
}

void SoundManager::LoadStandardCues()
{
    for (int i = 0; i < kStandardCueCount; ++i)
    {
        // A failed registration writes 0 to the cue's global. No record has id 0, so the acquire
        // that follows then does nothing.
        const StandardCue& cue = kStandardCues[i];
        *cue.id = RegisterCue(cue.spec);
        if (cue.positional)
            AcquireCue(*cue.id);
        else
            AcquirePlainCue(*cue.id);
    }
}

// Two forms are told apart by the dot. "quake$250$3000" gives "quake.wav", 250 and 3000;
// "click.wav" is copied as it stands and gets 100 and 1500. A dotless name of four or more
// characters without '$' gets ".wav" and zero distances.
bool SoundManager::ParseCueSpec(const char* spec, char (&fileName)[SoundCue::kNameSize], float& minDistance,
                                float& maxDistance)
{
    const std::size_t length = std::strlen(spec);
    if (!std::strchr(spec, '.') && length >= 4)
    {
        const char* first = std::strchr(spec, '$');
        const std::size_t nameLength = first ? static_cast<std::size_t>(first - spec) : length;
        // The name, four characters of ".wav" and the terminator must fit in 32 bytes, so 27
        // characters is the longest name accepted.
        if (nameLength + 4 >= SoundCue::kNameSize)
            return false;
        std::memcpy(fileName, spec, nameLength);
        // Five bytes, to bring the terminator along.
        std::memcpy(fileName + nameLength, ".wav", 5);
        minDistance = maxDistance = 0.0f;
        if (first)
        {
            // A number runs to the next '$' or the end.
            char number[64];
            auto readNumber = [&number](const char* from)
            {
                const char* to = std::strchr(from, '$');
                // Longer numbers are cut to 63 characters to leave room for the terminator.
                const std::size_t n =
                    std::min<std::size_t>(to ? to - from : std::strlen(from), sizeof(number) - 1);
                std::memcpy(number, from, n);
                number[n] = '\0';
                return static_cast<float>(std::atof(number));
            };
            minDistance = readNumber(first + 1);
            const char* second = std::strchr(first + 1, '$');
            if (second)
                maxDistance = readNumber(second + 1);
        }
        return true;
    }
    if (length >= SoundCue::kNameSize)
        return false;
    std::memcpy(fileName, spec, length + 1);
    minDistance = 100.0f;
    maxDistance = 1500.0f;
    return true;
}

// The pointer stays valid while the manager lives: map nodes do not move on insertion and cues are
// not erased before destruction. The loop list relies on this.
SoundCue* SoundManager::Find(SoundCueId id)
{
    auto it = mCues.find(id);
    return it == mCues.end() ? nullptr : &it->second;
}

const SoundCue* SoundManager::Find(SoundCueId id) const
{
    auto it = mCues.find(id);
    return it == mCues.end() ? nullptr : &it->second;
}

// Returns 0 on failure. A file name already known keeps its id and record and only takes the new
// distances, which reach a loaded 3D sound when it is next played at a position or its loop is
// started or restarted.
SoundCueId SoundManager::RegisterCue(const char* spec)
{
    if (!mDevice || !spec || !*spec)
        return 0;
    char fileName[SoundCue::kNameSize] = {};
    float minDistance = 0.0f, maxDistance = 0.0f;
    if (!ParseCueSpec(spec, fileName, minDistance, maxDistance))
    {
        LogLine("Sound cue name too long: ", spec);
        return 0;
    }
    for (auto& [id, cue] : mCues)
        if (SameName(cue.fileName, fileName))
        {
            cue.minDistance = ToDistance(minDistance);
            cue.maxDistance = ToDistance(maxDistance);
            return id;
        }
    // Ids run from 1 to 65535. One more would wrap to 0, the value that means no cue.
    if (mCues.size() >= 0xFFFF)
        return 0;
    // Size plus one is unused because records are never removed singly, not even by ReleaseCue.
    const SoundCueId id = static_cast<SoundCueId>(mCues.size() + 1);
    SoundCue& cue = mCues[id];
    std::memcpy(cue.fileName, fileName, sizeof(fileName));
    cue.id = id;
    cue.minDistance = ToDistance(minDistance);
    cue.maxDistance = ToDistance(maxDistance);
    return id;
}

// Counts a user and loads the sound if none is loaded yet. The count rises even when loading
// yields nothing, and a later acquire then tries again. Pair each call with ReleaseCue.
void SoundManager::AcquireCue(SoundCueId id)
{
    SoundCue* cue = mDevice ? Find(id) : nullptr;
    if (!cue)
        return;
    ++cue->refCount;
    cue->positional = true;
    if (cue->sound)
        return;
    cue->sound = mDevice->LoadSound(cue->fileName, false, true, 0);
    if (Sound3D* sound = As3D(cue->sound))
    {
        sound->SetMinDistance(static_cast<float>(cue->minDistance), false);
        sound->SetMaxDistance(static_cast<float>(cue->maxDistance), false);
    }
}

// Shares the count and the sound pointer with AcquireCue, but clears the positional mark, after
// which PlayCueAt refuses the cue.
void SoundManager::AcquirePlainCue(SoundCueId id)
{
    SoundCue* cue = mDevice ? Find(id) : nullptr;
    if (!cue)
        return;
    ++cue->refCount;
    cue->positional = false;
    if (!cue->sound)
        cue->sound = mDevice->Load(cue->fileName, false, false, false, 0);
}

void SoundManager::ReleaseCue(SoundCueId id)
{
    SoundCue* cue = mDevice ? Find(id) : nullptr;
    // The zero check keeps the unsigned count from wrapping round on a surplus release.
    if (!cue || cue->refCount == 0)
        return;
    if (--cue->refCount > 0 || !cue->sound)
        return;
    cue->sound->Stop();
    // Channels that still point at this sound are reset before it is unloaded, so none is left
    // with a dangling pointer.
    for (Channel& channel : mChannels)
        if (channel.inUse && channel.sound == cue->sound)
            channel = Channel{};
    // The pointer is dropped only when the device reports the unload done; otherwise the cue keeps
    // its sound for the next acquire.
    if (mDevice->UnloadSound(cue->sound))
    {
        cue->sound = nullptr;
        mActiveLoops.erase(std::remove(mActiveLoops.begin(), mActiveLoops.end(), cue), mActiveLoops.end());
    }
}

const char* SoundManager::GetCueName(SoundCueId id) const
{
    const SoundCue* cue = Find(id);
    return cue ? cue->fileName : "";
}

Sound* SoundManager::GetCueSound(SoundCueId id) const
{
    const SoundCue* cue = Find(id);
    return cue ? cue->sound : nullptr;
}

const SoundCue* SoundManager::GetCue(SoundCueId id) const
{
    return Find(id);
}

void SoundManager::PlayCue(SoundCueId id)
{
    if (!mDevice || mSettings.soundVolume == 0)
        return;
    SoundCue* cue = Find(id);
    if (cue && cue->sound)
        cue->sound->Play(Volume(), false);
}

// A cue has one sound, so it can be heard at one place at a time. A request farther from the
// listener than the playing instance is dropped; a nearer or equally distant one moves and
// restarts it without taking a new channel.
void SoundManager::PlayCueAt(SoundCueId id, const Vector3& position)
{
    if (!mDevice || id == 0 || mSettings.soundVolume == 0)
        return;
    SoundCue* cue = Find(id);
    if (!cue || !cue->positional)
        return;
    Sound3D* sound = As3D(cue->sound);
    if (!sound)
        return;
    Vector3 listener(0.0f, 0.0f, 0.0f);
    mDevice->GetListenerPosition(listener);
    if (sound->IsPlaying())
    {
        if (SquaredDistance(position, listener) > SquaredDistance(sound->GetPosition(), listener))
            return;
    }
    else if (!AllocateChannel(*cue, position, listener))
        return;
    sound->SetPosition(position, true);
    sound->SetMinDistance(static_cast<float>(cue->minDistance), true);
    sound->SetMaxDistance(static_cast<float>(cue->maxDistance), true);
    sound->Play(Volume(), false);
}

bool SoundManager::AllocateChannel(const SoundCue& cue, const Vector3& position, const Vector3& listener)
{
    // Widened before multiplying: 1500 squared fits 32 bits, but 50000 squared would not.
    const int64_t maxSquared = static_cast<int64_t>(cue.maxDistance) * cue.maxDistance;
    for (Channel& channel : mChannels)
    {
        // Takes the first channel that is free, whose sound has ended, or whose recorded position
        // lies beyond the new cue's maximum distance. With a maximum of 1500 the limit is 2250000,
        // so a channel 1600 away (2560000) is stopped and reused.
        bool take = !channel.inUse;
        if (!take && !(channel.sound && channel.sound->IsPlaying()))
            take = true;
        if (!take)
        {
            const double squared = SquaredDistance(channel.position, listener);
            if (squared > static_cast<double>(maxSquared))
            {
                channel.sound->Stop();
                take = true;
            }
        }
        if (take)
        {
            channel.inUse = true;
            channel.cue = cue.id;
            channel.sound = cue.sound;
            channel.position = position;
            return true;
        }
    }
    return false;
}

void SoundManager::StartLoop(SoundCueId id, uint32_t emitter)
{
    if (!mDevice)
        return;
    Vector3 where(0.0f, 0.0f, 0.0f);
    if (!mEmitters || !mEmitters->FindEmitter(emitter, where))
        return;
    SoundCue* cue = Find(id);
    if (!cue)
        return;
    // The cue is listed before the sound, volume and ambient checks, so a loop requested while
    // muted is still known to RestartLoops.
    if (std::find(mActiveLoops.begin(), mActiveLoops.end(), cue) == mActiveLoops.end())
        mActiveLoops.push_back(cue);
    if (std::find(cue->emitters.begin(), cue->emitters.end(), emitter) != cue->emitters.end())
        return;
    cue->emitters.push_back(emitter);
    if (!cue->sound)
        return;
    cue->sound->SetLooping(true);
    if (cue->sound->IsPlaying() || mSettings.soundVolume == 0 || !mSettings.ambientSound)
        return;
    if (Sound3D* sound = As3D(cue->sound))
    {
        // Starts at the new emitter; later updates move the sound to whichever emitter is nearest.
        sound->SetPosition(where, true);
        sound->SetMinDistance(static_cast<float>(cue->minDistance), true);
        sound->SetMaxDistance(static_cast<float>(cue->maxDistance), true);
    }
    cue->sound->Play(Volume(), true);
}

void SoundManager::StopLoop(SoundCueId id, uint32_t emitter)
{
    if (!mDevice || id == 0)
        return;
    SoundCue* cue = Find(id);
    if (!cue)
        return;
    // The loop is shared by its emitters, so it stops only when the last one is removed.
    cue->emitters.erase(std::remove(cue->emitters.begin(), cue->emitters.end(), emitter),
                        cue->emitters.end());
    if (!cue->emitters.empty())
        return;
    if (cue->sound && cue->sound->IsPlaying())
        cue->sound->Stop();
    mActiveLoops.erase(std::remove(mActiveLoops.begin(), mActiveLoops.end(), cue), mActiveLoops.end());
}

void SoundManager::StopAll()
{
    if (!mDevice)
        return;
    for (Channel& channel : mChannels)
        if (channel.inUse)
        {
            if (channel.sound)
                channel.sound->Stop();
            channel = Channel{};
        }
    StopAllLoops();
}

void SoundManager::StopAllLoops()
{
    for (SoundCue* cue : mActiveLoops)
        if (cue->sound)
            cue->sound->Stop();
    mActiveLoops.clear();
}

void SoundManager::SetListener(const Vector3& position, const Quat& orientation, float)
{
    if (!mDevice)
        return;
    mDevice->SetListenerPosition(position);
    mDevice->SetListenerOrientation(orientation);
}

void SoundManager::GetListenerPosition(Vector3& position) const
{
    // Zeroed first, so that without a device the caller gets the origin.
    position = Vector3(0.0f, 0.0f, 0.0f);
    if (mDevice)
        mDevice->GetListenerPosition(position);
}

// Uses mDevice unchecked; callers must have made sure that it exists.
void SoundManager::UpdateLoopPositions()
{
    Vector3 listener(0.0f, 0.0f, 0.0f);
    mDevice->GetListenerPosition(listener);
    for (SoundCue* cue : mActiveLoops)
        UpdateLoop(*cue, listener);
}

void SoundManager::UpdateLoop(SoundCue& cue, const Vector3& listener)
{
    if (!cue.sound || !cue.sound->IsPlaying())
        return;
    bool found = false;
    Vector3 nearest(0.0f, 0.0f, 0.0f);
    float best = 0.0f;
    for (std::size_t i = 0; i < cue.emitters.size();)
    {
        Vector3 where(0.0f, 0.0f, 0.0f);
        if (!mEmitters || !mEmitters->FindEmitter(cue.emitters[i], where))
        {
            const uint32_t gone = cue.emitters[i];
            // An emitter that can no longer be found is removed and the scan starts over, since
            // the erase shifts the list. Each restart shortens the list, so this ends.
            cue.emitters.erase(std::remove(cue.emitters.begin(), cue.emitters.end(), gone),
                               cue.emitters.end());
            i = 0;
            found = false;
            continue;
        }
        const float squared = SquaredDistance(where, listener);
        // The found flag lets the first emitter in whatever best holds, so best needs no reset
        // after a restart.
        if (!found || squared < best)
        {
            found = true;
            best = squared;
            nearest = where;
        }
        ++i;
    }
    if (!found)
    {
        cue.sound->Stop();
        return;
    }
    if (Sound3D* sound = As3D(cue.sound))
        sound->SetPosition(nearest, false);
}

void SoundManager::Update()
{
    if (!mDevice)
        return;
    const uint32_t now = platform::GetTickCount();
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 5 is 21 ticks, or 0.021
    // after scaling.
    const float elapsed = static_cast<float>(now - mLastTick) * 0.001f;
    mLastTick = now;
    // Counts 0, 10, 20 and so on skip the scan, so the very first update does too.
    if (gUpdateFrame++ % 10 != 0)
        UpdateLoopPositions();
    mDevice->Update(elapsed, true);
}

void SoundManager::RestartLoops()
{
    for (SoundCue* cue : mActiveLoops)
    {
        if (!cue->sound)
            continue;
        if (Sound3D* sound = As3D(cue->sound))
        {
            sound->SetMinDistance(static_cast<float>(cue->minDistance), true);
            sound->SetMaxDistance(static_cast<float>(cue->maxDistance), true);
        }
        cue->sound->Restore();
        cue->sound->Play(Volume(), true);
    }
    // Must follow the Play calls, because UpdateLoop ignores sounds that are not playing. It also
    // stops loops whose emitters have all gone.
    UpdateLoopPositions();
}

void SoundManager::SetSoundVolume(int level)
{
    level = std::clamp(level, 0, 10);
    const int previous = mSettings.soundVolume;
    // Stored even without a device, so the setting is kept regardless.
    mSettings.soundVolume = level;
    if (!mDevice)
        return;
    for (auto& [id, cue] : mCues)
    {
        if (!cue.sound)
            continue;
        if (level == 0)
            cue.sound->Stop();
        else
            cue.sound->SetVolume(static_cast<float>(level * 10));
    }
    // Only a rise from silence restarts loops; from 3 to 7 they are still playing and just get
    // volume 70.
    if (previous == 0 && level != 0 && mSettings.ambientSound)
        RestartLoops();
}

void SoundManager::SetAmbientSound(bool on)
{
    if (mSettings.ambientSound == on)
        return;
    mSettings.ambientSound = on;
    if (!mDevice)
        return;
    if (on)
    {
        if (mSettings.soundVolume != 0)
            RestartLoops();
        return;
    }
    // The loops are stopped but stay listed, which is what lets switching ambient sound back on
    // resume them.
    for (SoundCue* cue : mActiveLoops)
        if (cue->sound)
            cue->sound->Stop();
}

void SoundManager::SetMusicOn(bool on)
{
    if (!on)
    {
        mSettings.musicOn = false;
        if (mDevice && mDevice->GetCdAudio())
            mDevice->GetCdAudio()->Stop();
        return;
    }
    // Switching on music that is already on does nothing, so the playlist does not jump back to
    // its start.
    if (!mSettings.musicOn)
    {
        mSettings.musicOn = true;
        PlayMusicTrack();
    }
}

// The position must be 0 to 15 here: PlayMusicTrack sets 0, and OnCdNotify checks for a negative
// one. An empty place plays nothing.
void SoundManager::PlayPlaylistEntry()
{
    const int track = mPlaylist[mPlaylistPosition];
    if (track >= 1 && mDevice && mDevice->GetCdAudio())
        mDevice->GetCdAudio()->Play(track + static_cast<int>(mDevice->GetCdTrackOffset()), CdAudio::PlayOnce);
}

void SoundManager::PlayMusicTrack()
{
    if (!mDevice || !mSettings.musicOn)
        return;
    mPlaylistPosition = 0;
    PlayPlaylistEntry();
}

// Leaves musicOn set, so PlayMusicTrack can start the music again.
void SoundManager::StopMusic()
{
    if (mDevice && mSettings.musicOn && mDevice->GetCdAudio())
        mDevice->GetCdAudio()->Stop();
}

void SoundManager::OnCdNotify()
{
    if (!mDevice || !mDevice->GetCdAudio())
        return;
    CdAudio* cd = mDevice->GetCdAudio();
    cd->OnNotify();
    if (cd->IsPlaying())
        return;
    // Looks through the other fifteen places from the next one, wrapping round. With tracks in
    // places 0 to 2 and place 2 just finished, 3 to 15 are empty and 0 is chosen. If no other
    // place is filled, the position stays and the same entry repeats.
    const int start = (std::max(mPlaylistPosition, 0) + 1) % kPlaylistSize;
    for (int i = 0; i < kPlaylistSize - 1; ++i)
    {
        const int position = (start + i) % kPlaylistSize;
        if (mPlaylist[position] != -1)
        {
            mPlaylistPosition = position;
            break;
        }
    }
    if (mPlaylistPosition >= 0)
        PlayPlaylistEntry();
}

uint32_t SoundManager::GetCdDeviceId() const
{
    return mDevice && mDevice->GetCdAudio() ? mDevice->GetCdAudio()->GetDeviceId() : 0;
}

void SoundManager::FillPlaylistWithTracks()
{
    const CdAudio* cd = mDevice ? mDevice->GetCdAudio() : nullptr;
    // Capped at the playlist's size; three tracks give 1, 2, 3 and then -1 thirteen times.
    const int tracks = cd ? static_cast<int>(std::min<uint32_t>(cd->GetNumberOfTracks(), kPlaylistSize)) : 0;
    for (int i = 0; i < kPlaylistSize; ++i)
        mPlaylist[i] = i < tracks ? i + 1 : -1;
}

// An index out of range is ignored. The track playing now is not touched; the new entry counts
// when its place is reached.
void SoundManager::SetPlaylistEntry(int index, int track)
{
    if (index >= 0 && index < kPlaylistSize)
        mPlaylist[index] = track;
}
