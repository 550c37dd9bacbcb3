// The demo skirmish's script as the player meets it: what it puts on the screen at the start and with
// every wave is written for the player, the game has no deadline, and it ends with the hives: the player
// loses with its own, and the army of the last hive standing wins. Where the script does not decide the
// game (a network game decided by the host's victory check) it names no winner.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "tools/writers/SkirmishScenario.h"

namespace
{
using namespace servertest;

// The victory conditions: the script decides (every single game, a hosted game set so), or the host's
// check of the last hive does.
constexpr int32_t kScriptDecides = 2;
constexpr int32_t kHostDecides = 0;

// One game of the skirmish's script over a world of its four hives, with the player as army 1.
class SkirmishGame
{
public:
    SkirmishGame(const tools::SkirmishScenario& skirmish, int32_t victoryConditions) : mSkirmish(skirmish)
    {
        testsupport::TestServerContext().mSetup.mArmies = tools::kSkirmishArmies;
        testsupport::TestServerContext().mNoAvatar = 1;
        testsupport::TestServerContext().mSetup.mVictoryConditions = victoryConditions;
        testsupport::TestServerContext().mResultText = String("");
        for (const tools::SkirmishArmy& army : skirmish.armies)
            AddThing(mWorld, army.hive, army.player, 0x8 | 0x80);
        auto read = std::make_unique<ScenarioScript>();
        std::istringstream in(skirmish.kst.scriptSection, std::ios::binary);
        EXPECT_TRUE(read->ReadFromKst(in, skirmish.kst.scriptValue));
        mScript = read.get();
        mServer = std::make_unique<RecordingRealServer>(&mWorld, read.release());
        gServer = mServer.get();
        EXPECT_TRUE(mServer->Start());
        EXPECT_TRUE(mServer->JoinLocalPlayer(1, "Ann"));
        mScript->Begin();
    }
    ~SkirmishGame() { gServer = nullptr; }

    ScenarioScript& Script() { return *mScript; }
    uint32_t Outcome() const { return mServer->GetOutcome(); }
    std::string EndText() const { return mScript->GetEndText(); }

    // Script time passes in steps of one second.
    void Play(int seconds)
    {
        for (int s = 0; s < seconds; ++s)
            mScript->Run(1.0f);
    }

    // The army's hive is destroyed; the script looks at the hives within its next period.
    void Destroy(int32_t player)
    {
        const tools::SkirmishArmy& army = mSkirmish.armies.at(static_cast<size_t>(player - 1));
        mServer->RemoveObject(player, static_cast<uint32_t>(army.hive));
        mWorld.Update(0.0f);
        mScript->Run(ScenarioScript::kPeriodSeconds);
    }

private:
    const tools::SkirmishScenario& mSkirmish;
    World mWorld;
    std::unique_ptr<RecordingRealServer> mServer;
    ScenarioScript* mScript = nullptr;
};

bool NamesAWinner(const std::string& text)
{
    return text.find("wins") != std::string::npos || text.find("won") != std::string::npos;
}

class SkirmishScript : public ::testing::Test
{
protected:
    GameSettingsGuard mGuard;
    const tools::SkirmishScenario mSkirmish = tools::BuildHollowmereScenario();
};

TEST_F(SkirmishScript, TheStartAndEveryWaveShowThePlayerATextWrittenForThem)
{
    SkirmishGame game(mSkirmish, kScriptDecides);
    game.Play(1);
    EXPECT_EQ(game.EndText(), "Four armies meet at Hollowmere");
    game.Script().Run(static_cast<float>(tools::kSkirmishFirstWaveMs) * 0.001f);
    for (int wave = 1; wave <= 6; ++wave)
    {
        SCOPED_TRACE(wave);
        if (wave > 1)
            game.Script().Run(static_cast<float>(tools::kSkirmishWaveMs) * 0.001f);
        EXPECT_EQ(game.EndText(), tools::kSkirmishWaveText);
    }
}

// However long two hives or more stand, the game goes on and nobody is named the winner, whoever decides.
TEST_F(SkirmishScript, WhileTwoHivesStandTheGameHasNoEnd)
{
    for (int32_t victory : {kScriptDecides, kHostDecides})
    {
        SCOPED_TRACE(victory);
        SkirmishGame game(mSkirmish, victory);
        for (int minute = 1; minute <= 10; ++minute)
        {
            SCOPED_TRACE(minute);
            game.Play(60);
            EXPECT_FALSE(NamesAWinner(game.EndText())) << game.EndText();
            EXPECT_EQ(game.Outcome(), 0u);
            EXPECT_TRUE(game.Script().IsEnabled());
            if (minute == 5)
                game.Destroy(3);
            if (minute == 8)
                game.Destroy(2);
        }
        EXPECT_STREQ(testsupport::TestServerContext().mResultText.CStr(), "");
    }
}

// Where the script decides: the player loses when its hive falls, and wins when its hive is the last one
// standing; the last message is the caption under the outcome.
TEST_F(SkirmishScript, TheHivesDecideTheGameForThePlayer)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> destroyed;  // in order, a period apart
        uint32_t outcome;                // 1 won, 2 lost
        const char* caption;
    };
    const Case cases[] = {
        {"the others' hives fall", {4, 2, 3}, 1, "The hive of army 1 is the last one standing"},
        {"the player's hive falls first", {1}, 2, "The hive of army 1 has fallen"},
        {"the player's hive falls last but one", {2, 4, 1}, 2, "The hive of army 3 is the last one standing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkirmishGame game(mSkirmish, kScriptDecides);
        game.Play(150);
        for (int32_t player : c.destroyed)
        {
            EXPECT_EQ(game.Outcome(), 0u) << "before hive " << player;
            game.Destroy(player);
        }
        EXPECT_EQ(game.Outcome(), c.outcome);
        EXPECT_FALSE(game.Script().IsEnabled());
        EXPECT_STREQ(testsupport::TestServerContext().mResultText.CStr(), c.caption);
    }
}

// Where the host's victory check decides: the fall of the hives is told, and no text names a winner.
TEST_F(SkirmishScript, WhereTheHostDecidesTheScriptNamesNoWinner)
{
    SkirmishGame game(mSkirmish, kHostDecides);
    game.Play(150);
    for (int32_t player : {1, 2, 3})
    {
        game.Destroy(player);
        EXPECT_FALSE(NamesAWinner(game.EndText())) << game.EndText();
    }
    EXPECT_EQ(game.EndText(), "The hive of army 4 is the last one standing");
    EXPECT_EQ(game.Outcome(), 0u) << "the script's end does not act";
    EXPECT_TRUE(game.Script().IsEnabled());
    // Told once: the next wave's text follows, not the hive's again.
    game.Play(40);
    EXPECT_EQ(game.EndText(), tools::kSkirmishWaveText);
}
}  // namespace
