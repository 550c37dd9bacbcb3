// The converted surface cache file ("VKB") read, then written back.
#include <sstream>
#include <string>

#include "common/renderer/SurfaceCache.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(fuzz::Bytes(data, size)), std::ios::binary);
    SurfaceCache cache;
    // Write runs only on a cache that Read accepted, so its sizes and data come from the input;
    // what it writes is dropped with the stream.
    if (!cache.Read(in))
        return 0;
    std::ostringstream out(std::ios::binary);
    cache.Write(out);
    return 0;
}
