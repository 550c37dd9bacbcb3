// Little-endian fields from a binary input stream for the image readers, and how many bytes a stream
// still holds (so that a header's sizes can be checked before anything is allocated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>

namespace imagestream
{
inline bool ReadBytes(std::istream& in, void* out, std::size_t count)
{
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count && !in.fail();
}

inline bool ReadU8(std::istream& in, uint8_t& out)
{
    return ReadBytes(in, &out, 1);
}

inline bool ReadU16(std::istream& in, uint16_t& out)
{
    uint8_t b[2];
    if (!ReadBytes(in, b, 2))
        return false;
    out = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

inline bool ReadU32(std::istream& in, uint32_t& out)
{
    uint8_t b[4];
    if (!ReadBytes(in, b, 4))
        return false;
    out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

inline bool ReadI32(std::istream& in, int32_t& out)
{
    uint32_t value = 0;
    if (!ReadU32(in, value))
        return false;
    out = static_cast<int32_t>(value);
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
}  // namespace imagestream
