// A motion cache file (".dam") read, then sampled at a few frames.
#include <sstream>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "models/MotionData.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(fuzz::Bytes(data, size)), std::ios::binary);
    MotionData motion;
    if (!motion.Read(in))
        return 0;
    Quat rotation;
    // The frames take in a fraction, a negative and one far out. Bones run one past each end of
    // the valid range: with two bones they are -1, 0, 1 and 2, which makes 20 calls.
    for (float frame : {0.0f, 0.5f, 3.0f, 1.0e6f, -2.0f})
        for (int bone = -1; bone <= motion.GetBoneCount(); ++bone)
            motion.GetRotation(bone, rotation, frame);
    return 0;
}
