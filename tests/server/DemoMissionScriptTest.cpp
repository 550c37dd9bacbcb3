// The demo campaign's mission scripts: each shows its objective at the start and makes the local army
// the winner with its end text once the objective's time has run, not before.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "tools/writers/DemoCampaign.h"

namespace
{
using namespace servertest;

TEST(DemoMissionScript, EachMissionIsWonByItsScriptWhenItsTimeHasRun)
{
    GameSettingsGuard guard;
    TheGame().mSetup.mArmies = 4;
    TheGame().mNoAvatar = 1;
    TheGame().mSetup.mVictoryConditions = 2;  // as a campaign mission sets it
    const auto& missions = tools::DemoCampaignMissions();
    ASSERT_EQ(missions.size(), 3u);
    EXPECT_EQ(tools::CampaignFileBytes(missions), "3\r\nzeza1\r\nzeza2\r\nzeza3\r\n");
    for (const tools::DemoMission& mission : missions)
    {
        World world;
        auto server = std::make_unique<RecordingRealServer>(&world, MakeScript(tools::MissionScript(mission)));
        gServer = server.get();
        ASSERT_TRUE(server->Start());
        ASSERT_TRUE(server->JoinLocalPlayer(1, "Ann"));
        ScenarioScript& script = *server->GetScript();
        script.Begin();
        uint8_t changed = 0;
        const auto& objectives = script.GetObjectives(changed);
        ASSERT_EQ(objectives.size(), 1u) << mission.name;
        EXPECT_EQ(objectives.begin()->second, mission.objective);

        script.Run(static_cast<float>(mission.holdSeconds) - 0.5f);
        EXPECT_EQ(server->GetOutcome(), 0u) << mission.name << " is not won early";
        script.Run(1.0f);
        EXPECT_EQ(server->GetOutcome(), 1u) << mission.name;
        EXPECT_EQ(std::string(TheGame().mResultText.CStr()), mission.endText);
        gServer = nullptr;
    }
}
}  // namespace
