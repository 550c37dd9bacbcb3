/*
 * Carries option values between the settings and the value entries of three menu pages. The Preset
 * functions turn settings into value indices when a page is built, and the Apply functions read
 * the accepted choices back, so both directions must agree on what an index means. Audio and
 * custom graphics choices go into the settings and are saved. Renderer, resolution and alpha are
 * left pending in the game instead, until the confirmation screen is answered.
 */
#include "frontend/OptionPages.h"

#include <cmath>
#include <cstdlib>

#include "app/Game.h"
#include "core/Settings.h"
#include "frontend/Menu.h"
#include "sound/SoundManager.h"

const float kGammaTable[kGammaCount] = {0.5f, 0.7f, 0.9f, 1.0f, 1.1f, 1.3f, 1.5f, 2.0f, 2.5f, 3.0f};

namespace
{
void Preset(Menu& menu, int item, int index)
{
    menu.SetValueIndex(item, index);
    menu.ShowValue(item);
}

// Value entries of on/off pages list "on" first.
bool IsOn(const Menu& menu, int item)
{
    return menu.GetValueIndex(item) == 0;
}
}  // namespace

int GammaIndex(float gamma)
{
    // The settings file keeps the gamma in steps of 1/256 (0.9 comes back as 0.898): an entry matches
    // within one step.
    constexpr float kStoredStep = 1.0f / 256.0f;
    for (int i = 0; i < kGammaCount; ++i)
    {
        // A stored 0.898 is 0.002 away from 0.9, less than the step of about 0.0039, so it gives
        // index 2. Table entries lie at least 0.1 apart, so no gamma can match two of them.
        if (std::fabs(kGammaTable[i] - gamma) < kStoredStep)
            return i;
    }
    // A gamma between the entries, such as 1.2, is shown as 1.0, and accepting the page then
    // stores 1.0.
    return 3;
}

void PresetAudioOptions(Menu& menu, const Settings& settings)
{
    Preset(menu, kAudioVolumeItem, settings.SoundVolume);
    Preset(menu, kAudioMusicItem, settings.MusicOn ? 0 : 1);
    Preset(menu, kAudioAmbientItem, settings.AmbientSound ? 0 : 1);
}

void PresetGraphicOptions(Menu& menu, const Settings& settings, bool lowResolution, bool software)
{
    // A negative level means custom values (ApplyCustomGraphicOptions sets -1) and shares index 0,
    // the custom entry.
    Preset(menu, kGraphicsDetailItem, settings.DetailLevel < 0 ? 0 : settings.DetailLevel);
    // Sizes count from 1 and indices from 0: size 3 is index 2, and ApplyGraphicOptions adds the 1
    // back.
    Preset(menu, kGraphicsScreenSizeItem, settings.ScreenSize - 1);
    Preset(menu, kGraphicsGammaItem, GammaIndex(settings.Gamma));
    Preset(menu, kGraphicsLowResItem, lowResolution ? 1 : 0);
    Preset(menu, kGraphicsSoftwareItem, software ? 1 : 0);
    Preset(menu, kGraphicsAlphaItem, settings.UseAlpha ? 0 : 1);
}

void PresetCustomGraphicOptions(Menu& menu, const Settings& settings)
{
    Preset(menu, kCustomTerrainItem, settings.FindTerrainLODPreset());
    Preset(menu, kCustomEffectsItem, settings.FindSpecialFXPreset());
    Preset(menu, kCustomModelItem, settings.ModelLOD);
    Preset(menu, kCustomTerrainShadowsItem, settings.TerrainShadowsOn ? 0 : 1);
    Preset(menu, kCustomModelShadowsItem, settings.ModelShadowsOn ? 0 : 1);
    Preset(menu, kCustomFogItem, settings.FogOn ? 0 : 1);
    Preset(menu, kCustomCloudsItem, settings.CloudsOn ? 0 : 1);
    // Water lists "off" first, unlike the switches above, so index 1 means on; the Apply side
    // reads it without IsOn for that reason.
    Preset(menu, kCustomWaterItem, settings.WaterOn ? 1 : 0);
}

void ApplyAudioOptions(const Menu& menu)
{
    Game& game = TheGame();
    // Read from the entry's text, not its index; atoi gives 0 when the text does not begin with a
    // number.
    const int volume = std::atoi(menu.GetItemText(kAudioVolumeItem));
    const bool music = IsOn(menu, kAudioMusicItem);
    const bool ambient = IsOn(menu, kAudioAmbientItem);
    if (SoundManager* sound = game.mSoundManager)
    {
        sound->SetSoundVolume(volume);
        sound->SetMusicOn(music);
        sound->SetAmbientSound(ambient);
    }
    if (!game.mSettings)
        return;
    // The sound manager keeps its own copy: the settings file gets the choices themselves.
    game.mSettings->SoundVolume = volume < 0 ? 0 : (volume > 10 ? 10 : volume);
    game.mSettings->MusicOn = music ? 1 : 0;
    game.mSettings->AmbientSound = ambient ? 1 : 0;
    game.mSettings->Save(nullptr);
}

void ApplyGraphicOptions(const Menu& menu)
{
    Game& game = TheGame();
    Settings& settings = *game.mSettings;
    // Kept before it is overwritten, so that the new size is put to use just when it differs.
    const int screenSize = settings.ScreenSize;
    settings.ScreenSize = menu.GetValueIndex(kGraphicsScreenSizeItem) + 1;
    if (settings.ScreenSize != screenSize)
        game.UseScreenSizeSetting();
    // The first detail value is the custom level, which keeps the custom values.
    if (const int level = menu.GetValueIndex(kGraphicsDetailItem); level > 0)
        settings.SetDetailLevel(level);
    const int gamma = menu.GetValueIndex(kGraphicsGammaItem);
    // An index outside the table falls back to entry 3, gamma 1.0.
    settings.Gamma = kGammaTable[gamma >= 0 && gamma < kGammaCount ? gamma : 3];
    settings.Save(nullptr);

    const bool alpha = menu.GetValueIndex(kGraphicsAlphaItem) == 0;
    const bool lowResolution = menu.GetValueIndex(kGraphicsLowResItem) == 1;
    const bool hardware = menu.GetValueIndex(kGraphicsSoftwareItem) == 0;
    const bool runsLowResolution = (game.mFlags & kFlagLowResolution) != 0;
    const bool runsSoftware = (game.mFlags & kFlagSoftware) != 0;
    // The renderer and resolution are compared with how the game runs now. Running in hardware
    // with software chosen, runsSoftware is false and !hardware true, so the confirmation opens.
    if ((settings.UseAlpha != 0) == alpha && runsLowResolution == lowResolution && runsSoftware == !hardware)
        return;
    game.mPendingUseAlpha = alpha ? 1 : 0;
    game.mPendingLowRes = lowResolution ? 1 : 0;
    game.mPendingUseHardware = hardware ? 1 : 0;
    game.mStateMachine->SetState(GraphicChangeConfirm, true);
}

void ApplyCustomGraphicOptions(const Menu& menu)
{
    Settings& settings = *TheGame().mSettings;
    settings.SetTerrainLOD(menu.GetValueIndex(kCustomTerrainItem));
    settings.SetSpecialFX(menu.GetValueIndex(kCustomEffectsItem));
    settings.SetModelLOD(menu.GetValueIndex(kCustomModelItem));
    // Each entry refers to the field in the settings itself, so writing through it changes the
    // settings directly.
    const struct
    {
        uint8_t& setting;
        bool on;
    } switches[] = {
        {settings.TerrainShadowsOn, IsOn(menu, kCustomTerrainShadowsItem)},
        {settings.ModelShadowsOn, IsOn(menu, kCustomModelShadowsItem)},
        {settings.FogOn, IsOn(menu, kCustomFogItem)},
        {settings.CloudsOn, IsOn(menu, kCustomCloudsItem)},
        {settings.WaterOn, menu.GetValueIndex(kCustomWaterItem) != 0},
    };
    for (const auto& s : switches)
    {
        // Just a real change makes the level custom: with fog on and "on" chosen, DetailLevel
        // stays as it is.
        if ((s.setting != 0) == s.on)
            continue;
        s.setting = s.on ? 1 : 0;
        settings.DetailLevel = -1;
    }
    settings.Save(nullptr);
}
