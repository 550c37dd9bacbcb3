// Bits into bytes, most significant bit first; the last byte is padded with zero bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools
{
class BitWriter
{
public:
    void WriteBit(int bit);
    // The low `count` bits of value, most significant first.
    void WriteBits(uint32_t value, int count);
    // A string of '0' and '1' characters, in order.
    void WriteBits(std::string_view bits);

    // The bytes so far, the last one padded.
    std::string Bytes() const;
    std::size_t BitCount() const { return mBitCount; }

private:
    std::string mBytes;
    std::size_t mBitCount = 0;
};
}  // namespace tools
