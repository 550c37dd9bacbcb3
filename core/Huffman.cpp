/*
 * Turns a Huffman-coded stream back into bytes. The code table is read first, a binary tree is
 * built from it, and the data bits then steer a walk through that tree, each leaf giving a byte
 * for the block writer or the end of the data. Table and data come from the same bit reader with
 * no alignment between them, so the table must be consumed to its exact last bit.
 */
#include "core/Huffman.h"

#include <array>
#include <memory>
#include <vector>

#include "core/Debugger.h"

namespace
{
// MSB-first bits of a C stream, read in blocks; past the end it yields 1 bits and remembers that
// it went there.
class BitReader
{
public:
    explicit BitReader(std::FILE* in) : mIn(in) {}

    // False for an empty input.
    bool Start() { return Fill(); }

    // Bits leave each byte from bit 7 down: 0xA0 gives 1, 0, 1 and then five zeros.
    int ReadBit()
    {
        if (mBitsLeft == 0)
        {
            if (mAt == mEnd && !Fill())
            {
                // Set only when a bit beyond the last byte is asked for, so input that ends
                // exactly with its last needed bit does not count as short.
                mbPastEnd = true;
                mByte = 0xFF;
            }
            else
                mByte = mBlock[mAt++];
            mBitsLeft = 8;
        }
        --mBitsLeft;
        return (mByte >> mBitsLeft) & 1;
    }

    // The first bit read becomes the highest of the result: 1, 0, 1 gives 5.
    uint32_t ReadBits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | static_cast<uint32_t>(ReadBit());
        return value;
    }

    bool IsPastEnd() const { return mbPastEnd; }

private:
    bool Fill()
    {
        mAt = 0;
        mEnd = std::fread(mBlock.data(), 1, mBlock.size(), mIn);
        return mEnd > 0;
    }

    std::FILE* mIn;
    std::array<uint8_t, 65536> mBlock;
    std::size_t mAt = 0;
    std::size_t mEnd = 0;
    uint8_t mByte = 0;
    int mBitsLeft = 0;
    bool mbPastEnd = false;
};

// Decoded bytes, written in blocks.
class ByteWriter
{
public:
    explicit ByteWriter(std::FILE* out) : mOut(out) {}

    bool Put(uint8_t byte)
    {
        mBlock[mCount++] = byte;
        // A block is flushed as soon as it is full, which leaves room for the next byte's store.
        return mCount < mBlock.size() || Flush();
    }

    bool Flush()
    {
        const std::size_t count = mCount;
        // Reset before the write, so the index stays inside the block even when the write fails.
        mCount = 0;
        return std::fwrite(mBlock.data(), 1, count, mOut) == count && std::fflush(mOut) == 0;
    }

private:
    std::FILE* mOut;
    std::array<uint8_t, 65536> mBlock;
    std::size_t mCount = 0;
};

struct Code
{
    // The code's bits from the most significant on: the path from the root of the tree.
    std::array<uint8_t, kHuffmanMaxCodeLength> mBits{};
    uint32_t mLength = 0;
    bool mbPresent = false;
};

using CodeTable = std::array<Code, kHuffmanSymbolCount>;

bool ReadCodeTable(BitReader& bits, CodeTable& table)
{
    // A leading 1 means one presence flag for each of the 256 byte values; a 0 means a list of 1
    // to 32 values. A value listed twice just sets its flag again.
    if (bits.ReadBit())
    {
        for (int value = 0; value < 256; ++value)
            table[value].mbPresent = bits.ReadBit() != 0;
    }
    else
    {
        const uint32_t count = bits.ReadBits(5) + 1;
        for (uint32_t i = 0; i < count; ++i)
            table[bits.ReadBits(8)].mbPresent = true;
    }
    // The input does not list the end symbol, yet it has a code like the others, stored last.
    table[kHuffmanEndSymbol].mbPresent = true;

    for (Code& code : table)
    {
        if (!code.mbPresent)
            continue;
        const int width = bits.ReadBit() ? 8 : 5;
        // 5 bits give lengths 1 to 32 and 8 bits give 1 to 256, so a code fits mBits and is never
        // empty.
        code.mLength = bits.ReadBits(width) + 1;
        uint32_t at = 0;
        // The odd bits come first: length 11 is read as 3 bits and then 8, length 16 as 8 and 8.
        // The groups add up to the length exactly.
        const uint32_t head = code.mLength % 8;
        for (uint32_t group = head ? head : 8; at < code.mLength; group = 8)
        {
            const uint32_t value = bits.ReadBits(static_cast<int>(group));
            for (uint32_t i = group; i-- > 0;)
                code.mBits[at++] = static_cast<uint8_t>((value >> i) & 1);
        }
        if (bits.IsPastEnd())
            return false;
    }
    return !bits.IsPastEnd();
}

// One above the last symbol, so it cannot be mistaken for a leaf's value.
constexpr int32_t kInner = kHuffmanSymbolCount;
constexpr int32_t kNoChild = -1;

struct Node
{
    int32_t mSymbol = kInner;
    int32_t mChild[2] = {kNoChild, kNoChild};
};

// False when one code is a prefix of another (or two codes are equal).
bool BuildTree(const CodeTable& table, std::vector<Node>& tree)
{
    tree.assign(1, Node{});
    for (int symbol = 0; symbol < kHuffmanSymbolCount; ++symbol)
    {
        const Code& code = table[symbol];
        if (!code.mbPresent)
            continue;
        int32_t node = 0;
        for (uint32_t i = 0; i < code.mLength; ++i)
        {
            // Passing through a leaf means that a code entered earlier is a prefix of this one.
            if (tree[node].mSymbol != kInner)
                return false;
            const int bit = code.mBits[i];
            if (tree[node].mChild[bit] == kNoChild)
            {
                // Links are indices, not pointers, because emplace_back may move the nodes.
                tree[node].mChild[bit] = static_cast<int32_t>(tree.size());
                tree.emplace_back();
            }
            node = tree[node].mChild[bit];
        }
        Node& leaf = tree[node];
        // Catches the cases the walk cannot: an equal code, or a prefix entered after the longer
        // code. With codes 0 and 01, entering 0 first fails in the walk, entering 01 first fails
        // here.
        if (leaf.mSymbol != kInner || leaf.mChild[0] != kNoChild || leaf.mChild[1] != kNoChild)
            return false;
        leaf.mSymbol = symbol;
    }
    return true;
}
}  // namespace

namespace
{
bool DecodeData(BitReader& bits, const std::vector<Node>& tree, ByteWriter& writer)
{
    int32_t node = 0;
    for (;;)
    {
        const int bit = bits.ReadBit();
        // Tested before the bit is used, since a bit past the end is made up and could complete a
        // code.
        if (bits.IsPastEnd())
        {
            LogLine("Huffman decoder: the compressed data ends before its end code.");
            return false;
        }
        node = tree[node].mChild[bit];
        // The tree may have gaps, as BuildTree does not require every bit path to lead to a
        // symbol.
        if (node == kNoChild)
        {
            LogLine("Huffman decoder: the compressed data holds a code missing from its table.");
            return false;
        }
        const int32_t symbol = tree[node].mSymbol;
        if (symbol == kInner)
            continue;
        // Bits after the end code are left unread, so padding in the last byte does no harm.
        if (symbol == kHuffmanEndSymbol)
            return true;
        if (!writer.Put(static_cast<uint8_t>(symbol)))
        {
            LogLine("Huffman decoder: cannot write the decoded data.");
            return false;
        }
        node = 0;
    }
}
}  // namespace

bool HuffmanDecodeFile(std::FILE* in, std::FILE* out)
{
    if (!in || !out)
        return false;
    auto reader = std::make_unique<BitReader>(in);
    BitReader& bits = *reader;
    if (!bits.Start())
    {
        LogLine("Huffman decoder: the compressed file is empty.");
        return false;
    }
    auto table = std::make_unique<CodeTable>();
    if (!ReadCodeTable(bits, *table))
    {
        LogLine("Huffman decoder: the code table is cut short.");
        return false;
    }
    std::vector<Node> tree;
    if (!BuildTree(*table, tree))
    {
        LogLine("Huffman decoder: the code table is damaged (one code is a prefix of another).");
        return false;
    }

    // What was decoded before a failure is still written; the caller discards it.
    ByteWriter writer(out);
    const bool decoded = DecodeData(bits, tree, writer);
    // Also writes the last, partly filled block, which Put leaves in memory.
    if (!writer.Flush())
    {
        LogLine("Huffman decoder: cannot write the decoded data.");
        return false;
    }
    return decoded;
}
