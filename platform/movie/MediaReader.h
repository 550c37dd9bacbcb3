// One stream of a movie file read through FFmpeg: the file opened (local files only), the best
// stream of one kind picked and its decoder opened; decoded frames handed out one at a time.
// Internal to platform/movie.
#pragma once

#include <cstdint>
#include <string>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::movie_detail
{
enum class ReadResult
{
    Frame,
    End,
    Error,
};

class MediaReader
{
public:
    MediaReader() = default;
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // Opens `nativePath` and the decoder of its best stream of `type`. False with the reason in
    // `error`; `missing` is set when the file has no stream of that kind (not an error for audio).
    bool Open(const std::string& nativePath, AVMediaType type, std::string& error, bool& missing);
    void Close();
    bool IsOpen() const { return mCodec != nullptr; }

    const AVStream* Stream() const { return mFormat ? mFormat->streams[mStreamIndex] : nullptr; }
    const AVCodecContext* Codec() const { return mCodec; }

    // The next decoded frame into `frame` (unreferenced first). Error leaves the reason in `error`.
    ReadResult Next(AVFrame* frame, std::string& error);

private:
    AVFormatContext* mFormat = nullptr;
    AVCodecContext* mCodec = nullptr;
    AVPacket* mPacket = nullptr;
    int mStreamIndex = -1;
    bool mbDraining = false;
};

// FFmpeg's text for an error code, with the operation that failed in front.
std::string ErrorText(const char* operation, int code);
}  // namespace platform::movie_detail
