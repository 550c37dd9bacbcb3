/*
 * Checks how settings travel between memory and the settings file, which lies in a temporary
 * folder made the current directory. Constructing a Settings object reads the file, so the tests
 * write or save first and then build a new object to see what was kept. Stored reads a number
 * straight from the file, without the corrections made on loading. The key map is indexed by key
 * code and holds actions, 0 for none, while the file holds one code under each action's name;
 * KeyBindingTable links the two.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/KeyBindings.h"
#include "core/Settings.h"
#include "platform/sys/Profile.h"
#include "tests/support/TempDir.h"

namespace
{
class SettingsTest : public ::testing::Test
{
protected:
    // Returns the missing value when the key is absent. -999 is not a value stored in these tests,
    // so an absent key cannot pass for a stored one.
    int Stored(const char* key, int missing = -999)
    {
        return platform::ReadProfileInt(kSettingsSection, key, missing, kSettingsFile);
    }

    testsupport::TempDir mDir;
    // Needs mDir's path, so it must stay declared after mDir.
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
};

TEST_F(SettingsTest, AMissingFileGivesEveryDefault)
{
    const Settings settings;
    EXPECT_STREQ(settings.CampaignPath, ".\\Campaign\\");
    EXPECT_STREQ(settings.HiRes, ".\\VKB640x480\\");
    EXPECT_STREQ(settings.CDDrive, "c:");
    EXPECT_STREQ(settings.PlayerName, "Your Name");
    EXPECT_EQ(settings.ConnectPort, 2346);
    EXPECT_EQ(settings.AnnouncePort, 2347);
    EXPECT_EQ(settings.MouseSpeed, 5);
    EXPECT_EQ(settings.DetailLevel, 7);
    EXPECT_EQ(settings.TerrainLOD, 3);
    EXPECT_EQ(settings.SpecialFX, 10);
    EXPECT_EQ(settings.ModelLOD, 2);
    EXPECT_EQ(settings.HorizonCullOn, 1);
    EXPECT_EQ(settings.ScreenSize, 10);
    EXPECT_FLOAT_EQ(settings.Gamma, 1.0f);
    EXPECT_EQ(settings.MipMapOn, 0);
    EXPECT_EQ(settings.WaterOn, 1);
    EXPECT_EQ(settings.RasterThreads, 1);

    // Counts the codes that have an action. Two rows with the same default code would share one
    // entry and make the count smaller than the table.
    int bound = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
        bound += settings.KeyMap[code] != 0;
    EXPECT_EQ(bound, static_cast<int>(KeyBindingTable().size()));
    EXPECT_EQ(settings.KeyMap[715], 16);  // Shift+Left: CameraSwingLeft
    EXPECT_EQ(settings.KeyMap[41], 3);    // Grave: StartConsole
    EXPECT_EQ(settings.KeyMap[783], 27);  // Control+Shift+Tab: ZoomPrevCreature
}

// Mouse speed is held within 1 to 10 and raster threads within 1 to 16, so 42 gives 10 and 16,
// while 0 and -3 give 1. For a flag the text 2 means off, although it is not zero.
TEST_F(SettingsTest, ReadingClampsTheMouseSpeedAndRasterThreadsAndTakesFlagsAsExactlyOne)
{
    struct Case
    {
        const char* mText;
        int mMouseSpeed;
        uint8_t mFog;
        int mRasterThreads;
    } cases[] = {{"0", 1, 0, 1}, {"42", 10, 0, 16}, {"-3", 1, 0, 1}, {"7", 7, 1, 7}};
    for (const Case& c : cases)
    {
        platform::WriteProfileString("Quorrin", "MouseSpeed", c.mText, kSettingsFile);
        // Only the case 7 writes 1 for the fog; the others write 2.
        platform::WriteProfileString("Quorrin", "FogOn", c.mText[0] == '7' ? "1" : "2", kSettingsFile);
        platform::WriteProfileString("Quorrin", "RasterThreads", c.mText, kSettingsFile);
        const Settings settings;
        EXPECT_EQ(settings.MouseSpeed, c.mMouseSpeed) << c.mText;
        EXPECT_EQ(settings.FogOn, c.mFog) << c.mText;
        EXPECT_EQ(settings.RasterThreads, c.mRasterThreads) << c.mText;
    }
}

// What the option pages show is read within the values they offer; the rest stays as written.
TEST_F(SettingsTest, ReadingKeepsThePagesValuesWithinTheirChoices)
{
    // Values out of range are not all treated alike. ScreenSize goes to the nearest limit, 99 to
    // 10. CameraMode goes round three values, 4 to 1 and -1 to 2. A DetailLevel of 0 or 11 becomes
    // -1, the custom level, and UseHardware stays as written.
    const struct
    {
        const char* key;
        const char* text;
        // A pointer to member, so one loop can check a different field for each row.
        int32_t Settings::*field;
        int32_t expected;
    } cases[] = {
        {"SoundVolume", "11", &Settings::SoundVolume, 10}, {"SoundVolume", "-1", &Settings::SoundVolume, 0},
        {"SoundVolume", "4", &Settings::SoundVolume, 4},   {"ScreenSize", "0", &Settings::ScreenSize, 1},
        {"ScreenSize", "99", &Settings::ScreenSize, 10},   {"CameraMode", "4", &Settings::CameraMode, 1},
        {"CameraMode", "-1", &Settings::CameraMode, 2},    {"DetailLevel", "0", &Settings::DetailLevel, -1},
        {"DetailLevel", "11", &Settings::DetailLevel, -1}, {"DetailLevel", "-1", &Settings::DetailLevel, -1},
        {"DetailLevel", "4", &Settings::DetailLevel, 4},   {"TerrainLOD", "10", &Settings::TerrainLOD, 9},
        {"TerrainLOD", "-2", &Settings::TerrainLOD, 0},    {"SpecialFX", "0", &Settings::SpecialFX, 1},
        {"SpecialFX", "1000", &Settings::SpecialFX, 10},   {"ModelLOD", "3", &Settings::ModelLOD, 2},
        {"ModelLOD", "-1", &Settings::ModelLOD, 0},        {"DeadReckon", "12", &Settings::DeadReckon, 9},
        {"UseHardware", "7", &Settings::UseHardware, 7},
    };
    for (const auto& c : cases)
    {
        // Starts each case without a file, so no key from an earlier case is left in it.
        std::remove(kSettingsFile);
        platform::WriteProfileString("Quorrin", c.key, c.text, kSettingsFile);
        const Settings settings;
        EXPECT_EQ(settings.*c.field, c.expected) << c.key << "=" << c.text;
    }
}

TEST_F(SettingsTest, EverySettingSurvivesASaveAndALoad)
{
    Settings saved;
    std::strcpy(saved.SavePath, ".\\MySaves\\");
    std::strcpy(saved.PlayerName, "Ann");
    std::strcpy(saved.LastIPAddr, "10.1.2.3");
    saved.ConnectPort = 4000;
    saved.SoundVolume = 3;
    saved.MouseSpeed = 9;
    saved.InvertMouse = 1;
    // The level has to come first: it copies its whole preset and would overwrite a SpecialFX set
    // before it.
    saved.SetDetailLevel(2);
    saved.SetSpecialFX(6);  // makes the level custom: -1 must survive
    saved.Resolution = 1;
    saved.Gamma = 1.5f;
    saved.MipMapOn = 1;
    saved.SubSample = 2;
    saved.RasterThreads = 4;
    // Leaves all but two actions without a key. The maps can match after loading only if that is
    // stored too, as an action absent from the file gets its default key back.
    std::memset(saved.KeyMap, 0, sizeof(saved.KeyMap));
    saved.KeyMap[30] = 9;    // A: CameraForward
    saved.KeyMap[200] = 85;  // Up: AttackKeyEvt
    ASSERT_TRUE(saved.Save(nullptr));

    Settings loaded;
    EXPECT_STREQ(loaded.SavePath, ".\\MySaves\\");
    EXPECT_STREQ(loaded.PlayerName, "Ann");
    EXPECT_STREQ(loaded.LastIPAddr, "10.1.2.3");
    EXPECT_EQ(loaded.ConnectPort, 4000);
    EXPECT_EQ(loaded.SoundVolume, 3);
    EXPECT_EQ(loaded.MouseSpeed, 9);
    EXPECT_EQ(loaded.InvertMouse, 1);
    EXPECT_EQ(loaded.DetailLevel, -1);
    // SetSpecialFX counts preset columns from 0, so 6 is the seventh and gives 7. The terrain and
    // cloud values below are still those of level 2.
    EXPECT_EQ(loaded.SpecialFX, 7);
    EXPECT_EQ(loaded.TerrainLOD, 8);
    EXPECT_EQ(loaded.CloudsOn, 0);
    EXPECT_EQ(loaded.Resolution, 1);
    EXPECT_FLOAT_EQ(loaded.Gamma, 1.5f);
    EXPECT_EQ(loaded.MipMapOn, 1);
    EXPECT_EQ(loaded.SubSample, 2);
    EXPECT_EQ(loaded.RasterThreads, 4);
    EXPECT_EQ(std::memcmp(loaded.KeyMap, saved.KeyMap, sizeof(saved.KeyMap)), 0);
    EXPECT_EQ(Stored("CDDrive"), -999);  // read, never written
}

// The section and the key are found whatever their letter case and spacing. Saving replaces the
// key's line where it stands and leaves the heading, the note above it and the other section
// alone.
TEST_F(SettingsTest, SavingKeepsWhatThePlayerWroteByHand)
{
    const auto path =
        mDir.Write(kSettingsFile, "; my notes\r\n[QUORRIN]\r\nmousespeed = 2\r\n[Mine]\r\nx=1\r\n");
    Settings settings;
    EXPECT_EQ(settings.MouseSpeed, 2);
    settings.MouseSpeed = 4;
    ASSERT_TRUE(settings.Save(nullptr));
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Searching back from position 0 can match only at the start, so this asks whether the file
    // begins with the text.
    EXPECT_EQ(text.str().rfind("; my notes\r\n[QUORRIN]\r\nMouseSpeed=4\r\n", 0), 0u);
    EXPECT_NE(text.str().find("[Mine]\r\nx=1\r\n"), std::string::npos);
    EXPECT_EQ(Stored("MouseSpeed"), 4);
}

// 2 << 20 is 2097152 bytes, more than the reader accepts. The defaults are used but not saved,
// since they would replace content that was never read.
TEST_F(SettingsTest, AnUnreadableFileIsReportedAndNotSavedOver)
{
    const std::string huge(2 << 20, ';');
    mDir.Write(kSettingsFile, huge);
    testsupport::LogCapture log;
    Settings settings;
    EXPECT_EQ(settings.MouseSpeed, 5);
    EXPECT_FALSE(settings.Save(nullptr));
    EXPECT_TRUE(log.Contains("Cannot read the settings file Quorrin.ini; using the defaults"));
    EXPECT_TRUE(log.Contains("the settings are not saved"));
    EXPECT_EQ(std::filesystem::file_size(mDir.Path() / kSettingsFile), huge.size());
}

// Levels run from 1 to 10, and 12 and 0 go to the nearest end. The terrain value runs against the
// level: 0 at level 10, 9 at level 1.
TEST_F(SettingsTest, DetailLevelsCopyTheirPresetColumn)
{
    Settings settings;
    settings.SetDetailLevel(12);
    EXPECT_EQ(settings.DetailLevel, 10);
    EXPECT_EQ(settings.HorizonCullOn, 0);
    EXPECT_EQ(settings.TerrainLOD, 0);
    EXPECT_EQ(settings.SpecialFX, 10);

    settings.SetDetailLevel(0);
    EXPECT_EQ(settings.DetailLevel, 1);
    EXPECT_EQ(settings.TerrainLOD, 9);
    EXPECT_EQ(settings.SpecialFX, 1);
    // With none of the six negative, a sum of 0 means that each is 0.
    EXPECT_EQ(settings.CloudsOn + settings.FogOn + settings.ModelLOD + settings.TerrainShadowsOn +
                  settings.ModelShadowsOn + settings.WaterOn,
              0);
    EXPECT_EQ(settings.HorizonCullOn, 1);

    settings.SetDetailLevel(6);
    EXPECT_EQ(settings.TerrainShadowsOn, 1);
    EXPECT_EQ(settings.ModelShadowsOn, 0);
    EXPECT_EQ(settings.ModelLOD, 1);

    settings.SetDetailLevel(-1);  // custom: nothing else moves
    EXPECT_EQ(settings.DetailLevel, -1);
    EXPECT_EQ(settings.TerrainLOD, 4);
}

// A setter makes the level custom only if the value really changes. SetSpecialFX and SetTerrainLOD
// take a preset column counted from 0, which the Find calls return: column 4 gives SpecialFX 5 and
// is found as 4. SetModelLOD takes the value itself.
TEST_F(SettingsTest, ChangingOneDetailValueMakesTheLevelCustom)
{
    Settings settings;
    settings.SetSpecialFX(4);
    EXPECT_EQ(settings.SpecialFX, 5);
    EXPECT_EQ(settings.DetailLevel, -1);
    EXPECT_EQ(settings.FindSpecialFXPreset(), 4);

    settings.SetDetailLevel(7);
    settings.SetTerrainLOD(6);  // the same value the preset already has
    EXPECT_EQ(settings.DetailLevel, 7);
    // 50 goes to the last column, 9, whose terrain value is 0.
    settings.SetTerrainLOD(50);
    EXPECT_EQ(settings.TerrainLOD, 0);
    EXPECT_EQ(settings.DetailLevel, -1);
    EXPECT_EQ(settings.FindTerrainLODPreset(), 9);

    settings.SetDetailLevel(7);
    settings.SetModelLOD(9);  // clamped to 2, already 2
    EXPECT_EQ(settings.DetailLevel, 7);
    settings.SetModelLOD(-4);
    EXPECT_EQ(settings.ModelLOD, 0);
    EXPECT_EQ(settings.DetailLevel, -1);

    settings.SpecialFX = 42;  // not in the presets
    EXPECT_EQ(settings.FindSpecialFXPreset(), 0);
}

// The file has room for one code under each action's name, so an action with two codes loses one
// when saved.
TEST_F(SettingsTest, KeyBindingsAreStoredOneKeyPerAction)
{
    Settings settings;
    std::memset(settings.KeyMap, 0, sizeof(settings.KeyMap));
    settings.KeyMap[30] = 85;  // two codes for AttackKeyEvt: the highest is the one left
    settings.KeyMap[300] = 85;
    settings.KeyMap[41] = 3;
    ASSERT_TRUE(settings.Save(nullptr));
    EXPECT_EQ(Stored("AttackKeyEvt"), 300);
    EXPECT_EQ(Stored("StartConsole"), 41);

    const Settings loaded;
    EXPECT_EQ(loaded.KeyMap[300], 85);
    EXPECT_EQ(loaded.KeyMap[30], 0);
    EXPECT_EQ(loaded.KeyMap[20], 0);  // StartChatKeyEvt had no key and still has none
}

// StartChatKeyEvt must be stored as having no key. If it were left out, loading would give it its
// default 20 again and, as the later row, it would take the key from ClearSelection.
TEST_F(SettingsTest, AKeyTakenByAnotherActionStaysWithItAfterALoad)
{
    Settings settings;
    // T moves from StartChatKeyEvt to ClearSelection (Space's action), which an earlier row owns.
    settings.KeyMap[57] = 0;
    settings.KeyMap[20] = 23;
    ASSERT_TRUE(settings.Save(nullptr));
    const Settings loaded;
    EXPECT_EQ(loaded.KeyMap[20], 23);
    EXPECT_EQ(loaded.KeyMap[57], 0);
}

// A code out of range leaves its action without a key and does not bring back the default.
// AttackKeyEvt is absent from the file, so it gets its default 30 and takes that key from
// CameraForward.
TEST_F(SettingsTest, LoadingIgnoresCodesOutOfRangeAndLetsTheLaterRowWin)
{
    mDir.Write(kSettingsFile, "[Quorrin]\nStartConsole=5000\nEndConsoleEvent=-2\nCameraForward=30\n");
    const Settings settings;
    EXPECT_EQ(settings.KeyMap[41], 0);
    EXPECT_EQ(settings.KeyMap[28], 0);
    EXPECT_EQ(settings.KeyMap[30], 85);  // AttackKeyEvt's row comes after CameraForward's
    EXPECT_EQ(settings.KeyMap[200], 0);
}

// The test never calls Save itself, so the codes that Stored finds were written by the reset.
TEST_F(SettingsTest, ResettingTheBindingsRestoresTheDefaultsAndSaves)
{
    Settings settings;
    std::memset(settings.KeyMap, 0, sizeof(settings.KeyMap));
    settings.KeyMap[30] = 3;
    settings.ResetKeyBindings();
    EXPECT_EQ(settings.KeyMap[41], 3);
    EXPECT_EQ(settings.KeyMap[30], 85);
    EXPECT_EQ(Stored("StartConsole"), 41);
    EXPECT_EQ(Stored("JumpToHive"), 199);
}

// Sets drop duplicates, so a size equal to the number of rows proves that a column has none. The
// order of rows matters as well, because the later row wins a shared key.
TEST(KeyBindingTableTest, NamesActionsAndDefaultKeysAreDistinct)
{
    std::set<std::string> names;
    std::set<int> actions, codes;
    for (const KeyBinding& row : KeyBindingTable())
    {
        names.insert(row.mName);
        actions.insert(row.mAction);
        codes.insert(row.mDefaultCode);
        // 0 stands for no key, and the code is used as an index into the key map, so it must stay
        // below kKeyCodeCount.
        EXPECT_GT(row.mDefaultCode, 0);
        EXPECT_LT(row.mDefaultCode, kKeyCodeCount);
    }
    EXPECT_EQ(KeyBindingTable().size(), 94u);
    EXPECT_EQ(names.size(), 94u);
    EXPECT_EQ(actions.size(), 94u);
    EXPECT_EQ(codes.size(), 94u);
    EXPECT_STREQ(KeyBindingTable().front().mName, "StartConsole");
    EXPECT_STREQ(KeyBindingTable().back().mName, "JumpToHive");
}
}  // namespace
