// The animation targets' run: "models\crawler.poz" loaded as an animated model's level, then posed by
// "models\wave.mot" (its cache removed first, so the text is read).
#pragma once

namespace fuzz
{
void LoadAndPoseCrawler(bool loop, float seconds);
}  // namespace fuzz
