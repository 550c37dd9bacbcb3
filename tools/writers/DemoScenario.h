// The demo content's default scenario: a map of hills around a lake, its day and sky, the avatar of each
// of the four armies and a few stone houses on dry ground.
#pragma once

#include <array>
#include <string_view>

#include "tools/writers/KstWriter.h"
#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
inline constexpr std::string_view kDemoScenarioFile = "kestrune.kst";
inline constexpr std::string_view kDemoTerrainFile = "kestrune.tgf";
inline constexpr int kDemoQuadrantsPerSide = 4;
inline constexpr int kDemoArmies = 4;
// The ground's texture sets: grass everywhere (set 0), sand along the lake shore (set 1) and rock on the
// high hills (set 2). Each is four variants "<name>.bmp", "<name>2.bmp" .. "<name>4.bmp" and, for sand and
// rock, the eight transitions from grass "<name>edge1.bmp" .. "<name>edge8.bmp" (".bmp" files of the
// texture folder); the sky's texture likewise.
inline constexpr std::string_view kDemoGroundTexture = "grass";
inline constexpr std::string_view kDemoTextureSets[3] = {"grass", "sand", "rock"};
inline constexpr std::string_view kDemoSkyTexture = "sky";
// Ground below this height is sand, above the other rock.
inline constexpr float kDemoSandHeight = 48.0f;
inline constexpr float kDemoRockHeight = 125.0f;

// A dry spot near (x, y) about `radius` away on a map of that side, starting at the angle and turning
// until the ground is above the water; the centre itself when no turn finds one.
std::array<float, 2> DrySpot(float x, float y, float radius, float angle, float side);

// An army's avatar opening as Home shows its hive, standing at `hive` on a map of that side: behind the hive
// along `toward`, looking down at its middle at the avatar's angle from as far as Home puts the eye. The
// caller gives the record its id and player.
SpectreClassRecord DemoAvatarOverHive(std::array<float, 2> hive, float toward, float side);

// The texture set (0..2) of the ground at a world point.
int DemoTextureSet(float x, float y);

KstScenario BuildKestruneScenario();
}  // namespace tools
