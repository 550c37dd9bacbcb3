// A text model file (".poz") loaded as an animated model's level, then posed by a good motion.
#include <filesystem>
#include <memory>

#include "fuzz/support/FuzzSupport.h"
#include "models/AnimatedModel.h"
#include "models/MotionData.h"
#include "models/MotionDatabase.h"
#include "tools/writers/AnimationWriters.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    tools::MotMotion motion;
    motion.name = "wave";
    motion.lastFrame = 10;
    tools::MotController hip;
    hip.bone = "hip";
    hip.positions = {{0, {0, 0, 0}}, {10, {0, 0, 2}}};
    hip.rotations = {{0, {0, 0, 0, 1}}};
    motion.controllers = {hip};
    fuzz::WriteFile("models/wave.mot", tools::MotText(motion));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("models/crawler.poz", fuzz::Bytes(data, size));
    std::filesystem::remove("models/wave.DAM");
    MotionTable motions(String(), nullptr, MotionDatabase::kMotionSlots);
    {
        AnimatedModel model(1, Vector3(1.0f, 1.0f, 1.0f));
        model.motions = &motions;
        if (model.SetLevelCount(1) && model.LoadLevel("models", "crawler", 0))
        {
            model.SetCurrentLevel(0);
            if (model.LoadMotion("models", "wave", ""))
            {
                model.PlayMotion("wave", false, 0, "", 0.0f);
                model.Animate(0.0f);
                model.Animate(0.2f);
            }
        }
    }
    for (int slot = 0; slot < motions.GetSlotCount(); ++slot)
        delete motions.GetValue(slot);
    return 0;
}
