// The skeleton cache ".SKL" read directly: the demo crawler's bone tree from the input, its level from
// the good level cache, then the model posed.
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
    fuzz::LoadCrawlerFromCaches(std::string(fuzz::Bytes(data, size)), gGood.level);
    return 0;
}
