// A text motion file (".mot") loaded for a good two-bone model, then played.
#include "fuzz/support/AnimationRun.h"
#include "fuzz/support/FuzzSupport.h"
#include "tools/writers/SampleAnimation.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::WriteFile("models/crawler.poz", tools::PozText(tools::TwoBoneModel()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("models/wave.mot", fuzz::Bytes(data, size));
    fuzz::LoadAndPoseCrawler(true, 0.5f);
    return 0;
}
