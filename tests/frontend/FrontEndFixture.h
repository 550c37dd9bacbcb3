// The application as the menu screens see it, in a fresh working folder: a headless renderer at
// 640 x 480 with fonts and menu bitmaps written by the tools' writers, the font manager, a sound
// manager on the null output over generated cues, the settings, the input and the state machine
// with the front end's handlers, and the shipped string table. Everything is taken down again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Input.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/StateHandlers.h"
#include "platform/gfx/WindowHandle.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileSystem.h"
#include "sound/Sound.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "tests/support/TempDir.h"
#include "tools/writers/FontBitmapWriter.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/SoundSynth.h"

namespace fronttest
{
inline bool NoDeviceCallback(int, int)
{
    return true;
}

inline bool NoDestroyCallback()
{
    return true;
}

using tools::SolidImage;

class FrontEnd : public testing::Test
{
protected:
    // The menu's bitmaps: a red bar 640 x 10, a green fringe 640 x 4 with a black (clear) left half,
    // a yellow marker 8 x 8.
    static constexpr int kBarHeight = 10;
    static constexpr int kFringeHeight = 4;
    static constexpr int kMarkerSize = 8;

    void SetUp() override
    {
        platform::UseFixedClock(20);
        ASSERT_TRUE(LoadStringTable(QUORRIN_CONTENT_DIR "/Quorrin.0"));
        WriteFonts();
        WriteMenuBitmaps();
        std::string error;
        std::vector<std::string> files = {"click.wav", "menuchange.wav", "backbutton.wav", "cancel.wav",
                                          "order.wav", "chat.wav",       "minimap.wav",    "nocando.wav"};
        ASSERT_TRUE(tools::WriteDemoSounds("Sounds", files, "Music", 1, error)) << error;

        Renderer& renderer = TheRenderer();
        ASSERT_TRUE(
            renderer.Initialize(0, platform::gfx::WindowHandle{}, &NoDeviceCallback, &NoDestroyCallback));
        ASSERT_TRUE(renderer.Window(640, 480));

        Game& game = TheGame();
        game.mFlags = 0;
        game.mSettings = new Settings();
        game.mStateMachine = new GameStateMachine(nullptr);
        game.mStateMachine->RegisterStates(FrontEndStateHandlers());
        game.mInput = new Input(*game.mSettings, nullptr, game);
        game.mFontManager = new FontManager(640);
        mSoundSettings.soundPath = "Sounds\\";
        game.mSoundManager = new SoundManager(mSoundSettings);
        ASSERT_TRUE(game.mSoundManager->Init(nullptr));
        InstallMenuServices(gGameServices);
        game.mMenu = new Menu();
        // The main menu does not start a game of its own here.
        game.mFlags |= kFlagGameLoaded;
        gRestart = 0;
    }

    void TearDown() override
    {
        Game& game = TheGame();
        delete game.mMenu;
        game.mMenu = nullptr;
        gGameServices.mMakeMenu = nullptr;
        gGameServices.mDestroyMenu = nullptr;
        gGameServices.mDrawMenu = nullptr;
        gGameServices.mIsMenuShown = nullptr;
        delete game.mSoundManager;
        game.mSoundManager = nullptr;
        delete game.mFontManager;
        game.mFontManager = nullptr;
        delete game.mInput;
        game.mInput = nullptr;
        delete game.mStateMachine;
        game.mStateMachine = nullptr;
        delete game.mSettings;
        game.mSettings = nullptr;
        game.mFlags = 0;
        gRestart = 0;
        TheRenderer().Shutdown();
        TheStringTable().Clear();
        platform::UseRealClock();
    }

    static void WriteFonts()
    {
        // Every glyph a block two pixels wide and the cell's height.
        for (const FontInfo& row : FontManager::kFonts)
        {
            tools::FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
            for (int c = row.first; c <= row.last; ++c)
                sheet.Fill(c, 0, 0, 2, row.cellHeight, tools::FontSheet::kBody);
            ASSERT_TRUE(platform::WriteFileAtomically(row.file, sheet.BmpBytes()));
        }
    }

    static void WriteMenuBitmaps()
    {
        ASSERT_TRUE(tools::WriteBmp24("MenuBar.bmp", SolidImage(640, kBarHeight, 0xFF0000)));
        tools::ImagePixels fringe = SolidImage(640, kFringeHeight, 0x00FF00);
        for (int y = 0; y < kFringeHeight; ++y)
        {
            for (int x = 0; x < 320; ++x)
            {
                for (int c = 0; c < 3; ++c)
                    fringe.bytes[(y * 640 + x) * 3 + c] = 0;
            }
        }
        ASSERT_TRUE(tools::WriteBmp24("MenuBarFringe.bmp", fringe));
        ASSERT_TRUE(tools::WriteBmp24("MenuSelect.bmp", SolidImage(kMarkerSize, kMarkerSize, 0xFFFF00)));
    }

    static Menu& TheMenu() { return *TheGame().mMenu; }
    static int State() { return TheGame().mStateMachine->GetState(); }
    static SoundManager& Sounds() { return *TheGame().mSoundManager; }

    static bool IsPlaying(SoundCueId cue)
    {
        Sound* sound = Sounds().GetCueSound(cue);
        return sound && sound->IsPlaying();
    }

    static void StopCues()
    {
        for (SoundCueId cue : {gCueClick, gCueMenuchange, gCueBackbutton, gCueNocando})
        {
            if (Sound* sound = Sounds().GetCueSound(cue))
                sound->Stop();
        }
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    SoundSettings mSoundSettings;
};
}  // namespace fronttest
