// The campaign's mission list and the progress file.
#include <string>

#include "app/Campaign.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);
    fuzz::WriteFile(kCampaignFile, bytes);
    // The progress file gets the head of the same input. substr clamps its length, so a 3-byte
    // input gives a 3-byte file and an empty input an empty one, with no exception thrown.
    fuzz::WriteFile(kCampaignProgressFile, bytes.substr(0, 8));
    std::string scenario;
    for (int mission : {0, 1, 2, 5, 40, -1})
        FindCampaignMission(mission, scenario);
    uint32_t mission = 0;
    ReadCampaignProgress(mission);
    return 0;
}
