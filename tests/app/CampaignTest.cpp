/*
 * Checks how a campaign mission number becomes a scenario file name, and how the progress number
 * is stored and read back. The functions under test take no path, so each test enters a fresh
 * temporary directory before it writes or looks for a file. Answers come back as a status plus an
 * out parameter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Campaign.h"
#include "tests/support/TempDir.h"

namespace
{
TEST(Campaign, MissionComesFromItsLineWithOnlyTheLineEndRemoved)
{
    struct Case
    {
        const char* what;
        std::string file;
        int mission;
        CampaignLookup result;
        std::string scenario;
    };
    const std::vector<Case> cases = {
        {"mission 3 is on line 5", "5\nOne\nTwo\nThree\nFour\nFive\n", 3, CampaignLookup::Found, "Four.KST"},
        {"first mission", "5\nOne\nTwo\n", 0, CampaignLookup::Found, "One.KST"},
        {"last line without a line end", "2\nOne\nLastOne", 1, CampaignLookup::Found, "LastOne.KST"},
        {"CR LF line ends", "2\r\nOne\r\nTwo\r\n", 1, CampaignLookup::Found, "Two.KST"},
        {"past the end", "2\nOne\nTwo\n", 2, CampaignLookup::NoMission, ""},
        {"empty file", "", 0, CampaignLookup::NoMission, ""},
        {"negative mission", "2\nOne\n", -1, CampaignLookup::NoMission, ""},
    };
    // A found name is the mission's line plus .KST: mission 3 skips the first line and three names
    // and gives Four.KST. The string starts empty in each case, so a failed lookup has to leave it
    // empty.
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        testsupport::ScopedCurrentDir current(dir.Path());
        dir.Write("ZezaRAraruz.cam", c.file);
        std::string scenario;
        EXPECT_EQ(FindCampaignMission(c.mission, scenario), c.result) << c.what;
        EXPECT_EQ(scenario, c.scenario) << c.what;
    }
}

TEST(Campaign, MissingCampaignFileIsReported)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir current(dir.Path());
    std::string scenario;
    EXPECT_EQ(FindCampaignMission(0, scenario), CampaignLookup::CannotOpen);
}

TEST(Campaign, ProgressRoundTripsAndShortFilesAreDamaged)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir current(dir.Path());
    uint32_t mission = 99;
    EXPECT_EQ(ReadCampaignProgress(mission), CampaignProgress::Missing);

    // The last value consists of CR and LF bytes, which a text-mode file on Windows would alter.
    for (uint32_t value : {0u, 10u, 26u, 0x0D0A0D0Au})
    {
        ASSERT_TRUE(WriteCampaignProgress(value));
        EXPECT_EQ(ReadCampaignProgress(mission), CampaignProgress::Found);
        EXPECT_EQ(mission, value);
    }
    // Lengths 0, 1 and 3 all fall short of the four bytes of a uint32_t.
    for (const char* bytes : {"", "\x01", "\x01\x02\x03"})
    {
        dir.Write("Quorrin.csv", bytes);
        EXPECT_EQ(ReadCampaignProgress(mission), CampaignProgress::Damaged);
    }
}
}  // namespace
