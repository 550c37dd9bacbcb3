// Music tracks played from files in place of an audio CD: track N is the file
// "trackNN.wav" (two digits, from 01) in the music folder, and the number of tracks is the number of
// such files. A track that plays to its end posts a notice with the player's device id to the music
// notice queue, which the window pump delivers to the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioDevice.h"

namespace platform
{
class MusicPlayer
{
public:
    MusicPlayer(AudioDevice& device, std::string folder);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Never 0; unique within the process.
    uint32_t DeviceId() const { return mDeviceId; }
    uint32_t TrackCount() const;
    // Starts track 1..TrackCount() from its beginning, replacing what plays.
    AudioResult Play(uint32_t track);
    void Stop();
    bool IsPlaying() const;

private:
    AudioDevice& mDevice;
    std::string mFolder;
    uint32_t mDeviceId;
    std::unique_ptr<SoundBuffer> mBuffer;
};

// The queue of ended tracks: posted from the mixing thread, taken by the window pump.
void PostMusicNotice(uint32_t deviceId);
// The oldest notice; false when there is none.
bool TakeMusicNotice(uint32_t& deviceId);
}  // namespace platform
