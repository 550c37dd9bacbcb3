// Formats, capability flags and result codes shared by the mixer, its sound buffers and the music player.
#pragma once

#include <cstdint>

namespace platform
{
// The mixer's output: 22050 frames a second, stereo, signed 16-bit.
constexpr uint32_t kMixRate = 22050;
constexpr uint32_t kMixChannels = 2;

constexpr uint16_t kWaveFormatPcm = 1;

// The 16-byte PCM format record of a WAVE file.
struct WaveFormat
{
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// A PCM format with its derived fields filled in.
inline WaveFormat MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WaveFormat format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
}

// Capabilities asked for when a buffer is made.
constexpr uint32_t kBufferCtrl3D = 0x00000010;
constexpr uint32_t kBufferCtrlFrequency = 0x00000020;
constexpr uint32_t kBufferCtrlPan = 0x00000040;
constexpr uint32_t kBufferCtrlVolume = 0x00000080;
constexpr uint32_t kBufferCtrlPositionNotify = 0x00000100;
constexpr uint32_t kBufferStatic = 0x00000002;
constexpr uint32_t kBufferGetCurrentPosition2 = 0x00010000;
constexpr uint32_t kBufferMute3DAtMaxDistance = 0x00020000;

// Status bits of a buffer.
constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusLooping = 0x4;

// Volumes and pans in hundredths of a decibel.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 100000;

// The notification offset that fires when a buffer stops.
constexpr uint32_t kNotifyOffsetStop = 0xFFFFFFFFu;

enum class AudioResult
{
    Ok,
    NoDevice,      // no output device could be opened; the null output stands in
    InvalidParam,  // a bad size, offset, format or value
    BadFormat,     // a format the mixer cannot play (not PCM, not 8/16 bit, not mono/stereo)
    Unsupported,   // the buffer was made without the capability the call needs
    OutOfMemory,
    NotFound,  // a missing music track
};

// A small number for log lines.
inline int AudioResultCode(AudioResult result)
{
    return static_cast<int>(result);
}

// A vector in the mixer's 3D frame: x right, y up, z forward (left-handed).
struct AudioVector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

enum class Apply3D
{
    Immediate,
    Deferred,  // held until the listener commits its deferred settings
};
}  // namespace platform
