// Writes RIFF AVI files of uncompressed frames (24-bit or 16-bit 5-5-5 bottom-up rows) and, when
// asked, 16-bit PCM sound interleaved with them, with the "idx1" index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
struct AviFormat
{
    int width = 160;
    int height = 120;
    int framesPerSecond = 15;
    int bitsPerPixel = 24;  // 24, or 16 for 5-5-5
    // 0: no sound; otherwise 16-bit PCM of this many channels at audioRate.
    uint16_t audioChannels = 0;
    uint32_t audioRate = 22050;
};

class AviWriter
{
public:
    explicit AviWriter(const AviFormat& format) : mFormat(format) {}

    // One frame of width x height 0xRRGGBB pixels, top row first, and the interleaved samples that
    // play with it (any count, none included).
    void AddFrame(const std::vector<uint32_t>& pixels, const std::vector<int16_t>& samples = {});

    std::string Bytes() const;
    // Writes the file whole or not at all.
    bool Write(std::string_view dosPath) const;

    int FrameCount() const { return static_cast<int>(mFrames.size()); }

private:
    std::string FrameBytes(const std::vector<uint32_t>& pixels) const;

    AviFormat mFormat;
    std::vector<std::string> mFrames;
    std::vector<std::string> mSounds;
};
}  // namespace tools
