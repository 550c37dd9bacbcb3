/*
 * Turns one stream of a media file into decoded frames. Open builds the chain of demuxer, packet
 * and decoder; Next then asks the decoder for a frame and feeds it packets from the file until one
 * comes out. The reader counts as open while a decoder context exists, so a failed Open leaves
 * every part released. Open closes whatever was there before, so a reader can be used again.
 */
#include "platform/movie/MediaReader.h"

#include <mutex>

extern "C"
{
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace platform::movie_detail
{
std::string ErrorText(const char* operation, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return std::string(operation) + ": " + text;
}

MediaReader::~MediaReader()
{
    Close();
}

// These calls accept null pointers and set the members to null, so Close works on a half-built
// reader and can run twice.
void MediaReader::Close()
{
    avcodec_free_context(&mCodec);
    avformat_close_input(&mFormat);
    av_packet_free(&mPacket);
    mStreamIndex = -1;
    mbDraining = false;
}

bool MediaReader::Open(const std::string& nativePath, AVMediaType type, std::string& error, bool& missing)
{
    Close();
    missing = false;
    // FFmpeg writes nothing to the terminal: its failures come back as results.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // Only the local file protocol: a path never reaches the network or another program.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit prefix keeps a colon in the name from being read as a protocol: "intro:1.avi"
    // becomes "file:intro:1.avi".
    const std::string url = "file:" + nativePath;
    int code = avformat_open_input(&mFormat, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // On failure avformat_open_input has already freed the context and nulled mFormat, so no Close
    // is needed here.
    if (code < 0)
    {
        error = ErrorText("cannot open the file", code);
        return false;
    }
    code = avformat_find_stream_info(mFormat, nullptr);
    if (code < 0)
    {
        error = ErrorText("cannot read the stream information", code);
        Close();
        return false;
    }
    const AVCodec* decoder = nullptr;
    code = av_find_best_stream(mFormat, type, -1, -1, &decoder, 0);
    if (code < 0)
    {
        missing = code == AVERROR_STREAM_NOT_FOUND;
        error = ErrorText(type == AVMEDIA_TYPE_VIDEO ? "no video stream" : "no audio stream", code);
        Close();
        return false;
    }
    mStreamIndex = code;
    mCodec = avcodec_alloc_context3(decoder);
    mPacket = av_packet_alloc();
    if (!mCodec || !mPacket)
    {
        error = "out of memory";
        Close();
        return false;
    }
    code = avcodec_parameters_to_context(mCodec, mFormat->streams[mStreamIndex]->codecpar);
    if (code >= 0)
    {
        mCodec->thread_count = 1;
        code = avcodec_open2(mCodec, decoder, nullptr);
    }
    if (code < 0)
    {
        error = ErrorText("cannot open the decoder", code);
        Close();
        return false;
    }
    // The other streams are never read.
    for (unsigned i = 0; i < mFormat->nb_streams; ++i)
    {
        if (static_cast<int>(i) != mStreamIndex)
            mFormat->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

ReadResult MediaReader::Next(AVFrame* frame, std::string& error)
{
    if (!IsOpen())
    {
        error = "not open";
        return ReadResult::Error;
    }
    av_frame_unref(frame);
    for (;;)
    {
        int code = avcodec_receive_frame(mCodec, frame);
        if (code >= 0)
            return ReadResult::Frame;
        if (code == AVERROR_EOF)
            return ReadResult::End;
        if (code != AVERROR(EAGAIN))
        {
            error = ErrorText("cannot decode", code);
            return ReadResult::Error;
        }
        // A decoder still asking for input after the drain began has nothing more to give; reading
        // on would only meet the end again.
        if (mbDraining)
            return ReadResult::End;
        code = av_read_frame(mFormat, mPacket);
        if (code == AVERROR_EOF)
        {
            mbDraining = true;
            // The null packet says that no input follows, so the decoder releases the frames it
            // held back; the loop then collects them, one per call.
            code = avcodec_send_packet(mCodec, nullptr);
            if (code < 0 && code != AVERROR_EOF)
            {
                error = ErrorText("cannot decode", code);
                return ReadResult::Error;
            }
            continue;
        }
        if (code < 0)
        {
            error = ErrorText("cannot read the file", code);
            return ReadResult::Error;
        }
        // Packets of other streams leave code at the success of the read and are dropped. The
        // packet is unreferenced before the error check, so both paths release it.
        if (mPacket->stream_index == mStreamIndex)
            code = avcodec_send_packet(mCodec, mPacket);
        av_packet_unref(mPacket);
        if (code < 0)
        {
            error = ErrorText("cannot decode", code);
            return ReadResult::Error;
        }
    }
}
}  // namespace platform::movie_detail
