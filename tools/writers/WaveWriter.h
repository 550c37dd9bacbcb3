// Writes RIFF WAVE files: the plain form (a 16-byte "fmt " chunk, then "data"), or any sequence of
// chunks for fixtures that need extra chunks, odd sizes or broken headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace tools
{
// Chunks in the order added; odd-sized chunks get their pad byte.
class WaveBuilder
{
public:
    WaveBuilder& Chunk(std::string_view id, std::string_view bytes);
    WaveBuilder& Format(const platform::WaveFormat& format);
    WaveBuilder& Data(const std::vector<uint8_t>& samples);
    // "RIFF" <size> "WAVE" and the chunks.
    std::string Bytes() const;

private:
    std::string mChunks;
};

// The 16 bytes of a format record.
std::string FormatBytes(const platform::WaveFormat& format);
// The 40 bytes of an extensible format record (tag 0xFFFE): the plain fields of `format` (its tag
// ignored), the valid bits per sample, a channel mask and the sub-format GUID of `subFormat`
// (1 PCM, 3 float).
std::string ExtensibleFormatBytes(const platform::WaveFormat& format, uint16_t subFormat, uint16_t validBits);
// A whole plain WAVE file.
std::string WaveBytes(const platform::WaveFormat& format, const std::vector<uint8_t>& samples);
// Writes a plain WAVE file whole or not at all.
bool WriteWave(std::string_view dosPath, const platform::WaveFormat& format,
               const std::vector<uint8_t>& samples);
// 16-bit samples as little-endian bytes.
std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples);
}  // namespace tools
