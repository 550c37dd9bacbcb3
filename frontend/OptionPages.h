// The audio and graphics option pages: their value entries preset from the settings when a page
// is built, and the choices written back to the settings and the sound manager when accepted.
#pragma once

class Menu;
class Settings;

// Item numbers of the value entries (labels and values are separate items).
constexpr int kAudioVolumeItem = 2;
constexpr int kAudioMusicItem = 4;
constexpr int kAudioAmbientItem = 6;
constexpr int kGraphicsDetailItem = 2;
constexpr int kGraphicsScreenSizeItem = 4;
constexpr int kGraphicsGammaItem = 6;
constexpr int kGraphicsLowResItem = 8;
constexpr int kGraphicsSoftwareItem = 10;
constexpr int kGraphicsAlphaItem = 12;
constexpr int kCustomTerrainItem = 2;
constexpr int kCustomEffectsItem = 4;
constexpr int kCustomModelItem = 6;
constexpr int kCustomTerrainShadowsItem = 8;
constexpr int kCustomModelShadowsItem = 10;
constexpr int kCustomFogItem = 12;
constexpr int kCustomCloudsItem = 14;
constexpr int kCustomWaterItem = 16;

constexpr int kGammaCount = 10;
extern const float kGammaTable[kGammaCount];

// Index of the gamma in the table (the first within 1/256, the step the settings file keeps), 3 (1.0) when
// none matches.
int GammaIndex(float gamma);

void PresetAudioOptions(Menu& menu, const Settings& settings);
// `lowResolution` and `software`: how the application runs now.
void PresetGraphicOptions(Menu& menu, const Settings& settings, bool lowResolution, bool software);
void PresetCustomGraphicOptions(Menu& menu, const Settings& settings);

void ApplyAudioOptions(const Menu& menu);
// Saves the page; a change of renderer, resolution or alpha is noted in the application and asks
// for the restart confirmation.
void ApplyGraphicOptions(const Menu& menu);
void ApplyCustomGraphicOptions(const Menu& menu);
