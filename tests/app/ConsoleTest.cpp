#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "tests/support/TempDir.h"

namespace
{
class ConsoleTest : public testing::Test
{
protected:
    ConsoleTest() : mCurrent(mDir.Path())
    {
        InitConsoleCommands();
        Game& game = TheGame();
        game.mSettings = new Settings();
        game.mNetworkGame = 0;
        mSettings = game.mSettings;
    }
    ~ConsoleTest() override
    {
        Game& game = TheGame();
        delete game.mSettings;
        game.mSettings = nullptr;
        game.mNetworkGame = 0;
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    Settings* mSettings = nullptr;
};

TEST_F(ConsoleTest, CommandWordMatchesInAnyCase)
{
    mSettings->FogOn = 1;
    mSettings->DetailLevel = 7;
    int expected = 1;
    for (const char* line : {"fog", "FOG", "Fog", "  \tfOg  extra words"})
    {
        EXPECT_TRUE(ExecuteConsoleCommand(line)) << line;
        expected = 1 - expected;
        EXPECT_EQ(mSettings->FogOn, expected) << line;
        EXPECT_EQ(mSettings->DetailLevel, -1) << line;
    }
}

TEST_F(ConsoleTest, LinesThatNameNoCommandAnswerFalse)
{
    testsupport::LogCapture log;
    for (const char* line : {"", "   ", "\t", "fogg", "DontUseMeAsACommand", "dontusemeasacommand"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_FALSE(ExecuteConsoleCommand(nullptr));
    // A command of a part of the game not built yet answers false and says so.
    EXPECT_FALSE(ExecuteConsoleCommand("Wire"));
    EXPECT_TRUE(log.Contains("Console command Wire is not available"));
}

TEST_F(ConsoleTest, MissingArgumentsChangeNothing)
{
    mSettings->DeadReckon = 4;
    mSettings->Gamma = 1.5f;
    mSettings->DetailLevel = 3;
    const float distance = gDeadReckonDistance[4];
    const float turn = gDeadReckonTurn[4];
    for (const char* line : {"DRLevel", "Gamma", "Detail", "TerrainLOD", "ModelLOD", "SFXLOD", "DRDist",
                             "DRTurn", "CameraPitchMin", "CameraPitchMax", "MRot", "MPit"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_EQ(mSettings->DeadReckon, 4);
    EXPECT_EQ(mSettings->Gamma, 1.5f);
    EXPECT_EQ(mSettings->DetailLevel, 3);
    EXPECT_EQ(gDeadReckonDistance[4], distance);
    EXPECT_EQ(gDeadReckonTurn[4], turn);
}

TEST_F(ConsoleTest, NetworkGameRefusesTheMarkedCommands)
{
    TheGame().mNetworkGame = 1;
    const uint32_t flags = TheGame().mFlags;
    const Settings before = *mSettings;
    int refused = 0;
    for (int index = 0; index < kConsoleCommandCount; ++index)
    {
        const ConsoleCommand* row = &gConsoleCommands[index];
        if (!row->mbRefusedInNetworkGame)
            continue;
        EXPECT_FALSE(ExecuteConsoleCommand((std::string(row->mName) + " 1 2 3").c_str())) << row->mName;
        ++refused;
    }
    EXPECT_EQ(refused, 55);
    EXPECT_EQ(TheGame().mFlags, flags);
    EXPECT_FALSE(TheGame().mPaused);
    EXPECT_EQ(mSettings->WaterOn, before.WaterOn);
    EXPECT_EQ(mSettings->ExtraGore, before.ExtraGore);
    // Commands without the mark still run.
    EXPECT_TRUE(ExecuteConsoleCommand("NoObj"));
}

TEST_F(ConsoleTest, FlagCommandsToggleTheirBits)
{
    struct Case
    {
        const char* line;
        uint32_t bit;
    };
    for (const Case& c : std::vector<Case>{{"NoObj", kFlagWorldHidden},
                                           {"Fow", kFlagMapViews},
                                           {"GI", kFlagInterfaceShown},
                                           {"ThereYaGo", kFlagMapView}})
    {
        const uint32_t before = TheGame().mFlags;
        ASSERT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(TheGame().mFlags, before ^ c.bit) << c.line;
        ASSERT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(TheGame().mFlags, before) << c.line;
    }
}

TEST_F(ConsoleTest, SettingsSwitchesAndValues)
{
    mSettings->CameraMode = 1;
    EXPECT_TRUE(ExecuteConsoleCommand("CameraMode"));
    EXPECT_EQ(mSettings->CameraMode, 2);
    EXPECT_TRUE(ExecuteConsoleCommand("CameraMode"));
    EXPECT_EQ(mSettings->CameraMode, 0);

    mSettings->HorizonCullOn = 1;
    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("HorCul"));
    EXPECT_EQ(mSettings->HorizonCullOn, 0);
    EXPECT_TRUE(log.Contains("horizon culling set to off"));

    EXPECT_TRUE(ExecuteConsoleCommand("Gamma 2.5"));
    EXPECT_FLOAT_EQ(mSettings->Gamma, 2.5f);

    const int gore = mSettings->ExtraGore;
    EXPECT_TRUE(ExecuteConsoleCommand("MoreSplurt"));
    EXPECT_EQ(mSettings->ExtraGore, gore ? 0 : 1);

    EXPECT_TRUE(ExecuteConsoleCommand("Pause"));
    EXPECT_TRUE(TheGame().mPaused);
    EXPECT_TRUE(ExecuteConsoleCommand("pause"));
    EXPECT_FALSE(TheGame().mPaused);
}

TEST_F(ConsoleTest, DeadReckoningLevelIsClampedAndLogged)
{
    struct Case
    {
        const char* line;
        int stored;
    };
    for (const Case& c :
         std::vector<Case>{{"DRLevel 12", 9}, {"DRLevel -3", 0}, {"DRLevel 5", 5}, {"DRLevel x", 0}})
    {
        mSettings->DeadReckon = 2;
        testsupport::LogCapture log;
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(mSettings->DeadReckon, c.stored) << c.line;
        EXPECT_TRUE(log.Contains("dr level was 2")) << c.line;
        EXPECT_TRUE(log.Contains("dr level is " + std::to_string(c.stored))) << c.line;
    }
}

TEST_F(ConsoleTest, DeadReckoningTolerancesOfTheCurrentLevel)
{
    mSettings->DeadReckon = 3;
    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("DRDist 7.5"));
    EXPECT_FLOAT_EQ(gDeadReckonDistance[3], 7.5f);
    EXPECT_TRUE(log.Contains("dist tolerance was 18"));
    EXPECT_TRUE(log.Contains("dist tolerance is now 7.5"));

    log.Reset();
    EXPECT_TRUE(ExecuteConsoleCommand("DRTurn 90"));
    EXPECT_NEAR(gDeadReckonTurn[3], 3.14159265f / 2, 1e-5);
    EXPECT_TRUE(log.Contains("turn tolerance was 37.2"));
    EXPECT_TRUE(log.Contains("turn tolerance is now 90 degrees"));
    EXPECT_FALSE(log.Contains("dist tolerance"));

    // A level out of range in the settings file still writes inside the tables.
    mSettings->DeadReckon = 1000;
    EXPECT_TRUE(ExecuteConsoleCommand("DRDist 1"));
    EXPECT_FLOAT_EQ(gDeadReckonDistance[9], 1.0f);
}

TEST(ConsoleArguments, WordsNumbersAndAngles)
{
    ConsoleArguments arguments("  12\t-3.5 abc 180 ");
    int integer = 0;
    float number = 0;
    float angle = 0;
    std::string word;
    ASSERT_TRUE(arguments.NextInt(integer));
    EXPECT_EQ(integer, 12);
    ASSERT_TRUE(arguments.NextFloat(number));
    EXPECT_FLOAT_EQ(number, -3.5f);
    ASSERT_TRUE(arguments.NextFloat(number));
    EXPECT_EQ(number, 0.0f);
    ASSERT_TRUE(arguments.NextAngle(angle));
    EXPECT_NEAR(angle, 3.14159265f, 1e-6);
    EXPECT_FALSE(arguments.NextWord(word));
    EXPECT_FALSE(arguments.NextInt(integer));
}
}  // namespace
