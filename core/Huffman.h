// Decoder of our Huffman-compressed files (the compressed terrain quadrants): a code table for
// the byte values and an end symbol, then the coded bytes, read MSB first.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kHuffmanEndSymbol = 256;
constexpr int kHuffmanSymbolCount = 257;
constexpr int kHuffmanMaxCodeLength = 256;

// Decodes the whole of `in` into `out` (both open binary C streams). False, with a log line, on
// empty, short or damaged input or a failed write; the output then holds a partial result that the
// caller must discard. Never reads past the input's end for data nor writes what it did not decode.
bool HuffmanDecodeFile(std::FILE* in, std::FILE* out);
