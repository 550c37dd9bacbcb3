// The demo campaign's mission scripts: each shows its objective at the start, and is won with its end
// text only when its task is done: the anima gathered, the hive's second stage finished, the rival force
// destroyed; the defence is lost with its own text when the hive falls.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "tools/writers/DemoCampaign.h"
#include "tools/writers/DemoScenario.h"

namespace
{
using namespace servertest;

class DemoMissionScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::TestServerContext().mSetup.mArmies = 4;
        testsupport::TestServerContext().mNoAvatar = 1;
        testsupport::TestServerContext().mSetup.mVictoryConditions = 2;  // as a campaign mission sets it
        ASSERT_EQ(tools::DemoCampaignMissions().size(), 3u);
    }
    void TearDown() override { gServer = nullptr; }

    // The mission's script over mWorld, begun: the objective is checked.
    ScenarioScript& Begin(const tools::DemoMission& mission, int32_t scenarioGroup = 0)
    {
        tools::BuildMissionScenario(mission, &mLayout);
        mServer = std::make_unique<RecordingRealServer>(
            &mWorld, MakeScript(tools::MissionScript(mission, mLayout), scenarioGroup));
        gServer = mServer.get();
        EXPECT_TRUE(mServer->Start());
        EXPECT_TRUE(mServer->JoinLocalPlayer(1, "Ann"));
        ScenarioScript& script = *mServer->GetScript();
        script.Begin();
        uint8_t changed = 0;
        const auto& objectives = script.GetObjectives(changed);
        EXPECT_EQ(objectives.size(), 1u) << mission.name;
        if (!objectives.empty())
        {
            EXPECT_EQ(objectives.begin()->second, mission.objective);
        }
        return script;
    }

    std::string ResultText() const { return testsupport::TestServerContext().mResultText.CStr(); }

    GameSettingsGuard mGuard;
    World mWorld;
    tools::DemoMissionLayout mLayout;
    std::unique_ptr<RecordingRealServer> mServer;
};

TEST_F(DemoMissionScript, TheCampaignListsItsThreeMissions)
{
    EXPECT_EQ(tools::CampaignFileBytes(tools::DemoCampaignMissions()), "3\r\nzeza1\r\nzeza2\r\nzeza3\r\n");
}

// The maps show the map less its outer quadrant on every side: each mission's base, its crystal field, the
// warriors' camp and the rivals' start (and so their way to the hive) lie inside that area, with room for
// the things gathered round each, so the small map shows them rather than pinning them to its edge.
TEST_F(DemoMissionScript, EveryMissionsPlacesLieInsideTheAreaTheMapsShow)
{
    constexpr float kSide = tools::kDemoQuadrantsPerSide * 1024.0f;
    constexpr float kRoom = 150.0f;  // the workers stand 85 to 100 from the hive
    for (const tools::DemoMission& mission : tools::DemoCampaignMissions())
    {
        tools::DemoMissionLayout layout;
        tools::BuildMissionScenario(mission, &layout);
        std::vector<std::pair<const char*, std::array<float, 2>>> places = {{"hive", layout.hive}};
        if (mission.task == tools::DemoMissionTask::DefendHive)
        {
            places.push_back({"camp", layout.camp});
            places.push_back({"rivals", layout.enemy});
        }
        else
            places.push_back({"crystals", layout.crystals});
        for (const auto& [name, at] : places)
            for (float v : at)
                EXPECT_TRUE(v > 1024.0f + kRoom && v < kSide - 1024.0f - kRoom)
                    << mission.name << ": " << name << " at " << at[0] << ", " << at[1];
    }
}

TEST_F(DemoMissionScript, TheGatheringIsWonOnlyWithTheAnimaInStock)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[0];
    AddSpectre(mWorld, 900, 1, {500.0f, 500.0f, 500.0f});
    ScenarioScript& script = Begin(mission);
    script.Run(30.0f);
    EXPECT_EQ(mServer->GetOutcome(), 0u) << "won with nothing gathered";
    IncreasePlayerAnima(1, tools::kDemoGatherGoal - 1.0f, 0);
    script.Run(3.0f);
    EXPECT_EQ(mServer->GetOutcome(), 0u) << "won one short of the goal";
    IncreasePlayerAnima(1, 1.0f, 0);
    script.Run(3.0f);
    EXPECT_EQ(mServer->GetOutcome(), 1u);
    EXPECT_EQ(ResultText(), mission.endText);
}

TEST_F(DemoMissionScript, TheHiveIsWonWhenItsSecondStageIsBuilt)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[1];
    // The second stage stands, still growing: its handlers are bound at the start.
    GameThing* stage = AddThing(mWorld, 950, 1);
    stage->mScriptIndex = 1;
    ScenarioScript& script = Begin(mission);
    script.Run(60.0f);
    EXPECT_EQ(mServer->GetOutcome(), 0u);
    QueueThingEvent(stage, 7, 950, 1);
    script.Run(0.1f);
    EXPECT_EQ(mServer->GetOutcome(), 1u);
    EXPECT_EQ(ResultText(), mission.endText);
}

TEST_F(DemoMissionScript, TheDefenceIsWonWhenTheRivalsAreGoneAndLostWithTheHive)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[2];
    struct Case
    {
        const char* name;
        bool hiveFalls;
        uint32_t outcome;  // the server's: 1 won, 2 lost
    };
    for (const Case& c : {Case{"rivals beaten", false, 1u}, Case{"hive razed", true, 2u}})
    {
        SCOPED_TRACE(c.name);
        World world;
        tools::BuildMissionScenario(mission, &mLayout);
        ASSERT_FALSE(mLayout.enemies.empty());
        AddThing(world, mLayout.hiveId, 1);
        for (int32_t enemy : mLayout.enemies)
            AddThing(world, enemy, 2);
        mServer = std::make_unique<RecordingRealServer>(&world, MakeScript(tools::MissionScript(mission, mLayout)));
        gServer = mServer.get();
        ASSERT_TRUE(mServer->Start());
        ASSERT_TRUE(mServer->JoinLocalPlayer(1, "Ann"));
        ScenarioScript& script = *mServer->GetScript();
        script.Begin();
        // All but the last rival gone: nothing is decided yet.
        for (size_t e = 0; e + 1 < mLayout.enemies.size(); ++e)
            world.RemoveThing(world.FindThing(mLayout.enemies[e]));
        world.Update(0.0f);
        script.Run(3.0f);
        EXPECT_EQ(mServer->GetOutcome(), 0u);
        world.RemoveThing(world.FindThing(c.hiveFalls ? mLayout.hiveId : mLayout.enemies.back()));
        world.Update(0.0f);
        script.Run(3.0f);
        EXPECT_EQ(mServer->GetOutcome(), c.outcome);
        EXPECT_EQ(ResultText(), c.hiveFalls ? mission.lostText : mission.endText);
        gServer = nullptr;
        mServer.reset();
    }
}
}  // namespace
