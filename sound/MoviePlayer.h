// Plays a movie full screen: each Update stretches the frame due now over the renderer's back
// buffer, and the movie's sound plays through an audio output of its own. Closed -> open (stopped)
// by Open, -> playing by Play, back to stopped by Stop or at the end of the movie (Update), closed
// by Close. The renderer must be running before a movie is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
class AudioDevice;
class MovieStream;
namespace gfx
{
class Surface;
}
}  // namespace platform

class MoviePlayer
{
public:
    MoviePlayer();
    virtual ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Closes what is open, then opens the movie file (stopped).
    bool Open(const char* path);
    // Not open: true, nothing happens. Playing: starts again from the beginning.
    bool Play();
    // Draws the frame due now. When the movie is over the player stops (playing is then clear) and
    // nothing is drawn. False when the frame cannot be decoded or drawn.
    bool Update();
    bool Stop();
    bool Close();

    bool IsOpen() const { return mbOpen; }
    bool IsPlaying() const { return mbPlaying; }
    // Why the last Open, Play or Update failed.
    const std::string& GetLastError() const { return mLastError; }

private:
    bool OpenStream(const char* path);
    bool CreateSample();
    void PumpSound();

    bool mbOpen = false;
    bool mbPlaying = false;
    // The movie's own sound output; made before the stream, whose sound buffer lives in it.
    std::unique_ptr<platform::AudioDevice> mSound;
    std::unique_ptr<platform::MovieStream> mStream;
    // The frame at the movie's own size in the back buffer's format.
    std::shared_ptr<platform::gfx::Surface> mSample;
    uint32_t mLastPumpMs = 0;
    std::string mLastError;
};
