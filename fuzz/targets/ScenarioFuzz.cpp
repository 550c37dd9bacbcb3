// A scenario file read as a new game reads it (environment, terrain, templates, script and layers),
// then its things given their first ticks. The ground of a terrain section read before is not built
// again, and most mutations leave the terrain section alone, so that few inputs build ground.
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScenarioSetup.h"

#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::PrepareScenarioFolders();
    fuzz::KeepTerrains();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("scenarios/fuzz.kst", fuzz::Bytes(data, size));
    fuzz::LoadedScenario scenario;
    if (scenario.Load("fuzz.kst", true))
        scenario.Tick(2);
    return 0;
}

// One mutation in 16 may change the whole file; the others change what lies before or after the
// terrain section.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    const fuzz::ByteRange terrain = fuzz::KstTerrainSectionOf(data, size);
    if (terrain.end == 0 || terrain.end == size || random() % 16 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    const std::size_t tail = size - terrain.end;
    if (random() % (terrain.begin + tail) < terrain.begin)
    {
        // The head keeps its length, so that the section stays where the reader looks for it.
        std::vector<uint8_t> head(data, data + terrain.begin);
        const std::size_t changed = LLVMFuzzerMutate(head.data(), head.size(), head.size());
        std::memcpy(data, head.data(), changed);
        return size;
    }
    return terrain.end + LLVMFuzzerMutate(data + terrain.end, tail, maxSize - terrain.end);
}
