/*
 * Builds RIFF WAVE data in memory as byte strings. WaveBuilder collects finished chunks in
 * mChunks, and Bytes puts the RIFF header in front of them, since its size field depends on what
 * has been added. WaveBytes chains the builder's calls for a plain file, and WriteWave passes the
 * result to the platform's atomic write.
 */
#include "tools/writers/WaveWriter.h"

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
std::string FormatBytes(const platform::WaveFormat& format)
{
    std::string out;
    AppendU16(out, format.formatTag);
    AppendU16(out, format.channels);
    AppendU32(out, format.samplesPerSec);
    AppendU32(out, format.avgBytesPerSec);
    AppendU16(out, format.blockAlign);
    AppendU16(out, format.bitsPerSample);
    return out;
}

std::string ExtensibleFormatBytes(const platform::WaveFormat& format, uint16_t subFormat, uint16_t validBits)
{
    platform::WaveFormat extensible = format;
    extensible.formatTag = 0xFFFE;
    std::string out = FormatBytes(extensible);
    // Size of what follows: 2 bytes of valid bits, 4 of mask and 16 of GUID make 22.
    AppendU16(out, 22);
    AppendU16(out, validBits);
    AppendU32(out, format.channels == 2 ? 3u : 4u);  // front left and right, or front centre
    AppendU16(out, subFormat);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    out.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return out;
}

WaveBuilder& WaveBuilder::Chunk(std::string_view id, std::string_view bytes)
{
    mChunks.append(id.substr(0, 4));
    // The size leaves out the pad byte added below.
    AppendU32(mChunks, static_cast<uint32_t>(bytes.size()));
    mChunks.append(bytes);
    if (bytes.size() % 2 != 0)
        mChunks.push_back('\0');
    return *this;
}

WaveBuilder& WaveBuilder::Format(const platform::WaveFormat& format)
{
    return Chunk("fmt ", FormatBytes(format));
}

WaveBuilder& WaveBuilder::Data(const std::vector<uint8_t>& samples)
{
    return Chunk("data", std::string_view(reinterpret_cast<const char*>(samples.data()), samples.size()));
}

std::string WaveBuilder::Bytes() const
{
    std::string out = "RIFF";
    // The 4 counts "WAVE". A 16-byte format and 3 sample bytes give chunks of 24 + 12 = 36, so 40
    // is written.
    AppendU32(out, static_cast<uint32_t>(4 + mChunks.size()));
    out += "WAVE";
    out += mChunks;
    return out;
}

std::string WaveBytes(const platform::WaveFormat& format, const std::vector<uint8_t>& samples)
{
    return WaveBuilder().Format(format).Data(samples).Bytes();
}

bool WriteWave(std::string_view dosPath, const platform::WaveFormat& format,
               const std::vector<uint8_t>& samples)
{
    return platform::WriteFileAtomically(dosPath, WaveBytes(format, samples));
}

std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples)
    {
        // Going through unsigned keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
        const uint16_t u = static_cast<uint16_t>(s);
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}
}  // namespace tools
