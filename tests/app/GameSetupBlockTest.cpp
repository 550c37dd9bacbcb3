/*
 * Checks the fixed 632-byte form of a game's set-up: where each field sits, which blocks are
 * refused on reading, how long texts are cut and what the two resets leave. SerializeGameSetup
 * writes the block and DeserializeGameSetup reads it back, changing its target only when the whole
 * block is accepted. The host address is not part of the block and stays as the receiver had it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/GameSetupBlock.h"

namespace
{
// Copied with memcpy because the offset in a string's bytes need not suit a uint32_t. The bytes
// are taken in the machine's own order, and the caller must leave four of them after the offset.
uint32_t U32At(const std::string& bytes, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The fields get differing values where they can, so that two swapped fields would show. The text
// offsets follow from the sizes: 260 for the scenario, then 32 each for the player and game names,
// which ends at 324.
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
    // These 12 bytes stay zero although a host address is set above.
    EXPECT_EQ(bytes.substr(324, 12), std::string(12, '\0'));
    EXPECT_EQ(U32At(bytes, 336), 1u);
    EXPECT_EQ(U32At(bytes, 340), 1u);
    EXPECT_EQ(U32At(bytes, 344), 7u);
    EXPECT_EQ(U32At(bytes, 348), 30u);
    // The four flags in order: start 1, hosts 0, campaign 1, resume 1. The length is given because
    // a plain literal would end at the zero byte.
    EXPECT_EQ(bytes.substr(352, 4), std::string("\x01\x00\x01\x01", 4));
    EXPECT_STREQ(bytes.data() + 356, "Save\\Save01.sav");
    EXPECT_EQ(bytes[616], 0);
    EXPECT_EQ(U32At(bytes, 620), 2u);
    EXPECT_EQ(U32At(bytes, 624), 3u);
    EXPECT_EQ(bytes[628], 1);
    // Byte 629 is the local-game flag, 0 here; the last two are zero filling up to 632.
    EXPECT_EQ(bytes.substr(629), std::string(3, '\0'));
    setup.mbLocalGame = 1;
    EXPECT_EQ(SerializeGameSetup(setup)[629], 1);

    GameSetup copy;
    copy.mHostAddress = "kept";
    ASSERT_TRUE(DeserializeGameSetup(bytes, copy));
    // Writing the copy again and comparing the bytes covers the serialized fields at once.
    EXPECT_EQ(SerializeGameSetup(copy), bytes);
    EXPECT_TRUE(copy.mHostAddress == "kept");
}

TEST(GameSetupBlock, DeserializeRefusesWrongSizesAndWhatNoWriterWrites)
{
    GameSetup written;
    ResetGameSetup(written);
    SetSetupText(written.mPlayerName, "Ann");
    const std::string sound = SerializeGameSetup(written);
    // Overwrites bytes of a valid block without changing its length, so each case is refused for
    // the one field it alters.
    const auto with = [&sound](std::size_t offset, std::string bytes)
    {
        std::string block = sound;
        block.replace(offset, bytes.size(), bytes);
        return block;
    };
    // The numbers are written low byte first: FE FF FF FF is -2. A text fails when its whole field
    // is filled, as with 260 times 'a', because no room is left for the end mark.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"one byte short", sound.substr(1), "the set-up block is 631 bytes long"},
        {"one byte long", sound + '\0', "the set-up block is 633 bytes long"},
        {"a scenario name without its end", with(0, std::string(260, 'a')), "the scenario name"},
        {"no scenario name", with(0, std::string(1, '\0')), "the scenario name"},
        {"a control character in the scenario name", with(3, "\x02"), "the scenario name"},
        {"a player name without its end", with(260, std::string(32, 'b')), "the player name"},
        {"a game name without its end", with(292, std::string(32, 'c')), "the game name"},
        {"a save file name without its end", with(356, std::string(260, 'd')), "the save file name"},
        {"game type 3", with(336, std::string("\x03\0\0\0", 4)), "the game type 3"},
        {"victory conditions 4", with(340, std::string("\x04\0\0\0", 4)), "the victory conditions 4"},
        {"campaign mission -2", with(344, std::string("\xFE\xFF\xFF\xFF", 4)), "the campaign mission -2"},
        {"time limit -2", with(348, std::string("\xFE\xFF\xFF\xFF", 4)), "the time limit -2"},
        {"a start flag of 2", with(352, "\x02"), "the flag at 352"},
        {"a local-game flag of 0xFF", with(629, "\xFF"), "the flag at 629"},
    };
    for (const auto& c : cases)
    {
        GameSetup setup;
        // A name that none of the blocks holds, so that a refused block which had written even its
        // first field would show.
        SetSetupText(setup.mScenario, "Before.kst");
        std::string why;
        EXPECT_FALSE(DeserializeGameSetup(c.bytes, setup, &why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_STREQ(setup.mScenario, "Before.kst") << c.what << ": left as it was";
    }
    GameSetup setup;
    std::string why;
    // The unaltered block is accepted, so the refusals above come from the changed bytes.
    EXPECT_TRUE(DeserializeGameSetup(sound, setup, &why)) << why;
    EXPECT_STREQ(setup.mPlayerName, "Ann");
}

TEST(GameSetupBlock, LongTextsAreCutToTheirField)
{
    GameSetup setup;
    // The field has 32 bytes; 31 letters fit and the last byte holds the end mark, so 9 of the 40
    // are dropped.
    SetSetupText(setup.mPlayerName, std::string(40, 'n'));
    EXPECT_EQ(std::string(setup.mPlayerName), std::string(31, 'n'));
}

TEST(GameSetupBlock, ResetsForMenusAndForCampaigns)
{
    GameSetup setup;
    // These start out different from what the reset gives, so a field it missed would keep its old
    // value and fail.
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
    // A stored limit of -1 reads as 0 minutes, not as a huge unsigned number.
    EXPECT_EQ(TimeLimitMinutes(setup), 0u);
    EXPECT_EQ(setup.mArmies, 4);

    setup.mbLocalGame = 0;
    // Runs on the set-up left by the campaign reset, so it must undo the campaign's type, flag and
    // victory conditions.
    ResetGameSetup(setup);
    EXPECT_EQ(setup.mbLocalGame, 1);
    EXPECT_EQ(setup.mGameType, kGameTypeSingle);
    EXPECT_EQ(setup.mVictoryConditions, 3);
    EXPECT_EQ(setup.mbCampaign, 0);
}
}  // namespace
