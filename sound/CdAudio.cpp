/*
 * Starts music tracks and keeps the mode and playing flag that decide what follows when one ends.
 * Play starts a track, and its end notice comes back through OnNotify, which restarts that track
 * or clears the flag.
 */
#include "sound/CdAudio.h"

#include "platform/audio/MusicPlayer.h"

CdAudio::CdAudio(platform::AudioDevice* device, const char* musicFolder)
{
    if (!device)
    {
        // mPlayer stays null from here on, so PlayTrack may be called only after mbDisabled has
        // been checked.
        mbDisabled = true;
        return;
    }
    mPlayer = std::make_unique<platform::MusicPlayer>(*device, musicFolder ? musicFolder : "");
    mDeviceId = mPlayer->DeviceId();
    mNumberOfTracks = mPlayer->TrackCount();
}

CdAudio::~CdAudio()
{
    Stop();
}

bool CdAudio::Play(int track, Mode mode)
{
    if (mbDisabled)
        return false;
    mNumberOfTracks = mPlayer->TrackCount();
    if (track < 1 || static_cast<uint32_t>(track) > mNumberOfTracks)
        return false;
    if (!PlayTrack(track))
        return false;
    mMode = mode;
    return true;
}

bool CdAudio::PlayTrack(int track)
{
    if (mPlayer->Play(static_cast<uint32_t>(track)) != platform::AudioResult::Ok)
    {
        mbPlaying = false;
        return false;
    }
    mCurrentTrack = track;
    mbPlaying = true;
    return true;
}

bool CdAudio::Stop()
{
    if (mbDisabled)
        return false;
    mPlayer->Stop();
    // With the mode cleared, an end notice arriving after Stop cannot restart the track.
    mMode = Stopped;
    mbPlaying = false;
    return true;
}

void CdAudio::OnNotify()
{
    if (mMode == RepeatTrack && !mbDisabled)
        PlayTrack(mCurrentTrack);
    else
        mbPlaying = false;
}
