// The sound of a movie: its audio stream decoded, converted to the mixer's format (22050 Hz stereo
// 16-bit) and fed into a looping sound buffer of the mixer that is kept full ahead of the play
// cursor. Internal to platform/movie.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/MediaReader.h"

struct SwrContext;

namespace platform
{
class Mixer;
class SoundBuffer;
}  // namespace platform

namespace platform::movie_detail
{
class MovieAudio
{
public:
    // Half a second of sound ahead of the play cursor.
    static constexpr uint32_t kBufferFrames = 11025;

    MovieAudio();
    ~MovieAudio();
    MovieAudio(const MovieAudio&) = delete;
    MovieAudio& operator=(const MovieAudio&) = delete;

    // False with the reason; `missing` when the file has no sound at all.
    bool Open(const std::string& nativePath, Mixer& mixer, std::string& error, bool& missing);
    void Start();
    void Stop();
    // Back to the first sample, the buffer filled again (stopped).
    bool Rewind(std::string& error);
    // Writes new sound over what the buffer has played since the last call.
    void Refill();

    // Up to `frames` converted stereo frames; fewer only at the end of the sound.
    uint32_t Read(int16_t* out, uint32_t frames);

private:
    bool OpenStream(std::string& error, bool& missing);
    void FillBytes(uint8_t* bytes, uint32_t count);
    bool DecodeMore();

    std::string mPath;
    MediaReader mReader;
    SwrContext* mResampler = nullptr;
    AVFrame* mFrame = nullptr;
    std::unique_ptr<SoundBuffer> mBuffer;
    std::vector<int16_t> mPending;  // converted frames not yet handed out
    uint32_t mPendingStart = 0;     // in samples
    uint32_t mPendingEnd = 0;
    uint32_t mWritePos = 0;  // bytes: where the next refill starts
    bool mbFillWhole = false;
    bool mbEnded = false;
    bool mbFlushed = false;
};
}  // namespace platform::movie_detail
