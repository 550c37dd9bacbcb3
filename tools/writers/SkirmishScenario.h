// The demo content's skirmish: four armies on the default map, each with a hive, the buildings of every
// kind and a radar, creatures of every kind, an anima fountain and crystals, and runes of the six
// families, driven by the scenario's script (orders, waves, the hives' growth). The game has no deadline:
// the army of the last hive standing wins, and the player (army 1) loses with its hive.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/writers/KstWriter.h"

namespace tools
{
inline constexpr std::string_view kSkirmishScenarioFile = "hollowmere.kst";
inline constexpr int kSkirmishArmies = 4;
// Seconds of script time to the first wave, and between waves.
inline constexpr int32_t kSkirmishFirstWaveMs = 20000;
inline constexpr int32_t kSkirmishWaveMs = 30000;
// What every wave shows the player.
inline constexpr std::string_view kSkirmishWaveText = "The armies march on their neighbours' hives";

// The ids an army starts with.
struct SkirmishArmy
{
    int32_t player = 0;
    int32_t hive = 0;
    int32_t barracks = 0;
    int32_t radar = 0;
    int32_t fountain = 0;
    int32_t spawnPoint = 0;
    int32_t path = 0;
    // AAA x3, Strider1 x2, Floater1 x2, Crawler1 x2, in that order, then that set again for each step of
    // the army scale
    std::vector<int32_t> creatures;
    std::vector<int32_t> runes;      // one of each family, free beside the hive
    std::vector<int32_t> crystals;
};

struct SkirmishScenario
{
    KstScenario kst;
    std::vector<SkirmishArmy> armies;
};

// armyScale > 1 gives each army that many sets of creatures, the extra ones gathered round the hive in
// rings behind the first; they stand there until the first wave sends every creature to the attack.
SkirmishScenario BuildHollowmereScenario(int armyScale = 1);
}  // namespace tools
