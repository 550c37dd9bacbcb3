// The music player the sound manager drives: tracks of the music folder (platform::MusicPlayer)
// played once or repeated. The end of a track reaches the game as a music notice with this
// player's device id, which the window pump hands to SoundManager::OnCdNotify.
#pragma once

#include <cstdint>
#include <memory>

namespace platform
{
class AudioDevice;
class MusicPlayer;
}  // namespace platform

class CdAudio
{
public:
    enum Mode : uint32_t
    {
        Stopped = 0,
        PlayOnce = 1,
        RepeatTrack = 2,
    };

    // Opens the player over the device's mixer; without a device it is disabled.
    CdAudio(platform::AudioDevice* device, const char* musicFolder);
    virtual ~CdAudio();
    CdAudio(const CdAudio&) = delete;
    CdAudio& operator=(const CdAudio&) = delete;

    // Plays track 1..number of tracks with notification; false when disabled or out of range.
    bool Play(int track, Mode mode);
    bool Stop();
    // A track ended: repeat it in repeat mode, else playing ends.
    void OnNotify();

    uint32_t GetDeviceId() const { return mDeviceId; }
    uint32_t GetNumberOfTracks() const { return mNumberOfTracks; }
    int GetCurrentTrack() const { return mCurrentTrack; }
    Mode GetMode() const { return mMode; }
    bool IsPlaying() const { return mbPlaying; }

private:
    bool PlayTrack(int track);

    int mCurrentTrack = 0;
    Mode mMode = Stopped;
    uint32_t mNumberOfTracks = 0;
    uint32_t mDeviceId = 0;
    bool mbDisabled = false;
    bool mbPlaying = false;
    std::unique_ptr<platform::MusicPlayer> mPlayer;
};
