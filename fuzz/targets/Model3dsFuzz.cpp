// A 3D Studio mesh file read and converted into model data, which is then cleaned.
#include "fuzz/support/FuzzSupport.h"
#include "models/ModelData.h"
#include "models/Read3ds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read3ds reader;
    ModelData model;
    if (reader.ReadBytes(fuzz::Bytes(data, size), "fuzz.3ds", model))
    {
        model.Clean();
        model.CalculateFaceNormals();
    }
    return 0;
}
