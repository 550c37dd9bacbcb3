// Writes material scripts (".cxp"): blocks "material <name> ... end" with the keywords the game reads,
// in a fixed order, plus raw lines for fixtures that need unknown words or broken values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
struct MaterialScroll
{
    int mode = 0;
    float u = 0.0f;
    float v = 0.0f;
};

struct MaterialAnimation
{
    int mode = 0;  // 0 loop, 1 back and forth
    float interval = 0.5f;
    std::vector<std::string> frames;
};

struct MaterialBlock
{
    std::string name;
    std::optional<std::array<int, 3>> colorKey;
    std::optional<float> illuminate;
    std::optional<std::array<int, 3>> light;
    bool noFlip = false;
    bool noBlow = false;
    std::optional<int> transparent;
    std::optional<std::array<int, 5>> textureFormat;  // palettised, red, green, blue, alpha bits
    std::optional<int> mipmap;
    std::optional<MaterialScroll> scroll;
    std::optional<MaterialAnimation> animated;
    std::vector<std::string> extraLines;  // written as they are, after the keywords
    bool closed = true;                   // false leaves out the "end"
};

std::string MaterialScriptText(const std::vector<MaterialBlock>& blocks, std::string_view comment = {});
// Writes the script whole or not at all.
bool WriteMaterialScript(std::string_view dosPath, const std::vector<MaterialBlock>& blocks,
                         std::string_view comment = {});
}  // namespace tools
