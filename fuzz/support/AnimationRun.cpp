#include "fuzz/support/AnimationRun.h"

#include <filesystem>

#include "models/AnimatedModel.h"
#include "models/MotionData.h"
#include "models/MotionDatabase.h"

namespace fuzz
{
void LoadAndPoseCrawler(bool loop, float seconds)
{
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
                model.PlayMotion("wave", loop, 0, "", 0.0f);
                model.Animate(0.0f);
                model.Animate(seconds);
            }
        }
    }
    for (int slot = 0; slot < motions.GetSlotCount(); ++slot)
        delete motions.GetValue(slot);
}
}  // namespace fuzz
