// A static model file (".sob") read into model data, which is then cleaned as the model manager does.
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "models/ByteCursor.h"
#include "models/ModelData.h"
#include "models/ReadSOB.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteCursor in(fuzz::Bytes(data, size));
    ReadSOB reader;
    ModelData model;
    if (reader.ReadHeader(in) && reader.ReadBody(in, model))
    {
        model.Clean();
        model.CalculateFaceNormals();
    }
    return 0;
}
