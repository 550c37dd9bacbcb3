// The demo content of the effects: a template of every effect, projectile and one-shot class, the
// sprite sheets and particle textures they draw (targa with alpha, and bitmaps keyed on magenta), the
// material blocks that key or blend them, and the names of the sounds they play.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/writers/DemoUnits.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/MaterialScriptWriter.h"

namespace tools
{
std::vector<KstTemplate> DemoEffectTemplates();
// Every sheet as "<name>.tga" and "<name>.bmp" into the folder; false when one cannot be written.
bool WriteEffectSheets(std::string_view folder);
// The base names of the sheets.
std::vector<std::string> EffectSheetNames();
// Blocks that blend (`alpha`) or key the sheets.
std::vector<MaterialBlock> EffectSheetBlocks(bool alpha);
// The models effects and shots load themselves, each in a folder below the models folder ("weapons",
// "gibs"): the missile and the laser bolt, and the four colours of gib chunks.
struct EffectModel
{
    const char* folder;
    DemoModel shape;
};
const std::vector<EffectModel>& EffectModels();
// The cue files the effects and projectiles play.
std::vector<std::string> EffectCueFiles();
}  // namespace tools
