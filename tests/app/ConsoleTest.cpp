/*
 * Feeds typed lines to ExecuteConsoleCommand and compares its answer with what changed in the
 * settings, game flags, renderer, sound manager or log. The game those commands act on is global,
 * so the fixture puts fresh Settings into it before a test and takes them out afterwards. A
 * derived fixture adds a window and a running renderer for the commands that change the view. An
 * answer of true means that the command ran, even where it rejected the value. False covers
 * unknown names, missing arguments and refusals, and also the Sound command in the cases here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Console.h"
#include "core/Settings.h"
#include "interface/InterfaceConsoleCommands.h"
#include "platform/sys/FileSystem.h"
#include "sound/SoundManager.h"
#include "terrain/TerrainConsoleCommands.h"
#include "tests/support/TempDir.h"
#include "tools/writers/SoundSynth.h"
#include "world/WorldConsoleCommands.h"

namespace
{
class ConsoleTest : public testing::Test
{
protected:
    ConsoleTest() : mCurrent(mDir.Path())
    {
        // The installers must run before the test body, because a command without a handler
        // answers false whatever its arguments are.
        InitConsoleCommands();
        InstallTerrainConsoleCommands();
        InstallWorldConsoleCommands();
        InstallInterfaceConsoleCommands();
        Game& game = TheGame();
        // The fixture owns this object, although the game and mSettings both point at it. The
        // destructor deletes it and clears the game's pointer, so the global game is not left with
        // a dangling one.
        game.mSettings = new Settings();
        // A nonzero value here would make the commands marked as refused in network games answer
        // false.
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

    // Declared before mCurrent, whose constructor needs the path. Members are destroyed in reverse
    // order, so mCurrent also ends while the folder object still exists.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    Settings* mSettings = nullptr;
};

TEST_F(ConsoleTest, CommandWordMatchesInAnyCase)
{
    mSettings->FogOn = 1;
    mSettings->DetailLevel = 7;
    // Flips with each of the four lines: 0, 1, 0, 1. The last line also shows that leading blanks
    // and surplus words do not stop a match.
    int expected = 1;
    for (const char* line : {"fog", "FOG", "Fog", "  \tfOg  extra words"})
    {
        EXPECT_TRUE(ExecuteConsoleCommand(line)) << line;
        expected = 1 - expected;
        EXPECT_EQ(mSettings->FogOn, expected) << line;
        // Switching the fog also replaces the detail level, here 7, with -1.
        EXPECT_EQ(mSettings->DetailLevel, -1) << line;
    }
}

TEST_F(ConsoleTest, LinesThatNameNoCommandAnswerFalse)
{
    testsupport::LogCapture log;
    for (const char* line : {"", "   ", "\t", "fogg", "DontUseMeAsACommand", "dontusemeasacommand"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    // A null line must be answered like an empty one, without being read.
    EXPECT_FALSE(ExecuteConsoleCommand(nullptr));
    // A command whose part of the game has not installed its handler answers false and says so.
    ASSERT_TRUE(InstallConsoleHandler("BioPower", nullptr));
    EXPECT_FALSE(ExecuteConsoleCommand("BioPower 2"));
    EXPECT_TRUE(log.Contains("Console command BioPower is not available"));
}

TEST_F(ConsoleTest, MissingArgumentsChangeNothing)
{
    mSettings->DeadReckon = 4;
    mSettings->Gamma = 1.5f;
    mSettings->DetailLevel = 3;
    // Level 4 is current, so entry 4 is the one that DRDist and DRTurn would write if they took a
    // missing argument for a number.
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
    // A copy by value, since mSettings points at the object the commands would change.
    const Settings before = *mSettings;
    int refused = 0;
    for (int index = 0; index < kConsoleCommandCount; ++index)
    {
        const ConsoleCommand* row = &gConsoleCommands[index];
        if (!row->mbRefusedInNetworkGame)
            continue;
        // The three numbers supply arguments, so that a false answer is not merely the one given
        // for a missing argument.
        EXPECT_FALSE(ExecuteConsoleCommand((std::string(row->mName) + " 1 2 3").c_str())) << row->mName;
        ++refused;
    }
    // Without this count the loop would also pass if no row carried the mark. Marking or unmarking
    // a command means changing the number.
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
        // Comparing the whole word shows that the one bit flipped and its neighbours stayed. The
        // second run flips it back, which leaves the global flags as they were for later tests.
        EXPECT_EQ(TheGame().mFlags, before ^ c.bit) << c.line;
        ASSERT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(TheGame().mFlags, before) << c.line;
    }
}

TEST_F(ConsoleTest, SettingsSwitchesAndValues)
{
    // The mode steps through 0, 1 and 2 and wraps: from 1 it goes to 2, then to 0.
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
    // The switch turns a nonzero value into 0 and 0 into 1, so the check holds for whatever
    // default Settings starts with.
    EXPECT_EQ(mSettings->ExtraGore, gore ? 0 : 1);

    EXPECT_TRUE(ExecuteConsoleCommand("Pause"));
    EXPECT_TRUE(TheGame().mPaused);
    // The second run also leaves the global game unpaused.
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
    // Levels are held to 0..9, so 12 becomes 9 and -3 becomes 0. A word that is no number reads as
    // 0 and still counts as an argument, unlike a missing one.
    for (const Case& c :
         std::vector<Case>{{"DRLevel 12", 9}, {"DRLevel -3", 0}, {"DRLevel 5", 5}, {"DRLevel x", 0}})
    {
        // Set again for each case, because the log line checked below names the level held before
        // the command.
        mSettings->DeadReckon = 2;
        // A new capture per case keeps the lines of an earlier case from satisfying these checks.
        testsupport::LogCapture log;
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ(mSettings->DeadReckon, c.stored) << c.line;
        EXPECT_TRUE(log.Contains("dr level was 2")) << c.line;
        EXPECT_TRUE(log.Contains("dr level is " + std::to_string(c.stored))) << c.line;
    }
}

TEST_F(ConsoleTest, DeadReckoningTolerancesOfTheCurrentLevel)
{
    // DRDist and DRTurn take no level themselves: they write the table entry that DeadReckon
    // selects, here entry 3.
    mSettings->DeadReckon = 3;
    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("DRDist 7.5"));
    EXPECT_FLOAT_EQ(gDeadReckonDistance[3], 7.5f);
    // The old value comes from the table entry before the write, so a test that changes entry 3
    // earlier can break this check and the one for 37.2.
    EXPECT_TRUE(log.Contains("dist tolerance was 18"));
    EXPECT_TRUE(log.Contains("dist tolerance is now 7.5"));

    // Drops the DRDist lines, without which the last check of this group, that no distance line
    // appears, would fail.
    log.Reset();
    EXPECT_TRUE(ExecuteConsoleCommand("DRTurn 90"));
    // The angle is typed and logged in degrees but stored in radians: 90 becomes about 1.5708.
    EXPECT_NEAR(gDeadReckonTurn[3], 3.14159265f / 2, 1e-5);
    EXPECT_TRUE(log.Contains("turn tolerance was 37.2"));
    EXPECT_TRUE(log.Contains("turn tolerance is now 90 degrees"));
    EXPECT_FALSE(log.Contains("dist tolerance"));

    // A level out of range in the settings file still writes inside the tables.
    mSettings->DeadReckon = 1000;
    EXPECT_TRUE(ExecuteConsoleCommand("DRDist 1"));
    // Level 1000 is cut to 9 when the table is indexed, so the last entry takes the value.
    EXPECT_FLOAT_EQ(gDeadReckonDistance[9], 1.0f);
}

TEST(ConsoleArguments, WordsNumbersAndAngles)
{
    // The calls share one read position, so their order must follow the words. Blanks and tabs
    // separate words, and those at either end yield none.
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
    // The word abc is consumed and read as 0, overwriting the -3.5 from the call before.
    EXPECT_EQ(number, 0.0f);
    ASSERT_TRUE(arguments.NextAngle(angle));
    // 180 degrees come back as pi radians.
    EXPECT_NEAR(angle, 3.14159265f, 1e-6);
    EXPECT_FALSE(arguments.NextWord(word));
    EXPECT_FALSE(arguments.NextInt(integer));

    // Numbers that are not finite count as none.
    ConsoleArguments odd("nan inf -INF 1e99 2");
    // A marker value: a refused number must leave the output untouched. 1e99 is refused because it
    // is beyond the range of a float.
    number = 5.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(odd.NextFloat(number)) << i;
    EXPECT_EQ(number, 5.0f);
    // This succeeds because the four refused words were still consumed, which leaves 2 as the next
    // one.
    EXPECT_TRUE(odd.NextAngle(angle));
}

// The console over a running renderer with its main camera.
class ConsoleViewTest : public ConsoleTest
{
protected:
    ConsoleViewTest()
    {
        // The base constructor has already run, so the game has its Settings when the renderer
        // starts.
        Game& game = TheGame();
        game.mWindow = CreateMainWindow(false, false);
        game.InitializeRenderer();
    }
    ~ConsoleViewTest() override
    {
        Game& game = TheGame();
        // The renderer goes before the window, and both go before the base destructor deletes the
        // Settings.
        game.ShutDownRenderer();
        if (game.mWindow)
            DestroyMainWindow(game.mWindow);
    }

    Renderer& View() { return TheRenderer(); }
};

TEST_F(ConsoleViewTest, FpsAndZBufferToggle)
{
    ASSERT_TRUE(TheGame().IsRendererUp());
    // Compared with the value found rather than a fixed one; the second run restores it.
    const bool fps = View().mShowFps;
    EXPECT_TRUE(ExecuteConsoleCommand("fps"));
    EXPECT_EQ(View().mShowFps, !fps);
    EXPECT_TRUE(ExecuteConsoleCommand("FPS"));
    EXPECT_EQ(View().mShowFps, fps);

    const RenderStateZBuffer z = View().mRenderStateCache.mZBuffer;
    EXPECT_TRUE(ExecuteConsoleCommand("ZBuffer"));
    EXPECT_NE(View().mRenderStateCache.mZBuffer, z);
    EXPECT_TRUE(ExecuteConsoleCommand("ZBuffer"));
    EXPECT_EQ(View().mRenderStateCache.mZBuffer, z);
}

TEST_F(ConsoleViewTest, DumpScreenWritesTheNamedBitmap)
{
    ASSERT_TRUE(TheGame().IsRendererUp());
    EXPECT_TRUE(ExecuteConsoleCommand("DumpScreen shot"));
    // The command adds the extension to the given name. The relative path resolves inside the
    // temporary folder that the fixture made current.
    const std::optional<std::string> bytes = platform::ReadWholeFile("shot.bmp", 1 << 22);
    ASSERT_TRUE(bytes.has_value());
    // These two letters open every Windows bitmap file.
    EXPECT_EQ(bytes->substr(0, 2), "BM");
    EXPECT_FALSE(ExecuteConsoleCommand("DumpScreen"));
}

TEST_F(ConsoleViewTest, ListTexturesWritesTheNamedReport)
{
    ASSERT_TRUE(TheGame().IsRendererUp());
    EXPECT_TRUE(ExecuteConsoleCommand("ListTextures textures"));
    const std::optional<std::string> text = platform::ReadWholeFile("textures.txt", 1 << 20);
    ASSERT_TRUE(text.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text->rfind("Current list of textures\n", 0), 0u);
    EXPECT_FALSE(ExecuteConsoleCommand("ListTextures"));
}

TEST_F(ConsoleViewTest, ClipDistancesFieldOfViewAndAspectKeepTheirLimits)
{
    ASSERT_TRUE(TheGame().IsRendererUp());
    Camera& camera = *TheGame().mCamera;
    // A reference, so the checks below read the live values after each command.
    const ProjectionParameters& projection = View().mProjection;
    const float pi = 3.14159265358979f;

    EXPECT_TRUE(ExecuteConsoleCommand("NearClip 2.5"));
    EXPECT_FLOAT_EQ(projection.mNearClip, 2.5f);
    EXPECT_FALSE(View().mInScene);

    // A far clip of 512 at aspect 1 means a field of view of 2 acos(0.5) = 120 degrees.
    EXPECT_TRUE(ExecuteConsoleCommand("Aspect 1"));
    EXPECT_TRUE(ExecuteConsoleCommand("FarClip 512"));
    EXPECT_FLOAT_EQ(projection.mFarClip, 512.0f);
    EXPECT_NEAR(projection.mFieldOfView, 2.0f * pi / 3.0f, 1e-5f);
    // The camera keeps its own copy of the far clip and field of view, and a command must update
    // both or the two would disagree.
    EXPECT_FLOAT_EQ(camera.mFarClip, 512.0f);
    EXPECT_NEAR(camera.mFieldOfView, 2.0f * pi / 3.0f, 1e-5f);

    // Out of limits: the command runs and changes nothing.
    for (const char* line : {"FarClip 1", "FarClip 3000", "FarClip 1024", "FOV 0.5", "FOV 200", "Aspect 0.1"})
    {
        // The answer is still true here: false is kept for a missing argument. FarClip 1024 is out
        // because 2 acos(1024 / 1024) gives a field of view of 0, and 3000 has no arc cosine at
        // all.
        EXPECT_TRUE(ExecuteConsoleCommand(line)) << line;
        EXPECT_FLOAT_EQ(projection.mFarClip, 512.0f) << line;
        EXPECT_NEAR(projection.mFieldOfView, 2.0f * pi / 3.0f, 1e-5f) << line;
        EXPECT_FLOAT_EQ(projection.mAspectRatio, 1.0f) << line;
    }

    // A 90-degree field of view gives a far clip of cos(45 degrees) x 1024.
    EXPECT_TRUE(ExecuteConsoleCommand("FOV 90"));
    EXPECT_NEAR(projection.mFieldOfView, pi / 2.0f, 1e-5f);
    EXPECT_NEAR(projection.mFarClip, 724.0773f, 1e-3f);
    EXPECT_NEAR(camera.mFarClip, 724.0773f, 1e-3f);

    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("Aspect 1.25"));
    EXPECT_TRUE(log.Contains("aspect ratio was 1"));
    EXPECT_FLOAT_EQ(projection.mAspectRatio, 1.25f);
    EXPECT_FLOAT_EQ(camera.mAspectRatio, 1.25f);

    for (const char* line : {"NearClip", "FarClip", "FOV", "Aspect"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
}

// Plays the part of the service that reports the big map's left edge. It narrows the view from 640
// to 308 pixels.
int BigMapAt308()
{
    return 308;
}

// The scaled view is centred in the view above the panel (left of the big map while it shows).
TEST_F(ConsoleViewTest, ScaleResizesTheViewAboutItsCentre)
{
    ASSERT_TRUE(TheGame().IsRendererUp());
    Game& game = TheGame();
    const ViewportData& view = game.mCamera->mViewport->mData;
    game.mViewScale = 1.0f;
    struct Case
    {
        const char* line;
        float scale;
        int x, y, width, height;
    };
    // The unscaled area is 640 x 332. At 0.5 the size is 320 x 166, and the margins are (640 -
    // 320) / 2 = 160 and (332 - 166) / 2 = 83. At 0.25 the top margin of 124.5 is cut to 124.
    // Scales stay within 0.25..1, and 0.259 is stored as 0.25, not 0.26.
    for (const Case& c : std::vector<Case>{{"Scale 0.5", 0.5f, 160, 83, 320, 166},
                                           {"Scale 0.1", 0.25f, 240, 124, 160, 83},
                                           {"Scale 0.259", 0.25f, 240, 124, 160, 83},
                                           {"Scale 7", 1.0f, 0, 0, 640, 332}})
    {
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_FLOAT_EQ(game.mViewScale, c.scale) << c.line;
        EXPECT_EQ(game.mViewScaled, 1) << c.line;
        EXPECT_EQ(view.mX, c.x) << c.line;
        EXPECT_EQ(view.mY, c.y) << c.line;
        EXPECT_EQ(view.mWidth, c.width) << c.line;
        EXPECT_EQ(view.mHeight, c.height) << c.line;
        // The aspect ratio remains that of the unscaled area, because width and height shrink by
        // the same factor.
        EXPECT_FLOAT_EQ(game.mCamera->mAspectRatio, 640.0f / 332.0f) << c.line;
    }

    gGameServices.mShownBigMapLeft = BigMapAt308;
    EXPECT_TRUE(ExecuteConsoleCommand("Scale 0.5"));
    // The hook is global, so it is cleared as soon as the command has used it.
    gGameServices.mShownBigMapLeft = nullptr;
    // Half of 308 is 154, which leaves (308 - 154) / 2 = 77 on the left.
    EXPECT_EQ(view.mX, 77);
    EXPECT_EQ(view.mWidth, 154);
    EXPECT_FLOAT_EQ(game.mCamera->mAspectRatio, 308.0f / 332.0f);
    EXPECT_FLOAT_EQ(View().mProjection.mAspectRatio, 308.0f / 332.0f);

    // Drops the scaled view and gives the camera the full 640 x 480 again.
    game.UpdateViewport(true);
    EXPECT_EQ(game.mViewScaled, 0);
    EXPECT_EQ(view.mX, 0);
    EXPECT_EQ(view.mY, 0);
    EXPECT_EQ(view.mWidth, 640);
    EXPECT_EQ(view.mHeight, 480);
    EXPECT_FLOAT_EQ(game.mCamera->mAspectRatio, 640.0f / 480.0f);
    for (const char* line : {"Scale", "Scale nan", "Scale -inf"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    // The refused lines must not switch the scaled view back on.
    EXPECT_EQ(game.mViewScaled, 0);
    game.mViewScale = 1.0f;
}

TEST_F(ConsoleViewTest, PostalShowsItsDebugLine)
{
    ASSERT_TRUE(TheGame().IsRendererUp());
    EXPECT_TRUE(ExecuteConsoleCommand("Postal"));
    EXPECT_TRUE(View().mShowDebugText);
    ASSERT_GE(View().mDebugTextLines.GetCount(), 1);
    EXPECT_STREQ(View().mDebugTextLines[0].text.GetBuffer(), "Message posting is active!");
    EXPECT_TRUE(View().mDebugTextLines[0].pending);
}

TEST_F(ConsoleViewTest, TextureMemoryIsLogged)
{
    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("TextureMemory"));
    EXPECT_TRUE(log.Contains("total = "));
    EXPECT_TRUE(log.Contains(", free = "));
    // The fixture's destructor calls this again, so a second shutdown must do no harm. Without a
    // renderer the command still answers true and only logs the error.
    TheGame().ShutDownRenderer();
    EXPECT_TRUE(ExecuteConsoleCommand("TextureMemory"));
    EXPECT_TRUE(log.Contains("*** error getting texture memory info"));
}

// Each Sound command swaps the cue it holds: the old one is released, the new one registered and held.
TEST_F(ConsoleTest, SoundCommandHoldsOneCueAtATime)
{
    std::string error;
    ASSERT_TRUE(tools::WriteDemoSounds("Sounds", {"drone.wav", "buzzer.wav"}, "Music", 0, error)) << error;
    // Needs the game's sound manager to be null at this point.
    EXPECT_FALSE(ExecuteConsoleCommand("Sound drone"));  // no sound manager
    SoundSettings settings;
    settings.soundPath = ".\\Sounds\\";
    SoundManager sounds(settings);
    ASSERT_TRUE(sounds.Init(nullptr));
    // The game borrows this local object, so the pointer is cleared at the end, before the manager
    // goes out of scope.
    TheGame().mSoundManager = &sounds;

    // False is the answer even when the cue is taken, so the checks below look at reference counts
    // instead.
    EXPECT_FALSE(ExecuteConsoleCommand("Sound drone"));
    const SoundCueId drone = sounds.RegisterCue("drone.wav");
    ASSERT_NE(sounds.GetCue(drone), nullptr);
    // RegisterCue finds the cue already registered and adds no reference of its own, so the count
    // of 1 is the command's hold.
    EXPECT_EQ(sounds.GetCue(drone)->refCount, 1u);
    EXPECT_NE(sounds.GetCueSound(drone), nullptr);

    EXPECT_FALSE(ExecuteConsoleCommand("sound buzzer"));
    const SoundCueId buzzer = sounds.RegisterCue("buzzer.wav");
    // The released cue stays registered with a count of 0, so GetCue still finds it.
    EXPECT_EQ(sounds.GetCue(drone)->refCount, 0u);
    EXPECT_EQ(sounds.GetCue(buzzer)->refCount, 1u);

    // Without a name the command keeps the cue it holds.
    EXPECT_FALSE(ExecuteConsoleCommand("Sound"));
    EXPECT_EQ(sounds.GetCue(buzzer)->refCount, 1u);
    TheGame().mSoundManager = nullptr;
}
}  // namespace
