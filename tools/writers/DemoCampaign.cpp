#include "tools/writers/DemoCampaign.h"

#include "tools/writers/DemoScenario.h"

namespace tools
{
namespace
{
// Script opcodes and built-ins used here.
constexpr uint32_t kPushInt = 1;
constexpr uint32_t kPop = 10;
constexpr uint32_t kCallBuiltin = 13;
constexpr int32_t kBuiltinWin = 1;
constexpr int32_t kBuiltinStartTimer = 3;
constexpr int32_t kBuiltinEndText = 7;
constexpr int32_t kBuiltinAddObjective = 40;
constexpr uint32_t kEventStart = 0;
constexpr uint32_t kEventTimer = 2;
constexpr uint32_t kIntType = 1;
constexpr int32_t kLocalPlayer = 1;
}  // namespace

const std::vector<DemoMission>& DemoCampaignMissions()
{
    static const std::vector<DemoMission> missions = {
        {"zeza1",
         "Hold the lake shore for five seconds",
         "The lake shore is ours.",
         5,
         60,
         {{"briefkestrune.bmp",
           "Zeza's first step: the lake shore. Rival scouts were seen on the far bank this morning."},
          {"", "Hold the shore for five seconds while the scouts dig in."}}},
        {"zeza2",
         "Keep the northern hills for twenty seconds",
         "The northern hills are held.",
         20,
         100,
         {{"", "The northern hills overlook the rival camp. Their patrols will try to drive you off."},
          {"", "Keep the hills for twenty seconds."}}},
        {"zeza3",
         "Stand in the valley for thirty seconds",
         "The valley and the campaign are won.",
         30,
         140,
         {{"", "The last valley. The rival army gathers all it has left."},
          {"", "Stand your ground for thirty seconds and the campaign is won."}}},
    };
    return missions;
}

std::string CampaignFileBytes(const std::vector<DemoMission>& missions)
{
    std::string text = std::to_string(missions.size()) + "\r\n";
    for (const DemoMission& mission : missions)
        text += mission.name + "\r\n";
    return text;
}

ScriptSectionSpec MissionScript(const DemoMission& mission)
{
    ScriptFunctionSpec start{kEventStart,
                             {},
                             {ScriptPushString(mission.objective), ScriptOp(kCallBuiltin, kBuiltinAddObjective),
                              ScriptOp(kPop), ScriptOp(kPushInt, mission.holdSeconds * 1000),
                              ScriptOp(kCallBuiltin, kBuiltinStartTimer), ScriptOp(kPop)}};
    ScriptFunctionSpec timer{kEventTimer,
                             {kIntType},
                             {ScriptPushString(mission.endText), ScriptOp(kCallBuiltin, kBuiltinEndText),
                              ScriptOp(kPushInt, kLocalPlayer), ScriptOp(kCallBuiltin, kBuiltinWin)}};
    ScriptSectionSpec section;
    section.groups = {{start, timer}};
    return section;
}

KstScenario BuildMissionScenario(const DemoMission& mission)
{
    KstScenario scenario = BuildKestruneScenario();
    scenario.environmentName = mission.name;
    scenario.environment.startTime = mission.startTime;
    scenario.scriptValue = 0;  // the first group holds the scenario's handlers
    scenario.scriptSection = ScriptSectionBytes(MissionScript(mission));
    return scenario;
}
}  // namespace tools
