/*
 * Compresses bytes with canonical Huffman codes built from how often each byte occurs.
 * HuffmanCompress runs the steps in the order the output needs: the codes are worked out first,
 * then the table and the coded data go through one shared BitWriter. Codes stay bit strings
 * throughout, because they can outgrow an integer, and an empty string marks a symbol without a
 * code.
 */
#include "tools/writers/HuffmanWriter.h"

#include <algorithm>
#include <queue>
#include <stdexcept>
#include <vector>

#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
// Code lengths of a Huffman tree over the weights (0 = absent); a lone symbol gets length 1.
std::vector<int> CodeLengths(const std::vector<uint64_t>& weights)
{
    struct Item
    {
        uint64_t mWeight;
        int mOrder;
        int mNode;
        // Turns the priority queue into a lightest-first one. Equal weights come out in the order
        // they were queued, so the same data gives the same code lengths on each run.
        bool operator>(const Item& other) const
        {
            return mWeight != other.mWeight ? mWeight > other.mWeight : mOrder > other.mOrder;
        }
    };
    const int symbols = static_cast<int>(weights.size());
    // Indexes below symbols are the leaves, and merged nodes are appended after them. A parent of
    // -1 marks a root.
    std::vector<int> parent(symbols, -1);
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    int order = 0;
    for (int s = 0; s < symbols; ++s)
        if (weights[s])
            queue.push({weights[s], order++, s});

    std::vector<int> lengths(symbols, 0);
    // A lone symbol would never be merged and would keep length 0, which means absent. This is the
    // case for empty data, where just the end symbol has a weight.
    if (queue.size() == 1)
    {
        lengths[queue.top().mNode] = 1;
        return lengths;
    }
    // Joins the two lightest nodes until one root is left. Weights 5, 2 and 1 merge as 1 + 2 = 3,
    // then 3 + 5 = 8, giving lengths 1, 2 and 2.
    while (queue.size() > 1)
    {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        const int node = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[a.mNode] = node;
        parent[b.mNode] = node;
        queue.push({a.mWeight + b.mWeight, order++, node});
    }
    // A symbol's code length is its depth, counted as the steps from its leaf up to the root.
    for (int s = 0; s < symbols; ++s)
        if (weights[s])
            for (int n = s; parent[n] != -1; n = parent[n])
                ++lengths[s];
    return lengths;
}

std::string Bits(uint64_t value, int length)
{
    std::string bits(static_cast<std::size_t>(length), '0');
    for (int i = 0; i < length && i < 64; ++i)
        if ((value >> i) & 1)
            bits[static_cast<std::size_t>(length - 1 - i)] = '1';
    return bits;
}

// Adds one to a code held as a bit string (codes may be longer than 64 bits).
void Increment(std::string& code)
{
    // Carries from the last character towards the first, so 011 becomes 100. The length never
    // changes, and all ones wrap to all zeros.
    for (std::size_t i = code.size(); i-- > 0;)
    {
        if (code[i] == '0')
        {
            code[i] = '1';
            return;
        }
        code[i] = '0';
    }
}
}  // namespace

HuffmanCodes HuffmanCodesFor(std::span<const uint8_t> data)
{
    std::vector<uint64_t> weights(kHuffmanSymbolCount, 0);
    for (uint8_t byte : data)
        ++weights[byte];
    // Counted once whatever the data holds, so the end symbol gets a code even when data is empty.
    weights[kHuffmanEndSymbol] = 1;
    const std::vector<int> lengths = CodeLengths(weights);

    // Canonical codes: by length, then by symbol.
    std::vector<int> order;
    for (int s = 0; s < kHuffmanSymbolCount; ++s)
        if (lengths[s])
            order.push_back(s);
    // Shorter codes must come first, since the loop below can only lengthen the previous code. The
    // stable sort keeps symbols of equal length in ascending order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    HuffmanCodes codes;
    std::string code;
    for (int s : order)
    {
        if (code.empty())
            code = Bits(0, lengths[s]);
        else
        {
            // The next code is the previous one plus one, padded with zeros to its own length.
            // Lengths 1, 2 and 2 give 0, then 1 padded to 10, then 11.
            Increment(code);
            code.append(static_cast<std::size_t>(lengths[s]) - code.size(), '0');
        }
        codes[s] = code;
    }
    return codes;
}

void WriteHuffmanTable(BitWriter& bits, const HuffmanCodes& codes, const HuffmanTableOptions& options)
{
    std::vector<int> values;
    for (int v = 0; v < 256; ++v)
        if (!codes[v].empty())
            values.push_back(v);
    using SymbolSet = HuffmanTableOptions::SymbolSet;
    SymbolSet set = options.mSymbolSet;
    // The end symbol is not among the values, so empty data has none and falls to the presence
    // bits.
    if (set == SymbolSet::Shortest)
        set = !values.empty() && values.size() <= 32 ? SymbolSet::ValueList : SymbolSet::PresenceBits;
    if (set == SymbolSet::ValueList)
    {
        if (values.empty() || values.size() > 32)
            throw std::invalid_argument("the value list holds 1 to 32 byte values");
        bits.WriteBit(0);
        // Stored less one so that 32 values fit in five bits.
        bits.WriteBits(static_cast<uint32_t>(values.size() - 1), 5);
        for (int v : values)
            bits.WriteBits(static_cast<uint32_t>(v), 8);
    }
    else
    {
        bits.WriteBit(1);
        for (int v = 0; v < 256; ++v)
            bits.WriteBit(!codes[v].empty());
    }

    // Lengths and codes follow in ascending symbol order without naming the symbol. The end symbol
    // is in neither form of the symbol set, which is why its entry is mandatory.
    for (int s = 0; s < kHuffmanSymbolCount; ++s)
    {
        const std::string& code = codes[s];
        if (code.empty())
        {
            if (s == kHuffmanEndSymbol)
                throw std::invalid_argument("the end symbol needs a code");
            continue;
        }
        if (code.size() > static_cast<std::size_t>(kHuffmanMaxCodeLength))
            throw std::invalid_argument("a code is longer than 256 bits");
        // The flag bit tells which length field follows. Five bits hold lengths 1 to 32 less one,
        // and eight bits reach 256, so a 33-bit code is written as flag 1, then 32 in eight bits,
        // then the code itself.
        const bool wide = options.mbWideLengths || code.size() > 32;
        bits.WriteBit(wide ? 1 : 0);
        bits.WriteBits(static_cast<uint32_t>(code.size() - 1), wide ? 8 : 5);
        bits.WriteBits(code);
    }
}

void WriteHuffmanData(BitWriter& bits, const HuffmanCodes& codes, std::span<const uint8_t> data)
{
    for (uint8_t byte : data)
    {
        if (codes[byte].empty())
            throw std::invalid_argument("a byte of the data has no code");
        bits.WriteBits(codes[byte]);
    }
    bits.WriteBits(codes[kHuffmanEndSymbol]);
}

std::string HuffmanCompress(std::span<const uint8_t> data)
{
    const HuffmanCodes codes = HuffmanCodesFor(data);
    BitWriter bits;
    WriteHuffmanTable(bits, codes);
    WriteHuffmanData(bits, codes, data);
    return bits.Bytes();
}

bool WriteHuffmanFile(const char* dosPath, std::span<const uint8_t> data)
{
    return platform::WriteFileAtomically(dosPath, HuffmanCompress(data));
}
}  // namespace tools
