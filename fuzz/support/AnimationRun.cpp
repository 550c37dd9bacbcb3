/*
 * Plays a motion on a model loaded from files in the working folder. WriteDemoCrawler supplies the
 * text files; MakeCrawlerCaches then loads them without caches and reads back the two cache files,
 * while LoadCrawlerFromCaches plants given bytes as those caches before loading. Both loads go
 * through LoadAndPoseCrawler, so they share one path and differ only in the files on disk, the
 * loop flag and the time.
 */
#include "fuzz/support/AnimationRun.h"

#include <filesystem>

#include "fuzz/support/FuzzSupport.h"
#include "models/AnimatedModel.h"
#include "models/MotionData.h"
#include "models/MotionDatabase.h"
#include "platform/sys/FileSystem.h"
#include "tools/writers/DemoCreatures.h"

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
    // The motions are freed by hand, and only after the inner block has destroyed the model that
    // points at this table.
    for (int slot = 0; slot < motions.GetSlotCount(); ++slot)
        delete motions.GetValue(slot);
}

void WriteDemoCrawler()
{
    for (const tools::DemoCreature& creature : tools::DemoCreatures())
    {
        if (creature.name != "crawler" || creature.motions.empty())
            continue;
        WriteFile("models/crawler.poz", tools::PozText(creature.model));
        // A copy, so that renaming it leaves the creature's own motion alone; the new name is the
        // one LoadAndPoseCrawler plays.
        tools::MotMotion motion = creature.motions.front().motion;
        motion.name = "wave";
        WriteFile("models/wave.mot", tools::MotText(motion));
    }
}

CrawlerCaches MakeCrawlerCaches()
{
    std::filesystem::remove("models/crawler.SKL");
    std::filesystem::remove("models/crawler.CRP");
    LoadAndPoseCrawler(false, 0.0f);
    CrawlerCaches caches;
    caches.skeleton = platform::ReadWholeFile("models\\crawler.SKL", AnimatedModel::kMaxCacheBytes).value_or("");
    caches.level = platform::ReadWholeFile("models\\crawler.CRP", AnimatedModel::kMaxCacheBytes).value_or("");
    return caches;
}

void LoadCrawlerFromCaches(const std::string& skeleton, const std::string& level)
{
    WriteFile("models/crawler.SKL", skeleton);
    WriteFile("models/crawler.CRP", level);
    LoadAndPoseCrawler(true, 0.3f);
}
}  // namespace fuzz
