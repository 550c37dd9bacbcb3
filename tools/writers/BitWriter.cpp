/*
 * Appends bits to a growing byte string; the running bit count tells when a new byte starts and
 * which bit comes next.
 */
#include "tools/writers/BitWriter.h"

namespace tools
{
void BitWriter::WriteBit(int bit)
{
    if (mBitCount % 8 == 0)
        mBytes.push_back('\0');
    // Bit 0 takes mask 0x80 of the first byte, bit 9 takes 0x40 of the second.
    if (bit)
        mBytes.back() = static_cast<char>(static_cast<uint8_t>(mBytes.back()) | (0x80u >> (mBitCount % 8)));
    ++mBitCount;
}

void BitWriter::WriteBits(uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        WriteBit((value >> i) & 1);
}

void BitWriter::WriteBits(std::string_view bits)
{
    for (char c : bits)
        WriteBit(c == '1');
}

std::string BitWriter::Bytes() const
{
    return mBytes;
}
}  // namespace tools
