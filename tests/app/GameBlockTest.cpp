/*
 * Pins the byte layout that GameBlock::Serialize produces and Deserialize accepts, then the values
 * its two resets leave. The layout test fills a block, checks bytes at fixed offsets and sends
 * them through a second block. Moving or resizing a serialized field breaks these offsets, and
 * with them any data already written in this layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/GameBlock.h"

namespace
{
// Copies the bytes instead of casting the pointer, which avoids alignment trouble. The caller must
// keep offset + 4 within the string.
uint32_t U32At(const std::string& bytes, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST(GameBlock, SerializedFieldsSitAtTheirOffsets)
{
    GameBlock block;
    block.SetScenario("Isle.kst");
    GameBlock::SetText(block.mPlayerName, GameBlock::kNameSize, "Ann");
    GameBlock::SetText(block.mGameName, GameBlock::kNameSize, "Evening");
    block.mHostAddress = "10.0.0.1";
    block.mGameType = GameTypeNetwork;
    block.mVictoryConditions = 1;
    block.mCampaignMission = 7;
    block.mTimeLimit = 30;
    block.mbStartAtStartup = true;
    block.mbHosts = false;
    block.mbCampaign = true;
    block.mbResume = true;
    GameBlock::SetText(block.mSaveFile, GameBlock::kPathSize, "Save\\Save01.sav");
    block.mbDefaultObjects = false;
    block.mAnimaLevel = 2;
    block.mArmies = 3;
    block.mbSetUp = true;
    block.mbLocalGame = false;

    const std::string bytes = block.Serialize();
    ASSERT_EQ(bytes.size(), GameBlock::kSize);
    EXPECT_STREQ(bytes.data(), "Isle.kst");
    EXPECT_STREQ(bytes.data() + 260, "Ann");
    EXPECT_STREQ(bytes.data() + 292, "Evening");
    // This gap stays zero although the host address is set.
    EXPECT_EQ(bytes.substr(324, 12), std::string(12, '\0'));
    EXPECT_EQ(U32At(bytes, 336), 1u);
    EXPECT_EQ(U32At(bytes, 340), 1u);
    EXPECT_EQ(U32At(bytes, 344), 7u);
    EXPECT_EQ(U32At(bytes, 348), 30u);
    // Four one-byte flags in order: startup, hosts, campaign, resume. The explicit length is
    // needed because the second byte is zero and would end the literal.
    EXPECT_EQ(bytes.substr(352, 4), std::string("\x01\x00\x01\x01", 4));
    EXPECT_STREQ(bytes.data() + 356, "Save\\Save01.sav");
    EXPECT_EQ(bytes[616], 0);
    // The flag at 616 takes one byte, and three more pass before this number at 620.
    EXPECT_EQ(U32At(bytes, 620), 2u);
    EXPECT_EQ(U32At(bytes, 624), 3u);
    EXPECT_EQ(bytes[628], 1);
    EXPECT_EQ(bytes[629], 0);

    GameBlock copy;
    copy.mHostAddress = "kept";
    ASSERT_TRUE(copy.Deserialize(bytes));
    EXPECT_EQ(copy.Serialize(), bytes);
    // The host address is not part of the bytes, so reading them leaves the receiver's own in
    // place.
    EXPECT_TRUE(copy.mHostAddress == "kept");
}

TEST(GameBlock, DeserializeRefusesWrongSizesAndEndsUnterminatedTexts)
{
    GameBlock block;
    // One byte too few or too many is refused; 632 is the exact size.
    EXPECT_FALSE(block.Deserialize(std::string(631, 'a')));
    EXPECT_FALSE(block.Deserialize(std::string(633, 'a')));
    ASSERT_TRUE(block.Deserialize(std::string(632, 'a')));
    // The input holds no zero byte, so Deserialize must end each text in its last position, or
    // strlen would run on into the next field.
    EXPECT_EQ(std::strlen(block.mScenario), GameBlock::kPathSize - 1);
    EXPECT_EQ(std::strlen(block.mPlayerName), GameBlock::kNameSize - 1);
    EXPECT_EQ(std::strlen(block.mSaveFile), GameBlock::kPathSize - 1);
}

TEST(GameBlock, ResetsForMenusAndForCampaigns)
{
    GameBlock block;
    // These values differ from what the campaign reset must leave, so a field it skipped would
    // show.
    block.mArmies = 1;
    block.mbResume = true;
    block.mTimeLimit = 10;
    block.ResetForCampaign(4);
    EXPECT_STREQ(block.mScenario, "Kestrune.kst");
    EXPECT_EQ(block.mGameType, GameTypeLocal);
    EXPECT_TRUE(block.mbCampaign);
    EXPECT_TRUE(block.mbHosts);
    EXPECT_TRUE(block.mbSetUp);
    EXPECT_FALSE(block.mbResume);
    EXPECT_EQ(block.mVictoryConditions, 2);
    EXPECT_EQ(block.mCampaignMission, 4);
    EXPECT_EQ(block.mTimeLimit, -1);
    // A stored limit of -1 is reported as 0 minutes.
    EXPECT_EQ(block.TimeLimitMinutes(), 0u);
    EXPECT_EQ(block.mArmies, 4);

    // Follows the campaign reset, so mbCampaign is true beforehand and must be cleared.
    block.ResetToDefaults();
    EXPECT_EQ(block.mGameType, GameTypeOther);
    EXPECT_EQ(block.mVictoryConditions, 3);
    EXPECT_FALSE(block.mbCampaign);
    EXPECT_TRUE(block.mbLocalGame);
}
}  // namespace
