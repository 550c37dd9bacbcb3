// The demo content's default scenario: a map of hills around a lake, its day and sky, the avatar of each
// of the four armies and a few stone houses on dry ground.
#pragma once

#include <string_view>

#include "tools/writers/KstWriter.h"

namespace tools
{
inline constexpr std::string_view kDemoScenarioFile = "kestrune.kst";
inline constexpr std::string_view kDemoTerrainFile = "kestrune.tgf";
inline constexpr int kDemoQuadrantsPerSide = 4;
inline constexpr int kDemoArmies = 4;
// The terrain set's ground texture and the sky's (".bmp" files of the texture folder).
inline constexpr std::string_view kDemoGroundTexture = "grass";
inline constexpr std::string_view kDemoSkyTexture = "sky";

KstScenario BuildKestruneScenario();
}  // namespace tools
