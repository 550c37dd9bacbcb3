/*
 * Streams a movie's sound into a looping mixer buffer. Refill works out how much the play cursor
 * has freed and has FillBytes write it; FillBytes pulls frames through Read, and Read calls
 * DecodeMore whenever the converted samples in mPending run out. Once the sound ends or fails,
 * silence is written instead. Refill has to be called again before the cursor has gone once round
 * the buffer, since a full lap looks the same as no movement.
 */
#include "platform/movie/MovieAudio.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/audio/Mixer.h"

namespace platform::movie_detail
{
namespace
{
// Two bytes for a 16-bit sample times the channels: 4 for stereo.
constexpr uint32_t kFrameBytes = 2 * kMixChannels;
// Sound rates a movie may have: telephone quality to the highest studio rate.
constexpr int kLowestSampleRate = 1000;
constexpr int kHighestSampleRate = 384000;
}

MovieAudio::MovieAudio() : mFrame(av_frame_alloc()) {}

MovieAudio::~MovieAudio()
{
    mBuffer.reset();
    swr_free(&mResampler);
    av_frame_free(&mFrame);
}

bool MovieAudio::Open(const std::string& nativePath, Mixer& mixer, std::string& error, bool& missing)
{
    mPath = nativePath;
    if (!mFrame)
    {
        error = "out of memory";
        return false;
    }
    if (!OpenStream(error, missing))
        return false;
    const WaveFormat format = MakePcmFormat(kMixChannels, kMixRate, 16);
    AudioResult result = AudioResult::Ok;
    mBuffer = mixer.CreateBuffer(format, kBufferFrames * kFrameBytes, kBufferCtrlVolume, &result);
    if (!mBuffer)
    {
        error = "cannot make the sound buffer (" + std::to_string(AudioResultCode(result)) + ")";
        return false;
    }
    mWritePos = 0;
    // With the play cursor and the write position both at 0, Refill would find 0 bytes to write;
    // the flag makes it fill the whole buffer.
    mbFillWhole = true;
    Refill();
    return true;
}

bool MovieAudio::OpenStream(std::string& error, bool& missing)
{
    swr_free(&mResampler);
    // Equal start and end mean that nothing is pending, so no sound from before a rewind is heard
    // after it. Clearing the two end flags lets DecodeMore work again.
    mPendingStart = mPendingEnd = 0;
    mbEnded = mbFlushed = false;
    if (!mReader.Open(mPath, AVMEDIA_TYPE_AUDIO, error, missing))
        return false;
    const AVCodecContext* codec = mReader.Codec();
    // The resampler's set-up grows with the rate: a damaged header's rate would stall it for seconds.
    if (codec->sample_rate < kLowestSampleRate || codec->sample_rate > kHighestSampleRate)
    {
        error = "cannot convert the sound: sample rate " + std::to_string(codec->sample_rate) + " Hz";
        mReader.Close();
        return false;
    }
    AVChannelLayout in{};
    // A stream that gives only a channel count gets the usual layout for that count, with at least
    // one channel.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, std::max(1, codec->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&in, &codec->ch_layout) < 0)
        av_channel_layout_default(&in, 2);
    AVChannelLayout out{};
    av_channel_layout_default(&out, kMixChannels);
    int code = swr_alloc_set_opts2(&mResampler, &out, AV_SAMPLE_FMT_S16, kMixRate, &in, codec->sample_fmt,
                                   codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (code >= 0)
        code = swr_init(mResampler);
    if (code < 0 || codec->sample_rate <= 0)
    {
        error = ErrorText("cannot convert the sound", code < 0 ? code : AVERROR(EINVAL));
        mReader.Close();
        swr_free(&mResampler);
        return false;
    }
    return true;
}

void MovieAudio::Start()
{
    if (mBuffer)
        mBuffer->Play(true);
}

void MovieAudio::Stop()
{
    if (mBuffer)
        mBuffer->Stop();
}

// The buffer is stopped before its cursor and contents change. On false the reader is closed and
// no resampler is left, so a later Refill would write only silence.
bool MovieAudio::Rewind(std::string& error)
{
    Stop();
    bool missing = false;
    if (!OpenStream(error, missing))
        return false;
    if (mBuffer)
    {
        mBuffer->SetCurrentPosition(0);
        mWritePos = 0;
        mbFillWhole = true;
        Refill();
    }
    return true;
}

void MovieAudio::Refill()
{
    if (!mBuffer)
        return;
    uint32_t play = 0;
    uint32_t write = 0;
    mBuffer->GetCurrentPosition(play, write);
    const uint32_t size = mBuffer->Size();
    // The first fill writes the whole buffer; later ones what was played since.
    uint32_t bytes = mbFillWhole ? size : (play + size - mWritePos) % size;
    mbFillWhole = false;
    // Whole frames only, or the channels would be out of step from the next write on. The
    // remainder is left for the next refill.
    bytes -= bytes % kFrameBytes;
    if (bytes == 0)
        return;
    LockedRegion region;
    if (mBuffer->Lock(mWritePos, bytes, region) != AudioResult::Ok)
        return;
    FillBytes(region.first, region.firstBytes);
    FillBytes(region.second, region.secondBytes);
    mBuffer->Unlock(region);
    mWritePos = (mWritePos + bytes) % size;
}

// Works in blocks of 512 frames on the stack: a full buffer of 11025 takes 21 whole blocks and one
// of 273. When Read falls short the rest is zeroed, as the looping buffer would otherwise repeat
// old sound.
void MovieAudio::FillBytes(uint8_t* bytes, uint32_t count)
{
    if (!bytes || count == 0)
        return;
    const uint32_t frames = count / kFrameBytes;
    int16_t samples[512 * kMixChannels];
    uint32_t done = 0;
    while (done < frames)
    {
        const uint32_t want = std::min<uint32_t>(frames - done, 512);
        const uint32_t got = Read(samples, want);
        std::memcpy(bytes + done * kFrameBytes, samples, got * kFrameBytes);
        if (got < want)
        {
            std::memset(bytes + (done + got) * kFrameBytes, 0, (frames - done - got) * kFrameBytes);
            return;
        }
        done += got;
    }
}

// What a call does not take stays in mPending for the next one. With 1152 frames pending and 512
// asked for each time, the third call takes the last 128 and gets 384 more through DecodeMore.
uint32_t MovieAudio::Read(int16_t* out, uint32_t frames)
{
    uint32_t done = 0;
    while (done < frames)
    {
        if (mPendingStart == mPendingEnd && !DecodeMore())
            break;
        const uint32_t take = std::min((mPendingEnd - mPendingStart) / kMixChannels, frames - done);
        std::memcpy(out + done * kMixChannels, mPending.data() + mPendingStart, take * kFrameBytes);
        mPendingStart += take * kMixChannels;
        done += take;
    }
    return done;
}

// To be called only with nothing pending, because new samples overwrite mPending from its start.
bool MovieAudio::DecodeMore()
{
    // Loops past frames that convert to nothing (the resampler keeps a few samples back).
    for (;;)
    {
        if (mbFlushed || !mResampler)
            return false;
        const uint8_t** input = nullptr;
        int inputSamples = 0;
        if (!mbEnded)
        {
            std::string error;
            const ReadResult result = mReader.Next(mFrame, error);
            if (result == ReadResult::Frame)
            {
                input = const_cast<const uint8_t**>(mFrame->extended_data);
                inputSamples = mFrame->nb_samples;
            }
            else
            {
                // The end, or sound that cannot be decoded: silence from here on.
                mbEnded = true;
            }
        }
        // Input stays null with a count of 0, which makes swr_convert flush. With the flag set
        // already, the next pass or call returns false, so the drain happens once.
        if (mbEnded)
            mbFlushed = true;  // this call drains what the resampler holds
        // An upper bound that includes samples held back earlier; the converted count can be
        // lower, even 0.
        const int capacity = swr_get_out_samples(mResampler, inputSamples);
        if (capacity < 0)
            return false;
        const size_t needed = static_cast<size_t>(capacity) * kMixChannels;
        if (mPending.size() < needed)
            mPending.resize(needed);
        uint8_t* output = reinterpret_cast<uint8_t*>(mPending.data());
        const int converted = swr_convert(mResampler, &output, capacity, input, inputSamples);
        if (converted < 0)
        {
            mbEnded = mbFlushed = true;
            return false;
        }
        mPendingStart = 0;
        mPendingEnd = static_cast<uint32_t>(converted) * kMixChannels;
        if (converted > 0)
            return true;
    }
}
}  // namespace platform::movie_detail
