/*
 * Walks the front end's pages as a player would and checks the resulting state, the texts shown
 * and the settings kept. Tests begin at the main menu, move by choosing entries or sending keys,
 * and change values by stepping the selected entry. Settings given to the running game before a
 * page opens are what the page shows; a Settings object constructed afterwards reads back what was
 * saved. Changes that need a restart pass through a confirmation and are noted in the game until
 * then.
 */
#include "frontend/MenuInput.h"
#include "frontend/OptionPages.h"
#include "frontend/KeyPages.h"
#include "frontend/ScreenFlow.h"
#include "tests/frontend/FrontEndFixture.h"

namespace
{
// Key codes as ExecuteFrontEndAction takes them. The tests also send 1, which goes back one page.
constexpr uint32_t kEnter = 28;
constexpr uint32_t kLeft = 203;
constexpr uint32_t kRight = 205;

class ScreenFlow : public fronttest::FrontEnd
{
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        TheGame().mStateMachine->SetState(MainMenu, true);
    }

    // Chooses the entry: selects it and presses Enter.
    static void Choose(int choice)
    {
        // The selection is set directly, so no arrow keys are needed to reach the entry; Enter
        // then acts on whatever is selected.
        TheMenu().SetSelection(choice);
        ExecuteFrontEndAction(kEnter);
    }

    // Steps the value of the entry (a choice) by `steps`, right when positive.
    static void Step(int choice, int steps)
    {
        // Selected once, as left and right change the value and not the selection. Steps of -3
        // send three lefts, 0 sends nothing.
        TheMenu().SetSelection(choice);
        for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
            ExecuteFrontEndAction(steps < 0 ? kLeft : kRight);
    }

    // The running game's settings, which the pages read and change, as opposed to the copies the
    // tests construct to see what was saved.
    static Settings& TheSettings() { return *TheGame().mSettings; }
};

TEST_F(ScreenFlow, TheMainMenuLeadsToTheOptionsAndTheQuitConfirmation)
{
    EXPECT_EQ(TheGame().mStateMachine->GetHistoryCount(), 0u) << "the main menu clears the history";
    // Choices past the entries choose nothing.
    for (int choice : {5, -1})
    {
        ActivateMenuItem(choice);
        EXPECT_EQ(State(), MainMenu) << choice;
    }
    for (const auto& [choice, next] : {std::pair{0, Campaign}, {1, Multiplayer}, {3, Credits}})
    {
        ActivateMenuItem(choice);
        EXPECT_EQ(State(), next) << choice;
        ExecuteFrontEndAction(1);
        EXPECT_EQ(State(), MainMenu) << choice;
    }
    ActivateMenuItem(2);
    EXPECT_EQ(State(), Options);
    ActivateMenuItem(4);
    EXPECT_EQ(State(), MultiplayerOptions);
    ExecuteFrontEndAction(1);
    EXPECT_EQ(State(), Options);
    // The key pages get their keys through KeyPageKeyDown, so going back from them is tested by
    // that route.
    for (const auto& [choice, page] : {std::pair{2, CustomizeKeys1}, {3, CustomizeKeys2}})
    {
        ActivateMenuItem(choice);
        EXPECT_EQ(State(), page) << choice;
        KeyPageKeyDown(1);
        EXPECT_EQ(State(), Options) << choice;
    }
    ExecuteFrontEndAction(1);
    EXPECT_EQ(State(), MainMenu);

    ActivateMenuItem(4);
    EXPECT_EQ(State(), QuitConfirm);
    // Entry 1 declines and returns to the main menu; entry 0 quits.
    ActivateMenuItem(1);
    EXPECT_EQ(State(), MainMenu);
    ActivateMenuItem(4);
    ActivateMenuItem(0);
    EXPECT_EQ(State(), Quit);
}

TEST_F(ScreenFlow, TheAudioPageShowsTheSettingsAndSavesItsChoices)
{
    Settings& settings = TheSettings();
    // Set before the page opens, because the texts are checked as soon as it is built.
    settings.SoundVolume = 6;
    settings.MusicOn = 0;
    settings.AmbientSound = 1;
    ActivateMenuItem(2);
    ActivateMenuItem(0);
    ASSERT_EQ(State(), OptionAudio);
    Menu& menu = TheMenu();
    EXPECT_STREQ(menu.GetItemText(kAudioVolumeItem), "6");
    EXPECT_STREQ(menu.GetItemText(kAudioMusicItem), "Off");
    EXPECT_STREQ(menu.GetItemText(kAudioAmbientItem), "On");

    // Volume goes from 6 to 8, music from Off to On and ambient sound from On to Off. Nothing is
    // checked as saved until entry 3 accepts the page.
    Step(0, 2);
    Step(1, -1);
    Step(2, 1);
    EXPECT_STREQ(menu.GetItemText(kAudioVolumeItem), "8");
    Choose(3);
    EXPECT_EQ(State(), Options);

    // Accepting must reach both the sound side, recorded by the fixture, and the stored settings.
    EXPECT_EQ(mSoundSettings.soundVolume, 8);
    EXPECT_TRUE(mSoundSettings.musicOn);
    EXPECT_FALSE(mSoundSettings.ambientSound);
    const Settings saved;
    EXPECT_EQ(saved.SoundVolume, 8);
    EXPECT_EQ(saved.MusicOn, 1);
    EXPECT_EQ(saved.AmbientSound, 0);
}

TEST_F(ScreenFlow, TheGraphicsPageShowsTheSettingsAndHowTheGameRuns)
{
    Settings& settings = TheSettings();
    // The texts are in page order: detail level, screen size, gamma, resolution, renderer, alpha.
    // Detail level -1 shows as Custom.
    const struct
    {
        int detail;
        float gamma;
        uint32_t flags;
        int useAlpha;
        const char* texts[6];
    } cases[] = {
        {-1, 1.7f, kFlagLowResolution, 1, {"Custom", "10", "1.0", "320 x 240", "Hardware", "On"}},
        {4, 2.5f, kFlagSoftware, 0, {"4", "10", "2.5", "640 x 480", "Software", "Off"}},
        // Gammas as the settings file gives them back (in 256ths, cut short): 0.9, 1.1 and 1.3 saved.
        {7, 230.0f / 256.0f, 0, 1, {"7", "10", "0.9", "640 x 480", "Hardware", "On"}},
        {7, 281.0f / 256.0f, 0, 1, {"7", "10", "1.1", "640 x 480", "Hardware", "On"}},
        {7, 332.0f / 256.0f, 0, 1, {"7", "10", "1.3", "640 x 480", "Hardware", "On"}},
    };
    for (const auto& c : cases)
    {
        settings.DetailLevel = c.detail;
        settings.ScreenSize = 10;
        // The gamma need not equal an offered value exactly: 1.1 times 256 is 281.6, cut to 281,
        // which gives about 1.098 and must still show as 1.1.
        settings.Gamma = c.gamma;
        settings.UseAlpha = c.useAlpha;
        // Resolution and renderer are shown from the flags the game runs with, not from the
        // settings, so they are set here.
        TheGame().mFlags = kFlagGameLoaded | c.flags;
        TheGame().mStateMachine->SetState(OptionGraphics, true);
        // The values are every second item, from 2 to 12.
        for (int i = 0; i < 6; ++i)
            EXPECT_STREQ(TheMenu().GetItemText(2 + 2 * i), c.texts[i]) << c.detail << " item " << 2 + 2 * i;
        TheGame().mStateMachine->GoBack();
    }
}

TEST_F(ScreenFlow, ChangingOnlyTheScreenSizeSavesWithoutARestart)
{
    TheSettings().SetDetailLevel(5);
    TheSettings().ScreenSize = 10;
    TheSettings().Gamma = 1.0f;
    ActivateMenuItem(2);
    ActivateMenuItem(1);
    ASSERT_EQ(State(), OptionGraphics);
    // Three steps left take the screen size from 10 to 7. The two steps right on gamma go from 1.0
    // to 1.3, so its steps are not an even 0.1.
    Step(1, -3);
    Step(2, 2);
    Choose(7);
    EXPECT_EQ(State(), Options);
    EXPECT_EQ(gRestart, 0);
    const Settings saved;
    EXPECT_EQ(saved.ScreenSize, 7);
    // Gamma is stored in 256ths, so 1.3 comes back as 332/256, about 1.297; hence the tolerance.
    EXPECT_NEAR(saved.Gamma, 1.3f, 0.01f);
    EXPECT_EQ(saved.DetailLevel, 5);
}

TEST_F(ScreenFlow, ChangingTheRendererAsksForARestartAndConfirmingQuitsToRestart)
{
    TheSettings().UseAlpha = 1;
    TheSettings().UseHardware = 1;
    ActivateMenuItem(2);
    ActivateMenuItem(1);
    Step(4, 1);  // software
    Choose(7);
    ASSERT_EQ(State(), GraphicChangeConfirm);
    Game& game = TheGame();
    // While the confirmation is open the choices wait in the game's pending fields.
    EXPECT_EQ(game.mPendingUseHardware, 0);
    EXPECT_EQ(game.mPendingUseAlpha, 1);
    EXPECT_EQ(game.mPendingLowRes, 0);

    // Cancel goes back to the page; confirming notes the choices and quits for the restart.
    Choose(1);
    EXPECT_EQ(State(), OptionGraphics);
    EXPECT_EQ(gRestart, 0);
    Step(3, 1);  // 320 x 240
    Choose(7);
    ASSERT_EQ(State(), GraphicChangeConfirm);
    Choose(0);
    EXPECT_EQ(State(), Quit);
    EXPECT_EQ(gRestart, 1);
    // Cancelling dropped the software choice, so the resolution picked afterwards is the change
    // that remains.
    EXPECT_EQ(TheSettings().UseHardware, 1);
    EXPECT_EQ(TheSettings().Resolution, 1);
    EXPECT_EQ(TheSettings().UseAlpha, 1);
}

TEST_F(ScreenFlow, AcceptingTheCustomDetailLevelKeepsTheCustomValues)
{
    Settings& settings = TheSettings();
    settings.SetDetailLevel(3);
    // Changing one detail value by hand takes the settings off their preset, which sets the level
    // to -1.
    settings.SetTerrainLOD(9);
    ASSERT_EQ(settings.DetailLevel, -1);
    const int terrain = settings.TerrainLOD;
    ActivateMenuItem(2);
    ActivateMenuItem(1);
    EXPECT_STREQ(TheMenu().GetItemText(kGraphicsDetailItem), "Custom");
    // Accepting applies the level shown; for Custom no preset may be applied, or the terrain value
    // would be overwritten.
    Choose(7);
    EXPECT_EQ(State(), Options);
    EXPECT_EQ(settings.DetailLevel, -1);
    EXPECT_EQ(settings.TerrainLOD, terrain);
}

TEST_F(ScreenFlow, TheDetailEntryOpensTheCustomPageOnlyAtTheCustomLevel)
{
    TheSettings().SetDetailLevel(4);
    ActivateMenuItem(2);
    ActivateMenuItem(1);
    Choose(0);
    EXPECT_EQ(State(), OptionGraphics);
    // Custom stands just below level 1: 4, 3, 2, 1, Custom.
    Step(0, -4);
    EXPECT_STREQ(TheMenu().GetItemText(kGraphicsDetailItem), "Custom");
    Choose(0);
    EXPECT_EQ(State(), OptionCustomGraphic);

    // The defaults entry rebuilds the page at level 7.
    TheGame().mStateMachine->GoBack();
    Choose(6);
    EXPECT_EQ(State(), OptionGraphics);
    EXPECT_EQ(TheSettings().DetailLevel, 7);
    EXPECT_STREQ(TheMenu().GetItemText(kGraphicsDetailItem), "7");
    TheGame().mStateMachine->GoBack();
    EXPECT_EQ(State(), Options) << "the rebuilt page stands where the old one stood";
}

TEST_F(ScreenFlow, TheCustomPageShowsAndSavesEveryDetailValue)
{
    Settings& settings = TheSettings();
    settings.SetDetailLevel(10);
    settings.FogOn = 1;
    settings.WaterOn = 0;
    ActivateMenuItem(2);
    ActivateMenuItem(1);
    // Opened directly, since at level 10 the detail entry would not lead here.
    TheGame().mStateMachine->SetState(OptionCustomGraphic, true);
    Menu& menu = TheMenu();
    // Terrain is shown as the index of the matching preset, while the model value is itself the
    // index.
    EXPECT_EQ(menu.GetValueIndex(kCustomTerrainItem), settings.FindTerrainLODPreset());
    EXPECT_EQ(menu.GetValueIndex(kCustomModelItem), settings.ModelLOD);
    EXPECT_STREQ(menu.GetItemText(kCustomFogItem), "On");
    EXPECT_STREQ(menu.GetItemText(kCustomWaterItem), "Off");

    // Fog goes from On to Off and water from Off to On with the same key, so a two-value choice
    // wraps round.
    Step(5, 1);  // fog off
    Step(7, 1);  // water on
    Choose(9);
    EXPECT_EQ(State(), Options) << "back past the graphics page";
    const Settings saved;
    EXPECT_EQ(saved.FogOn, 0);
    EXPECT_EQ(saved.WaterOn, 1);
    // The changed values no longer match level 10, so the level becomes custom.
    EXPECT_EQ(saved.DetailLevel, -1);

    // Accepting what is shown changes nothing and keeps the level.
    settings.SetDetailLevel(6);
    // The graphics page is opened first so that it lies beneath the custom page, as accepting goes
    // back past it.
    TheGame().mStateMachine->SetState(OptionGraphics, true);
    TheGame().mStateMachine->SetState(OptionCustomGraphic, true);
    Choose(9);
    EXPECT_EQ(TheSettings().DetailLevel, 6);

    TheGame().mStateMachine->SetState(OptionCustomGraphic, true);
    // Entry 8 restores the defaults, level 7, and stays on the custom page.
    Choose(8);
    EXPECT_EQ(State(), OptionCustomGraphic);
    EXPECT_EQ(TheSettings().DetailLevel, 7);
}
}  // namespace
