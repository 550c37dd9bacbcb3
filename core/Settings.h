// Every user preference, read from the settings file "Quorrin.ini" (section Quorrin) and written
// back to it: folders, names, ports, sound, mouse, camera, graphics detail and the key bindings.
#pragma once

#include <cstdint>

#include "core/KeyBindings.h"

class Settings
{
public:
    // Reads the default settings file.
    Settings();

    // A null name means "Quorrin.ini" in the working folder.
    void Load(const char* fileName);
    bool Save(const char* fileName) const;

    // Detail level 1..10 sets every detail value from its preset column; -1 marks the level custom.
    void SetDetailLevel(int level);
    void SetSpecialFX(int index);
    int FindSpecialFXPreset() const;
    void SetTerrainLOD(int index);
    int FindTerrainLODPreset() const;
    void SetModelLOD(int value);

    // Binds every action to its default key and saves.
    void ResetKeyBindings();
    // Binds every action to its default key (nothing saved).
    void ResetKeyMap();

    char CampaignPath[260];
    char ScenarioPath[260];
    char SavePath[260];
    char SoundPath[260];
    char TerrainPath[260];
    char MoviePath[260];
    char ModelPath[260];
    char TempPath[260];
    char LowRes[260];
    char HiRes[260];
    char CDDrive[32];
    char PlayerName[32];
    char GameName[32];
    char LastIPAddr[32];
    int32_t ConnectPort;
    int32_t AnnouncePort;
    int32_t Language;
    int32_t MusicOn;
    int32_t SoundVolume;
    int32_t MouseSpeed;
    int32_t CameraMode;
    int32_t InvertMouse;
    int32_t DetailLevel;
    int32_t TerrainLOD;
    int32_t SpecialFX;
    int32_t ModelLOD;
    uint8_t TerrainShadowsOn;
    uint8_t ModelShadowsOn;
    uint8_t FogOn;
    uint8_t CloudsOn;
    uint8_t HorizonCullOn;
    int32_t ScreenSize;
    int32_t UseHardware;
    int32_t UseAlpha;
    int32_t Resolution;
    float Gamma;
    uint8_t MipMapOn;
    int32_t ExtraGore;
    uint8_t WaterOn;
    uint8_t AntiAlias;
    uint8_t AmbientSound;
    int32_t DeadReckon;
    int32_t ForceAlpha;
    int32_t SubSample;
    // Threads the software rasterizer draws a frame on (1 to 16; 1 draws on the game's own thread).
    int32_t RasterThreads;
    // Action number bound to each key code, 0 for none.
    uint8_t KeyMap[kKeyCodeCount];
};

// The section and default file of the settings.
inline constexpr const char* kSettingsSection = "Quorrin";
inline constexpr const char* kSettingsFile = "Quorrin.ini";
inline constexpr int kMaxRasterThreads = 16;
