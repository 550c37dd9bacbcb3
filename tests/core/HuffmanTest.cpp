/*
 * Runs HuffmanDecodeFile against streams built by the writer tools and compares the output with
 * the original bytes. A stream is a code table followed directly by the coded data and closed by
 * the code of the end symbol. Decode puts a stream into a temporary file and DecodeFiles collects
 * the result, while Codes and Stream let a test choose the codes and the table form itself,
 * including tables that cannot be decoded. The failure tests also look for the matching log line
 * and limit how much output may have been written before the error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/Huffman.h"
#include "tests/support/TempDir.h"
#include "tools/writers/HuffmanWriter.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// The output is kept beside the result flag because a failed decode may already have written
// bytes.
struct Decoded
{
    bool mbOk = false;
    std::string mOutput;
};

// Reads from the current position of `in` and leaves closing it to the caller.
Decoded DecodeFiles(std::FILE* in)
{
    std::FILE* out = std::tmpfile();
    Decoded result;
    result.mbOk = HuffmanDecodeFile(in, out);
    // A stream that was written must be flushed or repositioned before it is read.
    std::fflush(out);
    std::rewind(out);
    // An int, so that byte 255 stays distinct from EOF.
    int c;
    while ((c = std::fgetc(out)) != EOF)
        result.mOutput.push_back(static_cast<char>(c));
    std::fclose(out);
    return result;
}

Decoded Decode(const std::string& compressed)
{
    std::FILE* in = std::tmpfile();
    std::fwrite(compressed.data(), 1, compressed.size(), in);
    // Without this the decoder would start at the end of the file and see no input.
    std::rewind(in);
    Decoded result = DecodeFiles(in);
    std::fclose(in);
    return result;
}

std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Random bytes over `alphabet` values, skewed so that the codes differ in length.
Bytes RandomBytes(std::size_t size, int alphabet, unsigned seed)
{
    // A fixed seed repeats the same bytes on each run with the same library. The distribution may
    // give other values in another standard library, so the tests compare with the data itself and
    // not with stored results.
    std::mt19937 generator(seed);
    std::geometric_distribution<int> skewed(0.15);
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(skewed(generator) % alphabet);
    return bytes;
}

// A complete table given code by code: the rest of the symbols absent.
tools::HuffmanCodes Codes(std::initializer_list<std::pair<int, std::string>> entries)
{
    tools::HuffmanCodes codes;
    for (const auto& [symbol, code] : entries)
        codes[symbol] = code;
    return codes;
}

// Table and data share one bit writer with nothing between them, so the data may begin in the
// middle of a byte.
std::string Stream(const tools::HuffmanCodes& codes, const Bytes& data,
                   const tools::HuffmanTableOptions& options = {})
{
    tools::BitWriter bits;
    tools::WriteHuffmanTable(bits, codes, options);
    tools::WriteHuffmanData(bits, codes, data);
    return bits.Bytes();
}

TEST(Huffman, RandomDataRoundTrips)
{
    const struct
    {
        // Alphabets of 32 and 33 lie on either side of what a 5-bit count can state when 0 means
        // one value. The other sizes cover no data at all, a single byte and more than 65536
        // bytes.
        std::size_t size;
        int alphabet;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {100, 3}, {1000, 32}, {1000, 33}, {4096, 256}, {70000, 256}};
    unsigned seed = 1;
    for (const auto& c : cases)
    {
        const Bytes data = RandomBytes(c.size, c.alphabet, seed++);
        const Decoded decoded = Decode(tools::HuffmanCompress(data));
        EXPECT_TRUE(decoded.mbOk) << c.size << " bytes over " << c.alphabet;
        EXPECT_EQ(decoded.mOutput, AsString(data)) << c.size << " bytes over " << c.alphabet;
    }
}

TEST(Huffman, EveryByteValueAndEitherTableFormRoundTrips)
{
    // Three rounds give each of the 256 values the same frequency and leave none absent. That is
    // too many for a value list, so only presence bits are tried with this data.
    Bytes data;
    for (int round = 0; round < 3; ++round)
        for (int v = 0; v < 256; ++v)
            data.push_back(static_cast<uint8_t>(v));
    const tools::HuffmanCodes codes = tools::HuffmanCodesFor(data);
    using SymbolSet = tools::HuffmanTableOptions::SymbolSet;
    EXPECT_EQ(Decode(Stream(codes, data, {SymbolSet::PresenceBits, true})).mOutput, AsString(data));

    // 0 and 255 are the two ends of the byte range, where a signed character or an off-by-one in
    // the table would show.
    const Bytes few = {'a', 'b', 'a', 'c', 0, 255};
    const tools::HuffmanCodes fewCodes = tools::HuffmanCodesFor(few);
    for (const SymbolSet set : {SymbolSet::PresenceBits, SymbolSet::ValueList})
        for (const bool wide : {false, true})
        {
            const Decoded decoded = Decode(Stream(fewCodes, few, {set, wide}));
            EXPECT_TRUE(decoded.mbOk);
            EXPECT_EQ(decoded.mOutput, AsString(few));
        }
}

TEST(Huffman, CodesOfEveryLengthUpTo256RoundTrip)
{
    // Symbol v gets v ones and a zero (lengths 1..256); the end symbol is 256 ones. Lengths above 32
    // need the 8-bit length field, and a length that is a multiple of 8 has no short first group.
    tools::HuffmanCodes codes;
    for (int v = 0; v < 256; ++v)
        codes[v] = std::string(static_cast<std::size_t>(v), '1') + "0";
    // This differs from the code of 255 only in its last bit, which makes the set complete: no
    // string of ones leads outside the tree.
    codes[kHuffmanEndSymbol] = std::string(256, '1');
    const Bytes data = RandomBytes(400, 256, 7);
    Bytes all = data;
    // 400 skewed bytes need not contain the high values, so three are added by hand: 255 has a
    // code of 256 bits, 8 one of 9 bits and 0 one of a single bit.
    all.push_back(255);
    all.push_back(8);
    all.push_back(0);
    const Decoded decoded = Decode(Stream(codes, all));
    EXPECT_TRUE(decoded.mbOk);
    EXPECT_EQ(decoded.mOutput, AsString(all));
}

TEST(Huffman, OnlyTheEndSymbolGivesAnEmptyOutput)
{
    const std::string compressed = tools::HuffmanCompress(Bytes{});
    const Decoded decoded = Decode(compressed);
    EXPECT_TRUE(decoded.mbOk);
    EXPECT_EQ(decoded.mOutput, "");
    // Flag 1, 256 absent values, the end symbol's width bit, 5-bit length 0 and one-bit code, then
    // that code once as the data: 265 bits.
    EXPECT_EQ(compressed.size(), 34u);
    // The top bit is the flag; the seven zeros are the first absent values.
    EXPECT_EQ(static_cast<uint8_t>(compressed[0]), 0x80);
}

TEST(Huffman, ValueListWithCountZeroMeansOneByteValue)
{
    const Bytes data(10, 'z');
    const std::string compressed = tools::HuffmanCompress(data);
    // Flag 0 and a 5-bit count of 0, then 'z' (0x7A): 0000 0001 1110 10..
    EXPECT_EQ(static_cast<uint8_t>(compressed[0]), 0x01);
    // The shift drops the two low bits, which already belong to what follows the value.
    EXPECT_EQ(static_cast<uint8_t>(compressed[1]) >> 2, 0x3A);
    const Decoded decoded = Decode(compressed);
    EXPECT_TRUE(decoded.mbOk);
    EXPECT_EQ(decoded.mOutput, AsString(data));
}

TEST(Huffman, WriterFileDecodesThroughCStreams)
{
    testsupport::TempDir dir;
    // The writer gets a bare file name, so the working directory has to be the temporary one.
    // Being declared after `dir`, this object is also destroyed before it.
    testsupport::ScopedCurrentDir current(dir.Path());
    const Bytes data = RandomBytes(5000, 40, 11);
    ASSERT_TRUE(tools::WriteHuffmanFile("Quad.TGZ", data));
    std::FILE* in = std::fopen((dir.Path() / "Quad.TGZ").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const Decoded decoded = DecodeFiles(in);
    std::fclose(in);
    EXPECT_TRUE(decoded.mbOk);
    EXPECT_EQ(decoded.mOutput, AsString(data));
}

TEST(Huffman, DamagedInputFailsWithALogLineAndABoundedOutput)
{
    const Bytes data = RandomBytes(1000, 20, 5);
    const std::string good = tools::HuffmanCompress(data);

    // Codes 00 and 01 leave nothing below a leading 1. The bits 0011 give one 'A' and then step to
    // a child that does not exist, hence at most one byte of output.
    tools::BitWriter missingChild;
    tools::WriteHuffmanTable(missingChild, Codes({{'A', "00"}, {kHuffmanEndSymbol, "01"}}));
    missingChild.WriteBits("0011");

    // In the clash cases one code begins another, as "0" begins "01", or two codes are equal. They
    // are listed with the short code first and with the long code first, because a table built
    // entry by entry meets the conflict at a different point in each order.
    const struct
    {
        const char* name;
        std::string input;
        const char* logPiece;
        // An upper bound, since bytes decoded before the error may remain in the output.
        std::size_t maxOutput;
    } cases[] = {
        {"empty input", "", "empty", 0},
        {"table cut short", good.substr(0, 3), "code table is cut short", 0},
        {"codes clash", Stream(Codes({{'A', "0"}, {'B', "01"}, {kHuffmanEndSymbol, "11"}}), Bytes{'A'}),
         "prefix", 0},
        {"longer code first clashes",
         Stream(Codes({{'A', "01"}, {'B', "0"}, {kHuffmanEndSymbol, "1"}}), Bytes{}), "prefix", 0},
        {"equal codes", Stream(Codes({{'A', "10"}, {kHuffmanEndSymbol, "10"}}), Bytes{}), "prefix", 0},
        {"data cut short", good.substr(0, good.size() - 40), "ends before its end code", data.size()},
        {"missing child", missingChild.Bytes(), "missing from its table", 1},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps an earlier message from satisfying a later check.
        testsupport::LogCapture log;
        const Decoded decoded = Decode(c.input);
        EXPECT_FALSE(decoded.mbOk) << c.name;
        EXPECT_TRUE(log.Contains(c.logPiece)) << c.name << ": " << log.Text();
        EXPECT_LE(decoded.mOutput.size(), c.maxOutput) << c.name;
    }
}

TEST(Huffman, FillBitsPastTheEndAreNeverDecoded)
{
    // Past the end every bit reads as 1, here the code of 'A': the data must stop at the real bits.
    tools::BitWriter bits;
    tools::WriteHuffmanTable(bits, Codes({{'A', "1"}, {kHuffmanEndSymbol, "0"}}));
    const std::size_t tableBits = bits.BitCount();
    // Runs to a byte boundary so that no padding follows, and writes at least 3 bits. If the table
    // ends one bit short of a boundary, 9 bits are written: one to reach it and 8 more.
    do
        bits.WriteBit(1);
    while (bits.BitCount() % 8 != 0 || bits.BitCount() - tableBits < 3);
    testsupport::LogCapture log;
    const Decoded decoded = Decode(bits.Bytes());
    EXPECT_FALSE(decoded.mbOk);
    EXPECT_EQ(decoded.mOutput, std::string(bits.BitCount() - tableBits, 'A'));
    EXPECT_TRUE(log.Contains("ends before its end code"));
}

TEST(Huffman, ShortOutputIsAPrefixOfTheData)
{
    const Bytes data = RandomBytes(3000, 50, 9);
    const std::string good = tools::HuffmanCompress(data);
    // The end code reaches into the last byte, so cutting even one byte leaves it incomplete and
    // the decode has to fail.
    for (const std::size_t cut : {std::size_t(1), std::size_t(2), good.size() / 2})
    {
        const Decoded decoded = Decode(good.substr(0, good.size() - cut));
        EXPECT_FALSE(decoded.mbOk) << cut;
        EXPECT_LE(decoded.mOutput.size(), data.size()) << cut;
        // Compares only as many bytes as came out: how far the decoder gets depends on the cut,
        // but what it wrote must be right.
        EXPECT_EQ(decoded.mOutput, AsString(data).substr(0, decoded.mOutput.size())) << cut;
    }
}

TEST(Huffman, FailedWriteIsAFailure)
{
    testsupport::TempDir dir;
    const std::filesystem::path path = dir.Write("readonly.tgf", "");
    std::FILE* in = std::tmpfile();
    const std::string compressed = tools::HuffmanCompress(Bytes(100, 'x'));
    std::fwrite(compressed.data(), 1, compressed.size(), in);
    std::rewind(in);
    // Opened for reading only, so writes to it fail without needing a full disk. Decode cannot be
    // used here because it makes its own writable output.
    std::FILE* out = std::fopen(path.c_str(), "rb");
    ASSERT_NE(out, nullptr);
    testsupport::LogCapture log;
    EXPECT_FALSE(HuffmanDecodeFile(in, out));
    EXPECT_TRUE(log.Contains("cannot write"));
    std::fclose(out);
    std::fclose(in);
}
}  // namespace
