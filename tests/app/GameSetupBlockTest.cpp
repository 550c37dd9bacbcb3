#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/GameSetupBlock.h"

namespace
{
uint32_t U32At(const std::string& bytes, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST(GameSetupBlock, SerializedFieldsSitAtTheirOffsets)
{
    GameSetup setup;
    SetSetupText(setup.mScenario, "Isle.kst");
    SetSetupText(setup.mPlayerName, "Ann");
    SetSetupText(setup.mGameName, "Evening");
    setup.mHostAddress = "10.0.0.1";
    setup.mGameType = kGameTypeNetwork;
    setup.mVictoryConditions = 1;
    setup.mCampaignMission = 7;
    setup.mTimeLimit = 30;
    setup.mbStart = 1;
    setup.mbHosts = 0;
    setup.mbCampaign = 1;
    setup.mbResume = 1;
    SetSetupText(setup.mSaveFile, "Save\\Save01.sav");
    setup.mbDefaultObjects = 0;
    setup.mAnimaLevel = 2;
    setup.mArmies = 3;
    setup.mbSetUp = 1;
    setup.mbLocalGame = 0;

    const std::string bytes = SerializeGameSetup(setup);
    ASSERT_EQ(bytes.size(), kGameSetupSize);
    EXPECT_STREQ(bytes.data(), "Isle.kst");
    EXPECT_STREQ(bytes.data() + 260, "Ann");
    EXPECT_STREQ(bytes.data() + 292, "Evening");
    EXPECT_EQ(bytes.substr(324, 12), std::string(12, '\0'));
    EXPECT_EQ(U32At(bytes, 336), 1u);
    EXPECT_EQ(U32At(bytes, 340), 1u);
    EXPECT_EQ(U32At(bytes, 344), 7u);
    EXPECT_EQ(U32At(bytes, 348), 30u);
    EXPECT_EQ(bytes.substr(352, 4), std::string("\x01\x00\x01\x01", 4));
    EXPECT_STREQ(bytes.data() + 356, "Save\\Save01.sav");
    EXPECT_EQ(bytes[616], 0);
    EXPECT_EQ(U32At(bytes, 620), 2u);
    EXPECT_EQ(U32At(bytes, 624), 3u);
    EXPECT_EQ(bytes[628], 1);
    EXPECT_EQ(bytes.substr(629), std::string(3, '\0'));
    setup.mbLocalGame = 1;
    EXPECT_EQ(SerializeGameSetup(setup)[629], 1);

    GameSetup copy;
    copy.mHostAddress = "kept";
    ASSERT_TRUE(DeserializeGameSetup(bytes, copy));
    EXPECT_EQ(SerializeGameSetup(copy), bytes);
    EXPECT_TRUE(copy.mHostAddress == "kept");
}

TEST(GameSetupBlock, DeserializeRefusesWrongSizesAndEndsUnterminatedTexts)
{
    GameSetup setup;
    EXPECT_FALSE(DeserializeGameSetup(std::string(631, 'a'), setup));
    EXPECT_FALSE(DeserializeGameSetup(std::string(633, 'a'), setup));
    ASSERT_TRUE(DeserializeGameSetup(std::string(632, 'a'), setup));
    EXPECT_EQ(std::strlen(setup.mScenario), sizeof setup.mScenario - 1);
    EXPECT_EQ(std::strlen(setup.mPlayerName), sizeof setup.mPlayerName - 1);
    EXPECT_EQ(std::strlen(setup.mSaveFile), sizeof setup.mSaveFile - 1);
    EXPECT_EQ(setup.mbStart, 1);
}

TEST(GameSetupBlock, LongTextsAreCutToTheirField)
{
    GameSetup setup;
    SetSetupText(setup.mPlayerName, std::string(40, 'n'));
    EXPECT_EQ(std::string(setup.mPlayerName), std::string(31, 'n'));
}

TEST(GameSetupBlock, ResetsForMenusAndForCampaigns)
{
    GameSetup setup;
    setup.mArmies = 1;
    setup.mbResume = 1;
    setup.mTimeLimit = 10;
    EXPECT_EQ(TimeLimitMinutes(setup), 10u);
    ResetGameSetupForCampaign(setup, 4);
    EXPECT_STREQ(setup.mScenario, "Kestrune.kst");
    EXPECT_EQ(setup.mGameType, kGameTypeCampaign);
    EXPECT_EQ(setup.mbCampaign, 1);
    EXPECT_EQ(setup.mbHosts, 1);
    EXPECT_EQ(setup.mbSetUp, 1);
    EXPECT_EQ(setup.mbResume, 0);
    EXPECT_EQ(setup.mVictoryConditions, 2);
    EXPECT_EQ(setup.mCampaignMission, 4);
    EXPECT_EQ(setup.mTimeLimit, -1);
    EXPECT_EQ(TimeLimitMinutes(setup), 0u);
    EXPECT_EQ(setup.mArmies, 4);

    setup.mbLocalGame = 0;
    ResetGameSetup(setup);
    EXPECT_EQ(setup.mbLocalGame, 1);
    EXPECT_EQ(setup.mGameType, kGameTypeSingle);
    EXPECT_EQ(setup.mVictoryConditions, 3);
    EXPECT_EQ(setup.mbCampaign, 0);
}
}  // namespace
