// The level cache ".CRP" read directly: the demo crawler's good skeleton cache, then level 0's vertex
// lists and model data from the input, then the model posed.
#include "fuzz/support/AnimationRun.h"
#include "fuzz/support/FuzzSupport.h"

namespace
{
fuzz::CrawlerCaches gGood;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::WriteDemoCrawler();
    gGood = fuzz::MakeCrawlerCaches();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LoadCrawlerFromCaches(gGood.skeleton, std::string(fuzz::Bytes(data, size)));
    return 0;
}
