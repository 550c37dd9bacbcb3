/*
 * Checks how a command line is turned into start flags, a game set-up and settings. The fixture
 * holds the objects the parser writes to, and its Parse method runs one line against them, so
 * effects pile up over several calls in a test unless the test resets them. The last two tests do
 * without the fixture and call the value reader and the argument joiner directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/CommandLine.h"
#include "core/Settings.h"
#include "tests/support/TempDir.h"

namespace
{
// Full screen, software drawing and skipped movies start out on, so that a test can see a switch
// clear them.
constexpr uint32_t kStartFlags =
    kFlagFullScreen | kFlagSoftware | kFlagInterfaceShown | kFlagOwnCursor | kFlagSkipMovies;

class CommandLineTest : public ::testing::Test
{
protected:
    int Parse(const std::string& line)
    {
        // The parser changes the text it is given, so it works on a copy that outlives the call
        // and that a test can inspect afterwards.
        mLine = line;
        CommandLineTarget target{mFlags, mSetup, mSettings, mbNoHardware, mReduced, mForced};
        return ParseCommandLine(target, mLine.data());
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    Settings mSettings;
    GameSetup mSetup;
    uint32_t mFlags = kStartFlags;
    bool mbNoHardware = false;
    uint8_t mReduced = 0;
    uint8_t mForced = 0;
    std::string mLine;
};

TEST_F(CommandLineTest, AScenarioGameFromMixedCaseValues)
{
    // Numbers are held to their limits: narmies=9 gives 4 and anima=7 gives 3. The underscore in
    // gname becomes a blank only in the stored name, while the line itself keeps it.
    EXPECT_EQ(Parse("kst=MyMap.KST narmies=9 gname=Big_Game anima=7"), 0);
    EXPECT_STREQ(mSetup.mScenario, "mymap.kst");
    EXPECT_EQ(mSetup.mbStart, 1);
    EXPECT_EQ(mSetup.mbSetUp, 1);
    EXPECT_EQ(mSetup.mGameType, kGameTypeSingle);
    EXPECT_EQ(mSetup.mArmies, 4);
    EXPECT_STREQ(mSetup.mGameName, "big game");
    EXPECT_EQ(mSetup.mAnimaLevel, 3);
    EXPECT_EQ(mSetup.mCampaignMission, -1);
    EXPECT_EQ(mSetup.mTimeLimit, -1);
    EXPECT_TRUE(mbNoHardware);
    EXPECT_EQ(mLine, "kst=mymap.kst narmies=9 gname=big_game anima=7");  // lower-cased in place
}

TEST_F(CommandLineTest, CampaignMissionsComeFromTheScenarioName)
{
    // Missions count from zero, so mission03 gives 3 - 1 = 2. The second row puts campaign before
    // kst=, and the choice must survive although that key starts the set-up afresh.
    struct Case
    {
        const char* mLine;
        int mMission;
    } cases[] = {
        {"kst=mission03.kst campaign", 2},
        {"campaign kst=MISSION12.KST", 11},
        {"kst=m.kst campaign", 0},  // too short to hold a number: the first mission
        {"kst=mission.kst campaign", 0},
    };
    for (const Case& c : cases)
    {
        mSetup = GameSetup();
        Parse(c.mLine);
        EXPECT_EQ(mSetup.mGameType, kGameTypeCampaign) << c.mLine;
        EXPECT_EQ(mSetup.mbCampaign, 1) << c.mLine;
        EXPECT_EQ(mSetup.mCampaignMission, c.mMission) << c.mLine;
    }
}

TEST_F(CommandLineTest, MalformedValuesAreIgnoredWithALogLine)
{
    std::strcpy(mSetup.mScenario, "untouched");
    const char* lines[] = {"kst=", "kst= other", "narmies=", "timelimit=-5", "cport=!"};
    for (const char* line : lines)
    {
        // A new capture for each line keeps an earlier message from satisfying a later check.
        testsupport::LogCapture log;
        Parse(line);
        EXPECT_TRUE(log.Contains("ParseCommandLine has bad parameter!")) << line;
    }
    EXPECT_STREQ(mSetup.mScenario, "untouched");
    EXPECT_EQ(mSetup.mbStart, 0);
    EXPECT_EQ(mSetup.mArmies, 4);
    EXPECT_EQ(mSetup.mTimeLimit, -1);
    EXPECT_EQ(mSettings.ConnectPort, 2346);
}

TEST_F(CommandLineTest, SwitchesSetFlagsAndSettings)
{
    // The rows with an empty line show that the hardware setting alone decides the software flag.
    // When both resolution switches are given, lowres wins.
    struct Case
    {
        const char* mLine;
        int mUseHardware;  // the settings' value before the line is read
        uint32_t mFlagsOn;
        uint32_t mFlagsOff;
        int mExpectUseHardware;
        int mExpectResolution;
    } cases[] = {
        {"WINDOW", 1, 0, kFlagFullScreen | kFlagSoftware, 1, 0},
        {"software", 1, kFlagSoftware, 0, 0, 0},
        {"software hardware", 0, 0, kFlagSoftware, 1, 0},
        {"", 0, kFlagSoftware, 0, 0, 0},
        {"", 1, 0, kFlagSoftware, 1, 0},
        {"lowres", 1, kFlagLowResolution, 0, 1, 1},
        {"lowres hires", 1, kFlagLowResolution, 0, 1, 1},
        {"movies", 1, 0, kFlagSkipMovies, 1, 0},
    };
    for (const Case& c : cases)
    {
        mFlags = kStartFlags;
        mSettings.UseHardware = c.mUseHardware;
        mSettings.Resolution = 0;
        Parse(c.mLine);
        EXPECT_EQ(mFlags & c.mFlagsOn, c.mFlagsOn) << c.mLine;
        EXPECT_EQ(mFlags & c.mFlagsOff, 0u) << c.mLine;
        EXPECT_EQ(mSettings.UseHardware, c.mExpectUseHardware) << c.mLine;
        EXPECT_EQ(mSettings.Resolution, c.mExpectResolution) << c.mLine;
    }
    // The setting starts at low resolution here, so hires has something to undo; the empty line
    // after it then shows the stored setting reaching the flags by itself.
    mSettings.Resolution = 1;
    Parse("hires");
    EXPECT_EQ(mFlags & kFlagLowResolution, 0u);
    EXPECT_EQ(mSettings.Resolution, 0);
    mSettings.Resolution = 1;
    Parse("");
    EXPECT_EQ(mFlags & kFlagLowResolution, kFlagLowResolution);
}

TEST_F(CommandLineTest, NumbersAndNetworkGames)
{
    std::strcpy(mSettings.GameName, "Host Game");
    // Here vc=7 is cut to 3 and narmies=0 is raised to 1. No gname is given, so the hosted game
    // takes its name from the settings.
    Parse("server cport=5000 aport=5001 lang=2 vc=7 timelimit=30 narmies=0 defobjsoff suboptimal");
    EXPECT_EQ(mSettings.ConnectPort, 5000);
    EXPECT_EQ(mSettings.AnnouncePort, 5001);
    EXPECT_EQ(mSettings.Language, 2);
    EXPECT_EQ(mSetup.mVictoryConditions, 3);
    EXPECT_EQ(mSetup.mTimeLimit, 30);
    EXPECT_EQ(mSetup.mArmies, 1);
    EXPECT_EQ(mSetup.mbDefaultObjects, 0);
    EXPECT_EQ(mSetup.mbHosts, 1);
    EXPECT_EQ(mSetup.mGameType, kGameTypeNetwork);
    EXPECT_STREQ(mSetup.mGameName, "Host Game");
    EXPECT_EQ(mReduced, 1);
    EXPECT_EQ(mForced, 1);

    mSetup = GameSetup();
    // The port has too many digits for an int and ends at the largest one, 2147483647. Only mSetup
    // was renewed, so the settings still held port 5000 before this line.
    Parse("addr=10.0.0.7 cport=99999999999999999999");
    EXPECT_STREQ(mSetup.mHostAddress.CStr(), "10.0.0.7");
    EXPECT_EQ(mSetup.mbStart, 1);
    EXPECT_EQ(mSetup.mbHosts, 0);
    EXPECT_EQ(mSetup.mGameType, kGameTypeNetwork);
    EXPECT_EQ(mSettings.ConnectPort, 2147483647);
}

TEST_F(CommandLineTest, TheScenarioKeyStartsTheSetUpAfresh)
{
    // The player name must outlast the kst= key, while the army count, the resume mark and the
    // host address go back to their defaults.
    std::strcpy(mSetup.mPlayerName, "ann");
    mSetup.mArmies = 2;
    mSetup.mbResume = 1;
    mSetup.mHostAddress = "1.2.3.4";
    Parse("kst=a.kst");
    EXPECT_STREQ(mSetup.mPlayerName, "ann");
    EXPECT_EQ(mSetup.mArmies, 4);
    EXPECT_EQ(mSetup.mbResume, 0);
    EXPECT_TRUE(mSetup.mHostAddress.IsEmpty());
}

TEST(CommandLineValueTest, CopiesOnlyValueCharactersWithinTheLimit)
{
    // Eight bytes hold seven characters and the terminator. A ten-character value is therefore cut
    // to seven, and the call answers false and logs, so a caller can't take the cut text for a
    // full value.
    char value[8];
    EXPECT_TRUE(GetCommandLineValue("x key=ab_c.9 rest", "key=", value, sizeof(value)));
    EXPECT_STREQ(value, "ab_c.9");
    EXPECT_FALSE(GetCommandLineValue("nothing here", "key=", value, sizeof(value)));

    testsupport::LogCapture log;
    EXPECT_FALSE(GetCommandLineValue("key=abcdefghij", "key=", value, sizeof(value)));
    EXPECT_EQ(std::strlen(value), 7u);
    EXPECT_TRUE(log.Contains("ParseCommandLine has bad parameter!"));
    log.Reset();
    EXPECT_FALSE(GetCommandLineValue("key=", "key=", value, sizeof(value)));
    EXPECT_STREQ(value, "");
    EXPECT_TRUE(log.Contains("ParseCommandLine has bad parameter!"));
}

TEST(CommandLineValueTest, ArgumentsJoinWithBlanks)
{
    char program[] = "quorrin", a[] = "window", b[] = "kst=x.kst";
    char* argv[] = {program, a, b};
    // The program name is left out, and blanks stand only between arguments, so a lone program
    // name gives an empty line.
    EXPECT_EQ(JoinCommandLine(3, argv), "window kst=x.kst");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
}
}  // namespace
