// A movie file played against the program clock: its frames decoded and converted into a 16-bit
// surface (stretched over it), its sound fed into the mixer. While running, the frame shown is the
// last one whose time has come, so under the fixed clock playback is the same on every run.
// Bad, short or hostile files give Failed with FFmpeg's reason, never a crash or a hang.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform
{
class Mixer;
namespace gfx
{
class Surface;
}

enum class MovieResult
{
    Ok,
    EndOfStream,  // the last frame's time is over
    NotFound,     // no such file
    Failed,       // a file FFmpeg cannot read or decode, or a target it cannot draw into
};

struct MovieInfo
{
    int width = 0;
    int height = 0;
    // Frames a second as a fraction; what the file says, or 15 when it says nothing usable.
    int rateNumerator = 15;
    int rateDenominator = 1;
    bool hasAudio = false;
};

class MovieStream
{
public:
    // The largest frame side accepted.
    static constexpr int kMaxSide = 4096;

    // Opens the movie at a DOS-style path (silent until AttachSound). On failure `error` says why.
    static MovieResult Open(std::string_view dosPath, std::unique_ptr<MovieStream>& out, std::string& error);

    ~MovieStream();
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    const MovieInfo& Info() const { return mInfo; }

    // Plays the movie's sound through `mixer` from its start (stopped). False, and the movie stays
    // silent, when it has no sound or its sound cannot be decoded; `error` says why. The mixer must
    // outlive the stream.
    bool AttachSound(Mixer& mixer, std::string& error);

    // Running, the movie's time moves with the program clock; stopped, it stands still.
    void Run();
    void Stop();
    bool IsRunning() const { return mbRunning; }
    // The movie's time in milliseconds.
    uint32_t PositionMs() const;
    // Back to the start, keeping the running state.
    MovieResult Rewind(std::string& error);

    // Draws the frame due now over the whole of `target` (16-bit formats). Ok while the movie lasts
    // (before the first frame is due nothing is drawn); EndOfStream once it is over; Failed with the
    // reason for a target it cannot draw into, or, where the file is damaged, once the frames before
    // the damage have had their time.
    MovieResult Update(gfx::Surface& target, std::string& error);

private:
    struct Decoder;

    MovieStream();
    MovieResult Reopen(std::string& error);

    MovieInfo mInfo;
    std::string mPath;
    std::unique_ptr<Decoder> mDecoder;
    bool mbRunning = false;
    uint32_t mRunStartMs = 0;     // clock when Run was called
    uint32_t mPositionAtRun = 0;  // movie time then
};
}  // namespace platform
