// Little-endian numbers on binary streams, for the model formats. Reads fail on a short stream and leave
// the target as it was.
#pragma once

#include <bit>
#include <cstdint>
#include <istream>
#include <ostream>

namespace modelio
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

inline bool ReadU8(std::istream& in, uint8_t& value)
{
    char byte;
    if (!in.get(byte))
        return false;
    value = static_cast<uint8_t>(byte);
    return true;
}

inline bool ReadU16(std::istream& in, uint16_t& value)
{
    unsigned char bytes[2];
    if (!in.read(reinterpret_cast<char*>(bytes), 2))
        return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

inline bool ReadU32(std::istream& in, uint32_t& value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

inline bool ReadI32(std::istream& in, int32_t& value)
{
    uint32_t word;
    if (!ReadU32(in, word))
        return false;
    value = static_cast<int32_t>(word);
    return true;
}

inline bool ReadF32(std::istream& in, float& value)
{
    uint32_t word;
    if (!ReadU32(in, word))
        return false;
    value = std::bit_cast<float>(word);
    return true;
}

// Bytes left in a seekable stream, or -1 when the stream cannot tell.
inline long long BytesLeft(std::istream& in)
{
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in)
    {
        in.clear();
        in.seekg(here);
        return -1;
    }
    return static_cast<long long>(end - here);
}

// A count read from a file is believable when that many records of at least minBytes each fit in what
// is left of the stream (when it can tell) and the count is at most limit.
inline bool CountFits(std::istream& in, uint32_t count, uint32_t minBytes, uint32_t limit)
{
    if (count > limit)
        return false;
    const long long left = BytesLeft(in);
    return left < 0 || static_cast<long long>(count) * minBytes <= left;
}
}  // namespace modelio
