// The demo campaign "ZezaRAraruz.cam": three short missions on the default scenario's map, each with a
// small army of the player's, a script that sets its objective and decides it, and a briefing:
//   zeza1: gather anima with the workers from a field of crystals;
//   zeza2: raise the hive to its second stage, paid with anima the workers gather;
//   zeza3: a computer force marches on the hive; the player's warriors, camped away from it, must meet it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/BriefingWriter.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/ScriptSectionWriter.h"

namespace tools
{
enum class DemoMissionTask
{
    GatherAnima,
    RaiseHive,
    DefendHive,
};

struct DemoMission
{
    std::string name;       // the scenario file's name without ".kst", as the campaign file lists it
    DemoMissionTask task = DemoMissionTask::GatherAnima;
    std::string objective;  // the objective the script shows
    std::string endText;    // the script's end text, shown when the mission is won
    std::string lostText;   // shown when the mission is lost (the defence only)
    uint32_t startTime = 60;  // the time of day it starts at (the default scenario's day)
    std::vector<BriefingParagraph> briefing;
};

const std::vector<DemoMission>& DemoCampaignMissions();

// Green anima the first mission asks for; what the hive's second stage costs in the second.
inline constexpr float kDemoGatherGoal = 150.0f;
inline constexpr float kDemoHiveStageCost = 80.0f;
inline constexpr float kDemoHiveStageSeconds = 10.0f;

// Where a mission's things stand, in world coordinates (x east, y north, as the game has them).
struct DemoMissionLayout
{
    std::array<float, 2> hive{};
    std::array<float, 2> crystals{};  // the middle of the crystal field (missions 1 and 2)
    std::array<float, 2> camp{};      // the player's warriors (mission 3)
    std::array<float, 2> enemy{};     // the computer's force where it starts (mission 3)
    int32_t hiveId = 0;
    std::vector<int32_t> workers;
    std::vector<int32_t> warriors;
    std::vector<int32_t> enemies;
};

// The campaign file: the mission count on the first line, then one scenario name a line.
std::string CampaignFileBytes(const std::vector<DemoMission>& missions);

// The mission's script, for its layout: the start handler adds the objective (and in the defence
// sends the computer's force at the hive); the rest decide the mission.
ScriptSectionSpec MissionScript(const DemoMission& mission, const DemoMissionLayout& layout);

// The default scenario's map at the mission's time of day, with the mission's armies and script.
KstScenario BuildMissionScenario(const DemoMission& mission, DemoMissionLayout* layout = nullptr);
}  // namespace tools
