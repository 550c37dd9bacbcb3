// The demo skirmish's script as the player meets it: what it puts on the screen at the start and with
// every wave is written for the player.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "tools/writers/SkirmishScenario.h"

namespace
{
using namespace servertest;

class SkirmishScript : public ::testing::Test
{
protected:
    void TearDown() override { gServer = nullptr; }

    GameSettingsGuard mGuard;
    World mWorld;
    std::unique_ptr<RecordingRealServer> mServer;
};

TEST_F(SkirmishScript, TheStartAndEveryWaveShowThePlayerATextWrittenForThem)
{
    testsupport::TestServerContext().mSetup.mArmies = tools::kSkirmishArmies;
    testsupport::TestServerContext().mNoAvatar = 1;
    testsupport::TestServerContext().mSetup.mVictoryConditions = 2;
    const tools::SkirmishScenario skirmish = tools::BuildHollowmereScenario();
    // Every hive stands: no army is the last one, so the waves go on.
    for (const tools::SkirmishArmy& army : skirmish.armies)
        AddThing(mWorld, army.hive, army.player, 0x8 | 0x80);
    auto read = std::make_unique<ScenarioScript>();
    std::istringstream in(skirmish.kst.scriptSection, std::ios::binary);
    ASSERT_TRUE(read->ReadFromKst(in, skirmish.kst.scriptValue));
    ScenarioScript* script = read.get();
    mServer = std::make_unique<RecordingRealServer>(&mWorld, read.release());
    gServer = mServer.get();
    ASSERT_TRUE(mServer->Start());
    ASSERT_TRUE(mServer->JoinLocalPlayer(1, "Ann"));
    script->Begin();
    script->Run(1.0f);
    EXPECT_STREQ(script->GetEndText(), "Four armies meet at Hollowmere");
    // The first wave, then the others before the deadline.
    script->Run(static_cast<float>(tools::kSkirmishFirstWaveMs) * 0.001f);
    for (int wave = 1; wave < tools::kSkirmishDeadlineWave; ++wave)
    {
        SCOPED_TRACE(wave);
        if (wave > 1)
            script->Run(static_cast<float>(tools::kSkirmishWaveMs) * 0.001f);
        EXPECT_EQ(std::string(script->GetEndText()), tools::kSkirmishWaveText);
    }
    EXPECT_EQ(mServer->GetOutcome(), 0u) << "nobody has won before the deadline";
}
}  // namespace
