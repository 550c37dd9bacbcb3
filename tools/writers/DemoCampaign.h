// The demo campaign "ZezaRAraruz.cam": three short missions on the default scenario's map, each with a
// script that sets its objective and declares the local army the winner once the objective's time has
// run, and a briefing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/BriefingWriter.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/ScriptSectionWriter.h"

namespace tools
{
struct DemoMission
{
    std::string name;       // the scenario file's name without ".kst", as the campaign file lists it
    std::string objective;  // the objective the script shows
    std::string endText;    // the script's end text, shown when the mission is won
    int holdSeconds = 0;    // the mission is won after this much game time
    uint32_t startTime = 60;  // the time of day it starts at (the default scenario's day)
    std::vector<BriefingParagraph> briefing;
};

const std::vector<DemoMission>& DemoCampaignMissions();

// The campaign file: the mission count on the first line, then one scenario name a line.
std::string CampaignFileBytes(const std::vector<DemoMission>& missions);

// The mission's script: the start handler adds the objective and starts a timer of holdSeconds; the
// timer's handler sets the end text and makes player 1 the winner.
ScriptSectionSpec MissionScript(const DemoMission& mission);

// The default scenario at the mission's time of day, with the mission's script.
KstScenario BuildMissionScenario(const DemoMission& mission);
}  // namespace tools
