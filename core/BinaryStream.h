// Little-endian numbers on binary streams, the byte order of every file we keep. Reads fail on a short
// stream and leave the target as it was; the size checks let a reader refuse a header's counts before it
// allocates anything.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>

namespace binio
{
inline void WriteU8(std::ostream& out, uint8_t value)
{
    out.put(static_cast<char>(value));
}

inline void WriteU16(std::ostream& out, uint16_t value)
{
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

inline void WriteU32(std::ostream& out, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

inline void WriteI32(std::ostream& out, int32_t value)
{
    WriteU32(out, static_cast<uint32_t>(value));
}

inline void WriteF32(std::ostream& out, float value)
{
    WriteU32(out, std::bit_cast<uint32_t>(value));
}

inline bool ReadBytes(std::istream& in, void* out, std::size_t count)
{
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count && !in.fail();
}

inline bool ReadU8(std::istream& in, uint8_t& value)
{
    return ReadBytes(in, &value, 1);
}

inline bool ReadU16(std::istream& in, uint16_t& value)
{
    unsigned char bytes[2];
    if (!ReadBytes(in, bytes, 2))
        return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

inline bool ReadU32(std::istream& in, uint32_t& value)
{
    unsigned char bytes[4];
    if (!ReadBytes(in, bytes, 4))
        return false;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

inline bool ReadI32(std::istream& in, int32_t& value)
{
    uint32_t word = 0;
    if (!ReadU32(in, word))
        return false;
    value = static_cast<int32_t>(word);
    return true;
}

inline bool ReadF32(std::istream& in, float& value)
{
    uint32_t word = 0;
    if (!ReadU32(in, word))
        return false;
    value = std::bit_cast<float>(word);
    return true;
}

// Bytes between the read position and the end; nullopt for a stream that cannot seek.
inline std::optional<uint64_t> RemainingBytes(std::istream& in)
{
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in)
    {
        in.clear();
        in.seekg(here);
        return std::nullopt;
    }
    return static_cast<uint64_t>(end - here);
}

// False when the stream is known to hold fewer than `needed` bytes.
inline bool HasBytes(std::istream& in, uint64_t needed)
{
    const std::optional<uint64_t> left = RemainingBytes(in);
    return !left || *left >= needed;
}

// A count read from a file is believable when it is at most `limit` and that many records of at least
// `minBytes` each fit in what is left of the stream (when it can tell).
inline bool CountFits(std::istream& in, uint32_t count, uint32_t minBytes, uint32_t limit)
{
    return count <= limit && HasBytes(in, static_cast<uint64_t>(count) * minBytes);
}
}  // namespace binio
