// A mission briefing text made into the loading screen's paragraphs and pages.
#include <string>

#include "frontend/LoadingScreen.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadingScreen screen(0);
    screen.SetBriefing(std::string(fuzz::Bytes(data, size)));
    return 0;
}
