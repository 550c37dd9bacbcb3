// Little-endian integers in byte strings: the byte order of every file and wire format we keep.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Only the low 16 bits are kept: 0x12345 appends the bytes 45 23.
inline void AppendU16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void AppendU32(std::string& out, uint32_t value)
{
    // The low half goes first, so the four bytes run from lowest to highest: 0x11223344 becomes 44
    // 33 22 11.
    AppendU16(out, value & 0xFFFF);
    AppendU16(out, value >> 16);
}

inline void AppendI32(std::string& out, int32_t value)
{
    AppendU32(out, static_cast<uint32_t>(value));
}

inline void AppendF32(std::string& out, float value)
{
    AppendU32(out, std::bit_cast<uint32_t>(value));
}

// Writes no element count, so a reader has to know N.
template <std::size_t N>
void AppendF32s(std::string& out, const std::array<float, N>& values)
{
    for (float value : values)
        AppendF32(out, value);
}

// The caller guarantees offset + 4 <= size.
inline void StoreU32(std::string& out, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Does not check the range: the caller guarantees offset + 4 <= in.size().
inline uint32_t LoadU32(std::string_view in, std::size_t offset)
{
    uint32_t value = 0;
    // The cast to unsigned char prevents sign extension; a byte FF held in a signed char would
    // otherwise set every higher bit too.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return value;
}
