// huffman_compress <input> <output>: writes the Huffman-compressed form of a file.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/FileSystem.h"
#include "tools/writers/HuffmanWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: huffman_compress <input> <output>\n");
        // Exit status 2 marks a wrong call and 1 a failed read or write, so a calling script can
        // tell them apart.
        return 2;
    }
    const auto input = platform::ReadWholeFile(argv[1], std::size_t(1) << 30);
    if (!input)
    {
        std::fprintf(stderr, "huffman_compress: cannot read %s\n", argv[1]);
        return 1;
    }
    // The writer is handed uint8_t values, so the contents are copied and both copies stay in
    // memory until the end.
    const std::vector<uint8_t> bytes(input->begin(), input->end());
    if (!tools::WriteHuffmanFile(argv[2], bytes))
    {
        std::fprintf(stderr, "huffman_compress: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
