// The game browser's list of answering games: datagrams from up to four loopback machines answer the
// program's own search, and the find-game page lists what it recorded.
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/GameBrowserRun.h"

namespace
{
bool gReady = false;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    gReady = fuzz::PrepareGameBrowser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gReady || size > 65536)
        return 0;
    fuzz::RunGameBrowser(fuzz::SplitBrowserInput(std::string(fuzz::Bytes(data, size))));
    return 0;
}
