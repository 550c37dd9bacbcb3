// make_campaign <campaign folder>: writes the demo campaign's file (ZezaRAraruz.cam, in the current
// folder) and, into the campaign folder, each mission's scenario (<name>.kst) and its briefing texts
// (<name>0.txt, and <name>0low.txt for 320 x 240).
#include <cstdio>
#include <string>

#include "platform/sys/FileSystem.h"
#include "tools/writers/DemoCampaign.h"


int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_campaign <campaign folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const std::vector<tools::DemoMission>& missions = tools::DemoCampaignMissions();
    bool written = platform::WriteFileAtomically("ZezaRAraruz.cam", tools::CampaignFileBytes(missions));
    for (const tools::DemoMission& mission : missions)
    {
        written = written &&
                  tools::WriteKstFile(folder + mission.name + ".kst", tools::BuildMissionScenario(mission)) &&
                  tools::WriteBriefing(folder + mission.name + "0.txt", mission.briefing) &&
                  tools::WriteBriefing(folder + mission.name + "0low.txt", mission.briefing);
    }
    if (!written)
    {
        std::fprintf(stderr, "make_campaign: cannot write the campaign into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
