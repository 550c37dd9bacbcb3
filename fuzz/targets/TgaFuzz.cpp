// A targa file read, then converted for surfaces and scaled as the surface loader does.
#include <sstream>
#include <string>

#include "common/renderer/SurfaceCache.h"
#include "common/renderer/TGA.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(fuzz::Bytes(data, size)), std::ios::binary);
    TGA image;
    if (!image.Read(in))
        return 0;
    for (bool palettise : {false, true})
    {
        SurfaceCache cache;
        if (cache.FromTGA(image, palettise) && cache.mWidth > 1 && cache.mHeight > 1)
            cache.Resize(cache.mWidth / 2, cache.mHeight / 2, true, Color(0, 0, 0, 0));
    }
    return 0;
}
