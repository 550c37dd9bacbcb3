// A text model file (".poz") loaded as an animated model's level, then posed by a good motion.
#include "fuzz/support/AnimationRun.h"
#include "fuzz/support/FuzzSupport.h"
#include "tools/writers/SampleAnimation.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::WriteFile("models/wave.mot", tools::MotText(tools::ArmMotion()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("models/crawler.poz", fuzz::Bytes(data, size));
    fuzz::LoadAndPoseCrawler(false, 0.2f);
    return 0;
}
