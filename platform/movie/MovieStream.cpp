/*
 * Plays a movie's pictures against a millisecond clock. Update compares frame times with the
 * position, moves on to the last frame that is due, converts it to 32-bit pixels and stretches it
 * over the target in the target's 16-bit format. Decoder holds the frame on show and one decoded
 * ahead, whose time says when to switch, and keeps each converted form until a new frame or format
 * replaces it. The sound has its own reader of the same file; Update keeps its buffer filled, but
 * the clock alone picks the picture. Open has to succeed before anything else is called.
 */
#include "platform/movie/MovieStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C"
{
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/Surface.h"
#include "platform/movie/MediaReader.h"
#include "platform/movie/MovieAudio.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileSystem.h"

namespace platform
{
using movie_detail::MediaReader;
using movie_detail::MovieAudio;
using movie_detail::ReadResult;

namespace
{
// A frame time never jumps further than this past the one before, so a lying time stamp cannot
// hold a movie on one frame for ever.
constexpr int64_t kMaxFrameGapUs = 10'000'000;

// One channel of a 16-bit format: where its bits sit.
struct Channel
{
    int shift = 0;
    int bits = 0;
};

// Counts the zero bits below the mask, then the run of ones: 0xF800 gives shift 11 and 5 bits. An
// empty mask has to return early, as the first loop would never meet a set bit.
Channel ChannelOf(uint32_t mask)
{
    Channel channel;
    if (mask == 0)
        return channel;
    while (!(mask & 1u))
    {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1u)
    {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// Keeps the top bits of the value, so a channel can have at most 8. For shift 11 and 5 bits, 200
// becomes 200 >> 3 = 25, stored as 0xC800. The low bits are cut off, not rounded.
uint32_t PackChannel(uint8_t value, const Channel& channel)
{
    return channel.bits == 0 ? 0u : (static_cast<uint32_t>(value) >> (8 - channel.bits)) << channel.shift;
}
}  // namespace

// The picture passes through three stages, each with its own flag: haveCurrent for the decoded
// frame, converted for bgra, and packedValid together with packedFormat for packed.
struct MovieStream::Decoder
{
    MediaReader video;
    std::unique_ptr<MovieAudio> audio;
    AVFrame* current = av_frame_alloc();  // the frame on show
    AVFrame* pending = av_frame_alloc();  // the next one, decoded ahead
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> bgra;  // the frame on show as 32-bit pixels, at its own size
    int bgraWidth = 0;
    int bgraHeight = 0;
    bool haveCurrent = false;
    bool havePending = false;
    bool converted = false;
    bool readerEnded = false;
    bool readerFailed = false;
    std::string readerError;
    // Time stamps are counted from this one, so a file whose stamps start late still begins at 0.
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t currentUs = 0;
    int64_t pendingUs = 0;
    // Length of one frame in microseconds: the step to a frame without a time stamp, and how long
    // the last frame stays. Reopen sets it from the frame rate.
    int64_t frameUs = 66'667;
    std::vector<uint16_t> packed;  // the same in the target's format
    gfx::PixelFormat packedFormat = gfx::PixelFormat::Rgb565;
    bool packedValid = false;
    std::vector<int> columns;  // target column -> source column
    int columnsFrom = 0;       // the source width `columns` was made for

    ~Decoder()
    {
        sws_freeContext(scaler);
        av_frame_free(&current);
        av_frame_free(&pending);
    }

    // Forgets the frames and times but keeps the buffers and the scaler for reuse. packedValid may
    // stay set: Draw is not reached until Convert has set converted again, and Convert clears
    // packedValid.
    void Reset()
    {
        av_frame_unref(current);
        av_frame_unref(pending);
        haveCurrent = havePending = converted = readerEnded = readerFailed = false;
        readerError.clear();
        firstPts = AV_NOPTS_VALUE;
        currentUs = pendingUs = 0;
    }

    // Gives a frame's time in microseconds, never before the previous frame's. After a frame at
    // 400,000, a stamp that works out at 350,000 is raised to 400,000, and one at 60,000,000 is
    // cut to 10,400,000.
    int64_t TimeOf(const AVFrame* frame, int64_t previousUs, bool first)
    {
        const int64_t pts = frame->best_effort_timestamp;
        int64_t us = first ? 0 : previousUs + frameUs;
        if (pts != AV_NOPTS_VALUE)
        {
            if (firstPts == AV_NOPTS_VALUE)
                firstPts = pts;
            us = av_rescale_q(pts - firstPts, video.Stream()->time_base, AVRational{1, 1'000'000});
        }
        if (first)
            return std::clamp<int64_t>(us, 0, kMaxFrameGapUs);
        return std::clamp<int64_t>(us, previousUs, previousUs + kMaxFrameGapUs);
    }

    // The frame on show as 32-bit pixels at its own size.
    bool Convert(std::string& error)
    {
        // The size is checked for each frame, not just when the file is opened, since a stream can
        // change it on the way.
        const int width = current->width;
        const int height = current->height;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || current->format < 0)
        {
            error = "a frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
            return false;
        }
        // Hands back the same scaler while size and format stay the same, and otherwise replaces
        // it. Source and target sizes are equal, so only the pixel format changes here.
        scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(current->format),
                                      width, height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler)
        {
            error = "cannot convert frames of pixel format " + std::to_string(current->format);
            return false;
        }
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        // The buffer only grows; bgraWidth and bgraHeight, not its size, tell how much of it is in
        // use.
        if (bgra.size() < bytes)
            bgra.resize(bytes);
        uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler, current->data, current->linesize, 0, height, planes, strides) != height)
        {
            error = "cannot convert a frame";
            return false;
        }
        bgraWidth = width;
        bgraHeight = height;
        converted = true;
        packedValid = false;
        return true;
    }

    // The converted frame in a 16-bit format, at its own size.
    void Pack(gfx::PixelFormat format)
    {
        const gfx::PixelMasks masks = gfx::MasksOf(format);
        const Channel red = ChannelOf(masks.red);
        const Channel green = ChannelOf(masks.green);
        const Channel blue = ChannelOf(masks.blue);
        const size_t count = static_cast<size_t>(bgraWidth) * bgraHeight;
        if (packed.size() < count)
            packed.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* pixel = bgra.data() + i * 4;
            // BGRA pixels hold blue in byte 0 and red in byte 2. Setting all the alpha bits of the
            // format makes every pixel opaque.
            packed[i] = static_cast<uint16_t>(PackChannel(pixel[2], red) | PackChannel(pixel[1], green) |
                                              PackChannel(pixel[0], blue) | masks.alpha);
        }
        packedFormat = format;
        packedValid = true;
    }

    // Nearest-pixel stretch of the frame over the whole target.
    bool Draw(gfx::Surface& target, std::string& error)
    {
        const gfx::PixelFormat format = target.Format();
        if (gfx::BitsPerPixel(format) != 16)
        {
            error = "movies draw only into 16-bit surfaces";
            return false;
        }
        // Done again only for a new frame or another target format, so repeated draws of one frame
        // reuse the packed pixels.
        if (!packedValid || packedFormat != format)
            Pack(format);
        gfx::LockedPixels locked;
        if (target.Lock(locked) != gfx::Result::Ok)
        {
            error = "cannot lock the target surface";
            return false;
        }
        const int width = target.Width();
        const int height = target.Height();
        if (columns.size() != static_cast<size_t>(width) || columnsFrom != bgraWidth)
        {
            columns.resize(width);
            // The source column for each target column, rounded down: from 320 to 640 pixels,
            // columns 4 and 5 both read column 2. The 64-bit product cannot overflow, and the
            // result stays below bgraWidth.
            for (int x = 0; x < width; ++x)
                columns[x] = static_cast<int>(static_cast<int64_t>(x) * bgraWidth / width);
            columnsFrom = bgraWidth;
        }
        int previousY = -1;
        for (int y = 0; y < height; ++y)
        {
            const int sourceY = static_cast<int>(static_cast<int64_t>(y) * bgraHeight / height);
            auto* row =
                reinterpret_cast<uint16_t*>(locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch);
            // When stretching upwards, neighbouring rows often share a source row; the finished
            // row above is then copied whole instead of being looked up pixel by pixel. previousY
            // starts at -1, so row 0 never takes this path.
            if (sourceY == previousY)
            {
                std::memcpy(row, locked.bits + static_cast<std::ptrdiff_t>(y - 1) * locked.pitch,
                            static_cast<size_t>(width) * 2);
                continue;
            }
            const uint16_t* source = packed.data() + static_cast<size_t>(sourceY) * bgraWidth;
            for (int x = 0; x < width; ++x)
                row[x] = source[columns[x]];
            previousY = sourceY;
        }
        target.Unlock();
        return true;
    }
};

// Defined below Decoder's body, because destroying a decoder needs the complete type.
MovieStream::MovieStream() = default;
MovieStream::~MovieStream() = default;

// On failure `out` is left empty, even if it held a movie before the call. The new stream is
// handed over only once its video has opened.
MovieResult MovieStream::Open(std::string_view dosPath, std::unique_ptr<MovieStream>& out, std::string& error)
{
    out.reset();
    const std::optional<std::string> path = ResolveExistingPath(dosPath);
    if (!path || IsDirectory(*path))
    {
        error = "no such file";
        return MovieResult::NotFound;
    }
    std::unique_ptr<MovieStream> stream(new MovieStream());
    stream->mPath = *path;
    const MovieResult result = stream->Reopen(error);
    if (result != MovieResult::Ok)
        return result;
    out = std::move(stream);
    return MovieResult::Ok;
}

// The old sound goes before the new one is tried, so a failure leaves the movie silent. A file
// without sound also returns false.
bool MovieStream::AttachSound(Mixer& mixer, std::string& error)
{
    Decoder& decoder = *mDecoder;
    if (decoder.audio)
        decoder.audio->Stop();
    decoder.audio.reset();
    mInfo.hasAudio = false;
    auto audio = std::make_unique<MovieAudio>();
    bool missing = false;
    if (!audio->Open(mPath, mixer, error, missing))
        return false;
    decoder.audio = std::move(audio);
    mInfo.hasAudio = true;
    if (mbRunning)
        decoder.audio->Start();
    return true;
}

// Serves both the first open and a rewind, by opening the file from the start again. The Decoder
// is made once and kept, and with it the sound, which Rewind handles by itself.
MovieResult MovieStream::Reopen(std::string& error)
{
    if (!mDecoder)
        mDecoder = std::make_unique<Decoder>();
    Decoder& decoder = *mDecoder;
    if (!decoder.current || !decoder.pending)
    {
        error = "out of memory";
        return MovieResult::Failed;
    }
    decoder.Reset();
    bool missing = false;
    if (!decoder.video.Open(mPath, AVMEDIA_TYPE_VIDEO, error, missing))
        return MovieResult::Failed;
    const AVCodecContext* codec = decoder.video.Codec();
    if (codec->width <= 0 || codec->height <= 0 || codec->width > kMaxSide || codec->height > kMaxSide)
    {
        error =
            "frames of " + std::to_string(codec->width) + " x " + std::to_string(codec->height) + " pixels";
        decoder.video.Close();
        return MovieResult::Failed;
    }
    mInfo.width = codec->width;
    mInfo.height = codec->height;
    const AVStream* stream = decoder.video.Stream();
    AVRational rate = stream->avg_frame_rate;
    // The average rate can be unknown; the stream's base rate is the second choice.
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    // From 1 to 1000 frames a second; otherwise the default.
    if (rate.num > 0 && rate.den > 0 && av_cmp_q(rate, AVRational{1, 1}) >= 0 &&
        av_cmp_q(rate, AVRational{1000, 1}) <= 0)
    {
        mInfo.rateNumerator = rate.num;
        mInfo.rateDenominator = rate.den;
    }
    // At 30000/1001 frames a second this gives 33,367. If no usable rate was found, the one
    // already in mInfo is used.
    decoder.frameUs = av_rescale(1'000'000, mInfo.rateDenominator, mInfo.rateNumerator);
    return MovieResult::Ok;
}

void MovieStream::Run()
{
    if (mbRunning)
        return;
    mbRunning = true;
    mRunStartMs = ClockMs();
    if (mDecoder->audio)
        mDecoder->audio->Start();
}

void MovieStream::Stop()
{
    if (!mbRunning)
        return;
    // Has to come before mbRunning is cleared, as PositionMs adds the time since Run only while
    // that flag is set.
    mPositionAtRun = PositionMs();
    mbRunning = false;
    if (mDecoder->audio)
        mDecoder->audio->Stop();
}

// Time counts only between Run and Stop: stopped at 3000 ms and run again later, the movie is at
// 3200 ms 200 ms after that Run.
uint32_t MovieStream::PositionMs() const
{
    return mbRunning ? mPositionAtRun + (ClockMs() - mRunStartMs) : mPositionAtRun;
}

// If the video cannot be opened again, the movie stays stopped at position 0. The sound is rewound
// before Run, which starts its buffer.
MovieResult MovieStream::Rewind(std::string& error)
{
    const bool running = mbRunning;
    Stop();
    mPositionAtRun = 0;
    const MovieResult result = Reopen(error);
    if (result != MovieResult::Ok)
        return result;
    std::string soundError;
    if (mDecoder->audio && !mDecoder->audio->Rewind(soundError))
    {
        // The movie goes on silent.
        mDecoder->audio.reset();
        mInfo.hasAudio = false;
    }
    if (running)
        Run();
    return MovieResult::Ok;
}

MovieResult MovieStream::Update(gfx::Surface& target, std::string& error)
{
    Decoder& decoder = *mDecoder;
    if (!decoder.video.IsOpen())
    {
        error = "the movie is not open";
        return MovieResult::Failed;
    }
    if (decoder.audio && mbRunning)
        decoder.audio->Refill();
    // Before the first Run the position is 0, so a first frame with time 0 is already shown.
    const int64_t nowUs = static_cast<int64_t>(PositionMs()) * 1000;
    bool changed = false;
    for (;;)
    {
        if (!decoder.havePending)
        {
            if (decoder.readerEnded)
                break;
            const ReadResult result = decoder.video.Next(decoder.pending, decoder.readerError);
            if (result != ReadResult::Frame)
            {
                // Damage ahead ends the movie where it starts, after the frames before it.
                decoder.readerEnded = true;
                decoder.readerFailed = result == ReadResult::Error;
                break;
            }
            decoder.pendingUs = decoder.TimeOf(decoder.pending, decoder.currentUs, !decoder.haveCurrent);
            decoder.havePending = true;
        }
        // A frame that is not due stays in pending for a later call, so nothing is decoded twice.
        if (decoder.pendingUs > nowUs)
            break;
        // av_frame_move_ref overwrites its target without releasing it, so the old frame has to be
        // unreferenced first.
        av_frame_unref(decoder.current);
        av_frame_move_ref(decoder.current, decoder.pending);
        decoder.currentUs = decoder.pendingUs;
        decoder.haveCurrent = true;
        decoder.havePending = false;
        changed = true;
    }
    // The last frame keeps its full length: at 1,000,000 with frameUs 66,667, the end is reported
    // from position 1067 ms on. Without any frame it is reported at once.
    if (decoder.readerEnded && !decoder.havePending &&
        (!decoder.haveCurrent || nowUs >= decoder.currentUs + decoder.frameUs))
    {
        if (!decoder.readerFailed)
            return MovieResult::EndOfStream;
        error = decoder.readerError;
        return MovieResult::Failed;
    }
    // Only the last frame that came due is converted; when three are due in one call, the first
    // two are decoded but never shown.
    if (changed && !decoder.Convert(error))
        return MovieResult::Failed;
    // Drawn on every call, even when the frame has not changed, so the target always receives the
    // current picture.
    if (decoder.converted && !decoder.Draw(target, error))
        return MovieResult::Failed;
    return MovieResult::Ok;
}
}  // namespace platform
