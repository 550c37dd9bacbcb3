// The game's one entry to sound: cues registered by spec ("name.wav" or "name$min$max") and played
// by 16-bit id, unpositioned, at a world position on one of ten channels, or as loops attached to
// emitters (things of the world) that sound at the emitter nearest the listener; and the music
// playlist. Without a device every operation does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "sound/SoundSettings.h"
#include "sound/StandardCues.h"

class Sound;
class SoundDevice;

// Where an emitter thing is; the world answers it.
class EmitterFinder
{
public:
    virtual ~EmitterFinder() = default;
    // False when the id names no thing.
    virtual bool FindEmitter(uint32_t thingId, Vector3& position) const = 0;
};

struct SoundCue
{
    static constexpr int kNameSize = 32;

    uint32_t refCount = 0;
    char fileName[kNameSize] = {};
    SoundCueId id = 0;
    Sound* sound = nullptr;
    bool positional = false;
    std::vector<uint32_t> emitters;
    int32_t minDistance = 0;
    int32_t maxDistance = 0;
};

class SoundManager
{
public:
    static constexpr int kChannels = 10;
    static constexpr int kPlaylistSize = 16;

    explicit SoundManager(SoundSettings& settings);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Starts the device and registers the standard cues; false (and no sound) when it fails.
    bool Init(void* window);
    bool HasDevice() const { return mDevice != nullptr; }
    SoundDevice* GetDevice() const { return mDevice.get(); }
    void SetEmitterFinder(const EmitterFinder* finder) { mEmitters = finder; }

    // Splits a spec into its file name and distances; false when the name does not fit the cue record.
    static bool ParseCueSpec(const char* spec, char (&fileName)[SoundCue::kNameSize], float& minDistance,
                             float& maxDistance);

    SoundCueId RegisterCue(const char* spec);
    void AcquireCue(SoundCueId id);
    void AcquirePlainCue(SoundCueId id);
    void ReleaseCue(SoundCueId id);
    const char* GetCueName(SoundCueId id) const;
    Sound* GetCueSound(SoundCueId id) const;
    const SoundCue* GetCue(SoundCueId id) const;

    void PlayCue(SoundCueId id);
    void PlayCueAt(SoundCueId id, const Vector3& position);
    void StartLoop(SoundCueId id, uint32_t emitter);
    void StopLoop(SoundCueId id, uint32_t emitter);
    void StopAll();
    void StopAllLoops();

    void SetListener(const Vector3& position, const Quat& orientation, float unused);
    void GetListenerPosition(Vector3& position) const;
    void Update();

    void SetSoundVolume(int level);
    void SetAmbientSound(bool on);
    void SetMusicOn(bool on);
    void PlayMusicTrack();
    void StopMusic();
    void OnCdNotify();
    uint32_t GetCdDeviceId() const;
    // Fills one place of the music playlist (-1 empties it).
    void SetPlaylistEntry(int index, int track);
    // The playlist holds the music tracks present, in order (done when the device starts).
    void FillPlaylistWithTracks();
    int GetPlaylistPosition() const { return mPlaylistPosition; }

    bool IsChannelInUse(int channel) const { return mChannels[channel].inUse; }
    SoundCueId GetChannelCue(int channel) const { return mChannels[channel].cue; }
    const std::vector<SoundCue*>& GetActiveLoops() const { return mActiveLoops; }

    // The scenario's sixteen ambient sound settings, copied whole by the scenario reader.
    std::array<uint32_t, 16> mAmbientSettings{};

private:
    struct Channel
    {
        bool inUse = false;
        SoundCueId cue = 0;
        Sound* sound = nullptr;
        Vector3 position{0.0f, 0.0f, 0.0f};
    };

    SoundCue* Find(SoundCueId id);
    const SoundCue* Find(SoundCueId id) const;
    void LoadStandardCues();
    bool AllocateChannel(const SoundCue& cue, const Vector3& position, const Vector3& listener);
    void UpdateLoopPositions();
    void UpdateLoop(SoundCue& cue, const Vector3& listener);
    void RestartLoops();
    void PlayPlaylistEntry();
    float Volume() const { return static_cast<float>(mSettings.soundVolume * 10); }

    SoundSettings& mSettings;
    Channel mChannels[kChannels];
    std::vector<SoundCue*> mActiveLoops;
    std::map<SoundCueId, SoundCue> mCues;
    uint32_t mLastTick = 0;
    std::unique_ptr<SoundDevice> mDevice;
    int mPlaylistPosition = -1;
    int mPlaylist[kPlaylistSize];
    const EmitterFinder* mEmitters = nullptr;
};
