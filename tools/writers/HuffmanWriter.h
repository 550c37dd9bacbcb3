// Writes the Huffman-compressed form that HuffmanDecodeFile reads: the symbol set, the code
// table, the coded bytes and the end code. Codes are written as strings of '0'/'1', most
// significant bit first; an empty string means the symbol does not occur.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/Huffman.h"
#include "tools/writers/BitWriter.h"

namespace tools
{
using HuffmanCodes = std::array<std::string, kHuffmanSymbolCount>;

// Huffman codes for the bytes of data and one end symbol (canonical, at most 256 bits long).
HuffmanCodes HuffmanCodesFor(std::span<const uint8_t> data);

struct HuffmanTableOptions
{
    enum class SymbolSet
    {
        Shortest,  // the value list when at most 32 byte values occur, else the 256 presence bits
        PresenceBits,
        ValueList,  // needs 1 to 32 byte values
    };
    SymbolSet mSymbolSet = SymbolSet::Shortest;
    // Always the 8-bit length field, even for codes of up to 32 bits.
    bool mbWideLengths = false;
};

// The symbol set and code table of `codes` (written as given, even when they clash).
void WriteHuffmanTable(BitWriter& bits, const HuffmanCodes& codes, const HuffmanTableOptions& options = {});
// The codes of each byte of data, then the end code. Every byte of data must have a code.
void WriteHuffmanData(BitWriter& bits, const HuffmanCodes& codes, std::span<const uint8_t> data);

// The whole compressed form of data.
std::string HuffmanCompress(std::span<const uint8_t> data);
// Compresses data into a file (written whole or not at all).
bool WriteHuffmanFile(const char* dosPath, std::span<const uint8_t> data);
}  // namespace tools
