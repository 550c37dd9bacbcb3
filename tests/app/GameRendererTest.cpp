/*
 * Starts and stops a headless game's renderer under various flags, settings and forced failures,
 * then checks the camera, texture choices, fonts, sound and log lines that result. TheRenderer()
 * hands out one shared renderer that outlives each fixture, so tests shut it down before starting
 * it another way and the fixture shuts it down at the end. Failures are forced through
 * gRendererStartHook, which is called during a start and can spoil it. CreateGameObjects builds on
 * the same path: it brings the renderer up if needed, then adds fonts and sound. The last test
 * runs in a process of its own, because it is about what happens at program exit.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Font.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/Viewport.h"
#include "core/Settings.h"
#include "platform/audio/MusicPlayer.h"
#include "platform/sys/Clock.h"
#include "sound/CdAudio.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "tests/support/TempDir.h"
#include "tools/writers/FontBitmapWriter.h"
#include "tools/writers/SoundSynth.h"

namespace
{
// A hardware start whose device cannot get its buffers into video memory.
void StarveHardware(Renderer& renderer, uint32_t flags)
{
    // Only the start with flags 0 is starved, so the software start that follows can succeed. A
    // total of 1000 is far below the 307,200 pixels of a single 640x480 buffer.
    if (flags == 0)
        renderer.mDisplay->SetVideoMemoryTotal(1000);
}

// Every start loses its display at once, so no display mode can be set.
void LoseTheDisplay(Renderer& renderer, uint32_t)
{
    renderer.Shutdown();
}

// Counts by key rather than looking one up, because FindCamera would not show that a rebuild had
// left a second "Terrain" camera behind.
int TerrainCameras()
{
    int count = 0;
    const Renderer& renderer = TheRenderer();
    // The map is behind a pointer that can be null, which counts as no cameras.
    if (!renderer.mCameras)
        return 0;
    for (Mapping<String, Camera*>::Iterator it(*renderer.mCameras); it.Value(); it.Next())
        count += it.Value()->mKey == String("Terrain") ? 1 : 0;
    return count;
}

// A game with its settings and a headless window, set for a hardware start in a window.
class GameRendererTest : public testing::Test
{
protected:
    GameRendererTest() : mCurrent(mDir.Path())
    {
        mGame.mSettings = new Settings();
        mGame.mWindow = CreateMainWindow(false, false);
        // The starting point is a windowed hardware start; a test that wants full screen or
        // software sets the bit itself.
        mGame.mFlags &= ~(kFlagFullScreen | kFlagSoftware);
    }
    ~GameRendererTest() override
    {
        // The hook is a global and would spoil the starts of later tests if it stayed set.
        gRendererStartHook = nullptr;
        mGame.ShutDownRenderer();
    }

    Renderer& TheOne() { return TheRenderer(); }

    // Must stand before mCurrent, which takes its path. Scripts, font sheets and sounds are named
    // relative to the working folder, so they land in this temporary one.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    Game mGame;
};

// The view leaves a strip on the left and runs to the right edge: 66 + 574 = 640. Low resolution
// halves each number, giving 33 + 287 = 320 and a height of 240. Full screen changes none of them.
TEST_F(GameRendererTest, BringUpMakesTheMainCameraOverTheFull3DView)
{
    struct Case
    {
        uint32_t flags;
        int x, width, height;
    };
    const Case cases[] = {
        {0, 66, 574, 480},
        {kFlagFullScreen, 66, 574, 480},
        {kFlagLowResolution, 33, 287, 240},
        {kFlagFullScreen | kFlagLowResolution, 33, 287, 240},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        mGame.ShutDownRenderer();
        // Both bits are cleared before the row's are set, so nothing carries over from the row
        // before.
        mGame.mFlags = (mGame.mFlags & ~(kFlagFullScreen | kFlagLowResolution)) | c.flags;
        mGame.InitializeRenderer();
        ASSERT_TRUE(mGame.IsRendererUp());
        Renderer& r = TheOne();
        EXPECT_TRUE(r.mCurrentDriverInfo->isHardware);
        EXPECT_FALSE(mGame.mFlags & kFlagSoftware);
        EXPECT_EQ(r.mIsFullscreen, (c.flags & kFlagFullScreen) != 0);
        EXPECT_EQ(r.mBackBuffer->Width(), mGame.GetScreenWidth());
        ASSERT_NE(mGame.mCamera, nullptr);
        // The camera is registered under the key "Terrain" but named "Main Camera"; lookups go by
        // the key.
        EXPECT_EQ(r.FindCamera(String("Terrain")), mGame.mCamera);
        EXPECT_EQ(mGame.mCamera->mName, String("Main Camera"));
        const ViewportData& view = mGame.mCamera->mViewport->mData;
        EXPECT_EQ(view.mX, c.x);
        EXPECT_EQ(view.mY, 0);
        EXPECT_EQ(view.mWidth, c.width);
        EXPECT_EQ(view.mHeight, c.height);
        EXPECT_EQ(r.mCurrentViewport, mGame.mCamera->mViewport);
        // Both sizes give the same ratio, 574 / 480 = 287 / 240, about 1.196, so low resolution
        // does not stretch the picture.
        EXPECT_FLOAT_EQ(mGame.mCamera->mAspectRatio, static_cast<float>(c.width) / c.height);
        EXPECT_FLOAT_EQ(r.mProjection.mFieldOfView, gFieldOfView);
        EXPECT_FALSE(r.mShowFps);
        EXPECT_TRUE(mGame.RenderFrame());
    }
    // The log is not reset between rows, so this one check covers the four starts.
    EXPECT_FALSE(mLog.Contains("InitializeRenderer() failed."));
}

TEST_F(GameRendererTest, BringUpChoosesTheTextureFormatAndSizeAndReadsTheGamesMaterialScript)
{
    // The "sky" material is defined in this script, so finding it below shows that the bring-up
    // read the file from the working folder.
    mDir.Write("quorrin.cxp", "material sky illuminate 1 end\n");
    struct Case
    {
        // A value of 0 leaves the choice to the game, 1 and 2 are taken as the factor, and another
        // value such as 7 gives 4.
        int32_t subSample;
        uint32_t factor;
        const char* log;
    };
    const Case cases[] = {
        {0, 1, ">>> memory available for textures is now "},
        {1, 1, "he's set it to 1, so let's do full-size textures."},
        {2, 2, "he's set it to 2, so let's subsample once"},
        {7, 4, "he's set it to something other than 0,1,2, so let's do it twice"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subSample);
        // Cleared for each row; otherwise a line from an earlier start could satisfy this row's
        // check.
        mLog.Reset();
        mGame.ShutDownRenderer();
        // Set while the renderer is down, because the bring-up is what reads it.
        mGame.mSettings->SubSample = c.subSample;
        mGame.InitializeRenderer();
        ASSERT_TRUE(mGame.IsRendererUp());
        Renderer& r = TheOne();
        EXPECT_TRUE(mLog.Contains("selected 8bit palettized as the default texture format"));
        EXPECT_TRUE(mLog.Contains(c.log));
        ASSERT_TRUE(r.mTextureManager);
        EXPECT_EQ(r.mTextureManager->mSubsampleFactor, c.factor);
        EXPECT_EQ(r.mResolutionFolder, String(".\\VKB640x480\\"));
        MaterialProperties sky;
        ASSERT_TRUE(r.mMaterialManager->mProperties.Find("sky", sky));
        EXPECT_FLOAT_EQ(sky.mIlluminate, 1.0f);
    }
}

// With subsampling left to the game on a hardware device, the free texture memory chooses it: at most the
// base times a fraction (a quarter, and a fortieth more for each pixel a card's smallest texture side exceeds
// 4) subsamples twice, at most the base once, more leaves full size.
TEST_F(GameRendererTest, TheFreeTextureMemoryChoosesTheSubsamplingOnHardware)
{
    mGame.mSettings->SubSample = 0;
    mGame.InitializeRenderer();
    ASSERT_TRUE(mGame.IsRendererUp());
    Renderer& r = TheOne();
    ASSERT_TRUE(r.mTextureManager && r.mDisplay);
    DriverInfo card;
    card.isHardware = true;
    card.desc.minTextureHeight = 8;
    card.desc.minTextureWidth = 4;
    // The renderer is shared and outlives this test, while card is a local, so the real driver
    // must be put back before the test returns.
    DriverInfo* const previous = r.mCurrentDriverInfo;
    r.mCurrentDriverInfo = &card;
    uint32_t total = 0;
    uint32_t free = 0;
    r.GetAvailableVideoMemory(0, total, free);
    // What is already taken. Setting the total to this plus a row's number makes exactly that
    // number free.
    const uint32_t used = total - free;
    // A fraction of 0.35 of 2,400,000 is 840,000.
    const struct
    {
        // The rows sit on the limits: 840,000 still gives 4 and 2,400,000 still gives 2, while one
        // more than that gives 1.
        uint32_t free;
        uint32_t factor;
        const char* log;
    } cases[] = {
        {700000, 4, "YUCK that's really not very much memory, downsample by 4"},
        {840000, 4, "YUCK that's really not very much memory, downsample by 4"},
        {900000, 2, "hmmm, that's really not very much memory, downsample by 2"},
        {2400000, 2, "hmmm, that's really not very much memory, downsample by 2"},
        {2400001, 1, ">>> memory available for textures is now 2400001"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.free);
        mLog.Reset();
        r.mDisplay->SetVideoMemoryTotal(used + c.free);
        // Put back to 1 so that a factor left by the previous row cannot pass for this one's.
        r.mTextureManager->mSubsampleFactor = 1;
        mGame.ChooseTextureSubsampling(2400000);
        EXPECT_EQ(r.mTextureManager->mSubsampleFactor, c.factor);
        EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
        EXPECT_TRUE(mLog.Contains("this card has a min texture height of 8"));
        EXPECT_FALSE(mLog.Contains("min texture width")) << "a width of 4 costs nothing";
    }
    // In software the memory is not asked.
    card.isHardware = false;
    // The memory still stands at the last row's 2,400,001, which would give a factor of 1 anyway,
    // so the missing log line is what shows that it was not asked.
    mLog.Reset();
    r.mTextureManager->mSubsampleFactor = 1;
    mGame.ChooseTextureSubsampling(2400000);
    EXPECT_EQ(r.mTextureManager->mSubsampleFactor, 1u);
    EXPECT_FALSE(mLog.Contains(">>> memory available"));
    r.mCurrentDriverInfo = previous;
}

// Stand-ins for the world's effect services.
bool gAlphaEffects = false;
int gEffectLoads = 0;
bool FakeAlphaEffectsEnabled()
{
    return gAlphaEffects;
}
bool FakeLoadSpecialFxTextures()
{
    ++gEffectLoads;
    return true;
}

// The alpha script is read over the game's own only where alpha effects are on; game objects load the
// effect materials each time they are made.
TEST_F(GameRendererTest, AlphaScriptAndEffectMaterialsComeFromTheWorldsServices)
{
    // "marker" comes from the script that is read in both passes and "glow" from the alpha script
    // alone, so a missing "glow" cannot be blamed on scripts not being read at all.
    mDir.Write("quorrin.cxp", "material marker illuminate 1 end\n");
    mDir.Write("qrnalpha.cxp", "material glow illuminate 1 end\n");
    gGameServices = {FakeAlphaEffectsEnabled, FakeLoadSpecialFxTextures};
    // The pass without alpha effects goes first, so "glow" cannot be left over from an earlier
    // start when its absence is checked.
    for (const bool alpha : {false, true})
    {
        SCOPED_TRACE(alpha);
        gAlphaEffects = alpha;
        mGame.ShutDownRenderer();
        mGame.InitializeRenderer();
        ASSERT_TRUE(mGame.IsRendererUp());
        MaterialProperties found;
        EXPECT_TRUE(TheOne().mMaterialManager->mProperties.Find("marker", found));
        EXPECT_EQ(TheOne().mMaterialManager->mProperties.Find("glow", found), alpha);
    }
    // Counting starts here, after the two bring-ups, so the 2 expected below stands for the two
    // CreateGameObjects calls.
    gEffectLoads = 0;
    mGame.mFlags |= kFlagNoSound;
    mGame.CreateGameObjects();
    mGame.CreateGameObjects();
    EXPECT_EQ(gEffectLoads, 2);
    gGameServices = {};
}

TEST_F(GameRendererTest, SoftwareStartsStayInSoftwareUntilHardwareIsChosen)
{
    // As the command line leaves it.
    mGame.mbNoHardware = true;
    // This flag decides the start. The restart below clears it alone, leaving mbNoHardware as it
    // is, and gets hardware.
    mGame.mFlags |= kFlagSoftware;
    mGame.InitializeRenderer();
    ASSERT_TRUE(mGame.IsRendererUp());
    EXPECT_FALSE(TheOne().mCurrentDriverInfo->isHardware);
    EXPECT_TRUE(TheOne().mSoftware);
    EXPECT_TRUE(mLog.Contains("hey!  i'm not allowed to run in hardware?"));
    // Software asked for at the start does not change the stored choice; compare the fallback
    // test, where failing hardware sets it to 0.
    EXPECT_EQ(mGame.mSettings->UseHardware, 1);

    // Started again with hardware chosen (a restart after the options screen), hardware it is.
    mGame.ShutDownRenderer();
    mLog.Reset();
    mGame.mFlags &= ~kFlagSoftware;
    mGame.InitializeRenderer();
    ASSERT_TRUE(mGame.IsRendererUp());
    EXPECT_TRUE(TheOne().mCurrentDriverInfo->isHardware);
    EXPECT_FALSE(mLog.Contains("hello?  is there any texture memory for me?"));

    // A second software start says both.
    mGame.ShutDownRenderer();
    // Cleared once for both software starts that follow, so the line looked for may come from
    // either.
    mLog.Reset();
    mGame.mFlags |= kFlagSoftware;
    mGame.InitializeRenderer();
    mGame.ShutDownRenderer();
    mGame.InitializeRenderer();
    EXPECT_TRUE(mLog.Contains("hello?  is there any texture memory for me?"));
    EXPECT_FALSE(TheOne().mCurrentDriverInfo->isHardware);
}

// The hook spoils the hardware attempt only, so one InitializeRenderer call goes through both:
// hardware fails, software succeeds, and the game's flag and the setting are changed to match.
TEST_F(GameRendererTest, HardwareThatCannotSetTheModeFallsBackToSoftware)
{
    gRendererStartHook = &StarveHardware;
    mGame.InitializeRenderer();
    ASSERT_TRUE(mGame.IsRendererUp());
    Renderer& r = TheOne();
    EXPECT_FALSE(r.mCurrentDriverInfo->isHardware);
    EXPECT_TRUE(r.mSoftware);
    EXPECT_TRUE(r.mNoHardware);
    EXPECT_TRUE(mGame.mFlags & kFlagSoftware);
    // The next start goes straight to software.
    EXPECT_EQ(mGame.mSettings->UseHardware, 0);
    EXPECT_TRUE(mLog.Contains("ouch!  couldn't get hardware to initialize properly, try software"));
    EXPECT_TRUE(mLog.Contains("you know, many cards don't support hardware in a window..."));
    EXPECT_NE(mGame.mCamera, nullptr);
    // One camera, not two: the failed hardware attempt must not leave its own behind.
    EXPECT_EQ(TerrainCameras(), 1);
    EXPECT_TRUE(mGame.RenderFrame());
}

// Here the hook spoils software too. A hardware start tries both and gives up with one message; a
// software start has nothing to fall back on and ends with another.
TEST_F(GameRendererTest, FailedBringUpLeavesTheErrorAndNoRenderer)
{
    struct Case
    {
        bool software;
        const char* lastWords;
    };
    const Case cases[] = {
        {false, "okay, okay, i quit.  maybe he doesn't have d3d installed or something"},
        {true, "hmmm...maybe he doesn't have d3d installed or something"},
    };
    gRendererStartHook = &LoseTheDisplay;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.software);
        mLog.Reset();
        // Emptied so that the second row cannot pass on the error text of the first.
        mGame.mErrorText = "";
        mGame.mFlags = c.software ? (mGame.mFlags | kFlagSoftware) : (mGame.mFlags & ~kFlagSoftware);
        mGame.InitializeRenderer();
        EXPECT_FALSE(mGame.mFlags & kFlagRendererUp);
        EXPECT_TRUE(mLog.Contains(c.lastWords));
        EXPECT_TRUE(mLog.Contains("InitializeRenderer() failed."));
        EXPECT_NE(std::string(mGame.mErrorText.CStr()).find("ERR_RendererFailed"), std::string::npos);
        EXPECT_FALSE(mGame.RenderFrame());
        // A game cannot be made without the renderer, and no sound starts for it.
        EXPECT_FALSE(mGame.CreateGameObjects());
        EXPECT_EQ(mGame.mSoundManager, nullptr);
    }
}

TEST_F(GameRendererTest, DeviceRebuildsReplaceTheMainCamera)
{
    mGame.InitializeRenderer();
    ASSERT_TRUE(mGame.IsRendererUp());
    Renderer& r = TheOne();
    // A window made much smaller rebuilds the buffers through the renderer's window filter.
    platform::WindowMessage size;
    size.mType = platform::WindowMessageType::Size;
    size.mX = 200;
    size.mY = 150;
    // Starts as true so that the check below shows the filter wrote false into it.
    bool failed = true;
    // True means that the renderer took the message. The rebuild deletes the old cameras, so the
    // game has to make its main camera again and keep mCamera pointing at the new one.
    EXPECT_TRUE(mGame.FilterMessage(size, failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(r.mBufferWidth, 200);
    ASSERT_NE(mGame.mCamera, nullptr);
    EXPECT_EQ(r.FindCamera(String("Terrain")), mGame.mCamera);
    EXPECT_EQ(TerrainCameras(), 1);

    // A mode switch is the second way to a rebuild; again the camera must be replaced, not added
    // to.
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    EXPECT_EQ(TerrainCameras(), 1);
    EXPECT_EQ(r.FindCamera(String("Terrain")), mGame.mCamera);
    EXPECT_TRUE(mGame.RenderFrame());

    // Input is not the renderer's.
    platform::WindowMessage key;
    key.mType = platform::WindowMessageType::KeyDown;
    EXPECT_FALSE(mGame.FilterMessage(key, failed));
    EXPECT_FALSE(failed);

    mGame.ShutDownRenderer();
    EXPECT_EQ(mGame.mCamera, nullptr);
    EXPECT_FALSE(mGame.IsRendererUp());
    // The message that was taken before is left alone now, since no renderer is up to resize.
    EXPECT_FALSE(mGame.FilterMessage(size, failed));
}

TEST_F(GameRendererTest, ARendererThatWentDownAfterAFailedSwitchTakesTheMainCameraWithIt)
{
    mGame.InitializeRenderer();
    ASSERT_NE(mGame.mCamera, nullptr);
    // A switch that fails after the device was made leaves it inactive; shutting down then deletes the
    // cameras without asking the game.
    TheOne().mDeviceActive = false;
    TheOne().Shutdown();
    // The renderer has already deleted the camera, so the game must let go of its pointer here;
    // the next start then makes exactly one new camera.
    mGame.ShutDownRenderer();
    EXPECT_EQ(mGame.mCamera, nullptr);
    mGame.InitializeRenderer();
    EXPECT_TRUE(mGame.IsRendererUp());
    EXPECT_EQ(TerrainCameras(), 1);
}

TEST_F(GameRendererTest, FramesAreDrawnOnlyWhileTheRendererIsUp)
{
    mGame.mStateMachine = new GameStateMachine(&mGame);
    mGame.mStateMachine->RegisterStates({});
    mGame.mStateMachine->SetState(Credits, true);
    // This frame runs with no renderer at all and must simply draw nothing.
    mGame.Tick();
    mGame.InitializeRenderer();
    ASSERT_TRUE(mGame.IsRendererUp());
    // Read after the bring-up, so that the difference counts just the two frames that follow.
    const uint32_t before = TheOne().mFrameNumber;
    mGame.Tick();
    mGame.Tick();
    EXPECT_EQ(TheOne().mFrameNumber, before + 2);
}

// Game objects with the demo sounds and music in the working folder.
TEST_F(GameRendererTest, BringUpMakesTheDefaultFontAndGameObjectsTheBitmapFonts)
{
    // The sheets must be in the working folder before the game objects are made, since the bitmap
    // fonts are loaded from them.
    for (const FontInfo& row : FontManager::kFonts)
    {
        tools::FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
        // Marks a block 3 wide and 2 high in the cell of 'A'. The width read back below is 3 + 2 =
        // 5: the marked columns and two more.
        sheet.Fill('A', 0, 0, 3, 2, tools::FontSheet::kBody);
        ASSERT_TRUE(sheet.Write(row.file));
    }
    mGame.mFlags |= kFlagNoSound;
    // No InitializeRenderer call comes first; making the game objects brings the renderer up.
    mGame.CreateGameObjects();
    ASSERT_TRUE(mGame.IsRendererUp());
    Renderer& renderer = TheOne();
    EXPECT_TRUE(renderer.mUseResolutionFolder);
    EXPECT_EQ(renderer.mResolutionFolder, ".\\VKB640x480\\");
    ASSERT_NE(renderer.mFonts, nullptr);
    // This font belongs to the renderer and is found by name in its map, apart from the bitmap
    // fonts of the font manager.
    const MappingPair<String, Font*>* entry = renderer.mFonts->Find("Default");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->mValue->IsCreated());
    EXPECT_NE(entry->mValue->GetGlyph('A'), nullptr);

    FontManager* fonts = mGame.mFontManager;
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(SmallFont, nullptr);
    EXPECT_TRUE(SmallFont->IsLoaded());
    EXPECT_EQ(SmallFont->GetHeight(), 13);
    EXPECT_EQ(LargeFont->GetHeight(), 55);
    EXPECT_EQ(SmallFont->GetCharWidth('A'), 3 + 2);
    // A second call keeps the manager it finds, so font pointers already handed out stay valid.
    mGame.CreateGameObjects();
    EXPECT_EQ(mGame.mFontManager, fonts);

    // SmallFont is a global that points into the manager's fonts, so it must become null together
    // with the manager.
    mGame.Shutdown();
    EXPECT_EQ(mGame.mFontManager, nullptr);
    EXPECT_EQ(SmallFont, nullptr);
}

// Adds what sound needs to the renderer fixture: demo sounds, two music tracks and a fixed clock
// that TearDown sets back to the real one.
class GameSoundTest : public GameRendererTest
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(tools::WriteDemoSounds("Sounds", {}, "Music", 2, error)) << error;
        platform::UseFixedClock(20);
        uint32_t notice = 0;
        // Empties the notices an earlier test may have left, so that a test sees only those of its
        // own music.
        while (platform::TakeMusicNotice(notice))
        {
        }
    }
    void TearDown() override { platform::UseRealClock(); }
};

// The calls build on one another: the first leaves sound out, the second adds it to a game whose
// renderer is already up, and the third keeps the manager that is there.
TEST_F(GameSoundTest, GameObjectsBringTheRendererAndSoundUpUnlessSoundIsOff)
{
    mGame.mFlags |= kFlagNoSound;
    mGame.CreateGameObjects();
    EXPECT_TRUE(mGame.IsRendererUp());
    EXPECT_EQ(mGame.mSoundManager, nullptr);

    mGame.mFlags &= ~kFlagNoSound;
    mGame.mSettings->SoundVolume = 7;
    mGame.CreateGameObjects();
    ASSERT_NE(mGame.mSoundManager, nullptr);
    EXPECT_TRUE(mGame.mSoundManager->HasDevice());
    SoundManager* first = mGame.mSoundManager;
    mGame.CreateGameObjects();
    EXPECT_EQ(mGame.mSoundManager, first);
    // What the sound manager changes is saved with the settings.
    mGame.mSoundManager->SetSoundVolume(3);
    mGame.Shutdown();
    // A fresh object shows what was stored, not what mGame.mSettings still holds in memory: 3 as
    // set through the manager, not the 7 given at the start.
    Settings reread;
    EXPECT_EQ(reread.SoundVolume, 3);
}

TEST_F(GameSoundTest, TheEndOfAMusicTrackReachesTheSoundManagerThroughTheWindow)
{
    mGame.CreateGameObjects();
    SoundManager* sound = mGame.mSoundManager;
    ASSERT_NE(sound, nullptr);
    CdAudio* cd = sound->GetDevice()->GetCdAudio();
    ASSERT_NE(cd, nullptr);
    // Clears the list with -1 entries and then fills places 0 and 5 only, so going on to the next
    // track has to skip the gap from 1 to 4.
    for (int i = 0; i < SoundManager::kPlaylistSize; ++i)
        sound->SetPlaylistEntry(i, -1);
    sound->SetPlaylistEntry(0, 2);
    sound->SetPlaylistEntry(5, 1);
    sound->PlayMusicTrack();
    ASSERT_EQ(cd->GetCurrentTrack(), 2);

    // A notice from another device, or one that did not succeed, changes nothing.
    mGame.OnTrackEnded(sound->GetCdDeviceId() + 1, 1);
    mGame.OnTrackEnded(sound->GetCdDeviceId(), 2);
    EXPECT_EQ(sound->GetPlaylistPosition(), 0);

    // Thirteen one-second updates carry the device past the end of the track, which leaves a music
    // notice.
    for (int second = 0; second < 13; ++second)
        sound->GetDevice()->Update(1.0f, false);
    // Moves the notice from the platform to the window, so the platform has none left to take. The
    // sound manager hears of it only when the messages are pumped.
    mGame.PostMusicNotices();
    uint32_t left = 0;
    EXPECT_FALSE(platform::TakeMusicNotice(left));
    PumpMessages(mGame, *mGame.mWindow);
    EXPECT_EQ(sound->GetPlaylistPosition(), 5);
    EXPECT_EQ(cd->GetCurrentTrack(), 1);
    EXPECT_TRUE(cd->IsPlaying());
}
}  // namespace

// A program that ends with its game's renderer still up (a benchmark or tool that never shuts it down) ends
// cleanly: the game's end shuts down a renderer that is still there. Run in a fresh program, so that no
// earlier test has made either first.
TEST(GameEndTest, AProgramEndingWithItsGamesRendererUpEndsCleanly)
{
    // In this style the child process runs the test program afresh instead of forking from the
    // present state, so the game and the renderer are first made inside the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of static objects, which is the part under test. A code of 2
    // tells a renderer that never came up from a crash on the way out.
    EXPECT_EXIT(
        {
            Game& game = TheGame();
            game.mSettings = new Settings();
            game.mWindow = CreateMainWindow(false, false);
            game.InitializeRenderer();
            std::exit(game.IsRendererUp() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}
