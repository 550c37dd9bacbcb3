// The animation targets' run: "models\crawler.poz" loaded as an animated model's level, then posed by
// "models\wave.mot" (its cache removed first, so the text is read).
#pragma once

#include <string>

namespace fuzz
{
void LoadAndPoseCrawler(bool loop, float seconds);

// The demo's crawler as "models\crawler.poz" with its first motion as "models\wave.mot".
void WriteDemoCrawler();
// Its caches as the text reader writes them: the skeleton (".SKL") and level 0 (".CRP").
struct CrawlerCaches
{
    std::string skeleton;
    std::string level;
};
// Reads the text of WriteDemoCrawler's files once; empty caches when they cannot be made.
CrawlerCaches MakeCrawlerCaches();
// Both caches written newer than the text, then the crawler loaded from them and posed.
void LoadCrawlerFromCaches(const std::string& skeleton, const std::string& level);
}  // namespace fuzz
