// The model cache file read into model data, then normals as the model manager computes them.
#include <sstream>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "models/ModelData.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(fuzz::Bytes(data, size)), std::ios::binary);
    ModelData model;
    if (model.ReadCache(in))
        model.CalculateFaceNormals();
    return 0;
}
