// A material script (".cxp") read into the material manager's blocks.
#include <sstream>
#include <string>

#include "common/renderer/MaterialManager.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(fuzz::Bytes(data, size)));
    MaterialManager materials;
    materials.ReadMaterialScript(in, "fuzz.cxp");
    return 0;
}
