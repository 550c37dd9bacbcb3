// The compressed form of a quadrant file expanded by the Huffman decoder.
#include <cstdio>

#include "core/Huffman.h"
#include "fuzz/support/FuzzSupport.h"

namespace
{
std::FILE* gSink = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    gSink = std::fopen("/dev/null", "wb");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in)
        return 0;
    HuffmanDecodeFile(in, gSink);
    std::fclose(in);
    return 0;
}
