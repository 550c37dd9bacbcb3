// A bitmap file read, then converted for surfaces, palettised and scaled as the surface loader does.
#include <sstream>
#include <string>

#include "common/renderer/BMPImage.h"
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
    BMPImage image;
    if (image.Read(in) != 0)
        return 0;
    for (bool palettise : {false, true})
    {
        SurfaceCache cache;
        if (cache.FromBMP(image, palettise) && cache.mWidth > 1 && cache.mHeight > 1)
            cache.Resize(cache.mWidth / 2, cache.mHeight / 2, palettise, Color(0, 0, 0, 0));
    }
    return 0;
}
