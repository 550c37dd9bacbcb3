/*
 * Moves the game's options between the settings file and plain fields, and keeps the detail
 * presets and key bindings consistent. Load reads each value with a default and brings many of
 * them into range; Save reads the file again, sets the values in it and writes it back. Key
 * bindings are stored in the file by action name but held in KeyMap by key code, so both
 * directions go through the binding table. The detail setters share one preset table, and a value
 * changed on its own sets DetailLevel to -1, meaning that no preset applies.
 */
#include "core/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Debugger.h"
#include "platform/sys/Profile.h"

namespace
{
// Detail presets, one row per value, one column per level 1..10.
enum PresetRow
{
    // These values index the rows of kPresets, so a new row must go at the same place in both.
    kPresetTerrainLOD,
    kPresetSpecialFX,
    kPresetClouds,
    kPresetFog,
    kPresetModelLOD,
    kPresetTerrainShadows,
    kPresetModelShadows,
    kPresetWater,
    kPresetHorizonCull,
    kPresetRows
};

// TerrainLOD runs against the level, 9 at level 1 and 0 at level 10, so its smallest value stands
// in the last column. Code that takes its range from the row must swap the ends.
constexpr int kPresets[kPresetRows][10] = {
    {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},   // TerrainLOD
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},  // SpecialFX
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1},   // CloudsOn
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1},   // FogOn
    {0, 0, 0, 1, 1, 1, 2, 2, 2, 2},   // ModelLOD
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1},   // TerrainShadowsOn
    {0, 0, 0, 0, 0, 0, 1, 1, 1, 1},   // ModelShadowsOn
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 1},   // WaterOn
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 0},   // HorizonCullOn
};

// Gives the first column holding the value, and also 0 when none does. It inverts a column choice
// only in rows without repeats, such as TerrainLOD and SpecialFX; in the ModelLOD row, 2 would
// give column 6 for levels 7 to 10 alike.
int FindInRow(PresetRow row, int value)
{
    for (int i = 0; i < 10; ++i)
    {
        if (kPresets[row][i] == value)
            return i;
    }
    return 0;
}

// An action whose key was taken by another action is written with this code, which reads back
// as "no key" instead of letting the file's older code rebind it.
constexpr int kUnboundCode = -1;

// Holds a reference, so the profile file must outlive it.
struct Access
{
    const platform::ProfileFile& mFile;

    void Text(const char* key, const char* defaultValue, char* out, std::size_t size) const
    {
        mFile.GetString(kSettingsSection, key, defaultValue, out, size);
    }
    int Int(const char* key, int defaultValue) const
    {
        return mFile.GetInt(kSettingsSection, key, defaultValue);
    }
    // Only exactly 1 counts as on; a 2 or -1 in the file reads as off.
    uint8_t Flag(const char* key, int defaultValue) const { return Int(key, defaultValue) == 1 ? 1 : 0; }
};
}  // namespace

Settings::Settings()
{
    Load(nullptr);
}

// A failed read does not stop the load: every field is still assigned, from the defaults.
void Settings::Load(const char* fileName)
{
    const char* name = fileName ? fileName : kSettingsFile;
    platform::ProfileFile file;
    if (!file.Load(name))
        LogLine("Cannot read the settings file ", name, "; using the defaults");
    const Access in{file};

    in.Text("CampaignPath", ".\\Campaign\\", CampaignPath, sizeof(CampaignPath));
    in.Text("ScenarioPath", ".\\Scenarios\\", ScenarioPath, sizeof(ScenarioPath));
    in.Text("SavePath", ".\\Save\\", SavePath, sizeof(SavePath));
    in.Text("SoundPath", ".\\Sounds\\", SoundPath, sizeof(SoundPath));
    in.Text("TerrainPath", ".\\Terrain\\", TerrainPath, sizeof(TerrainPath));
    in.Text("MoviePath", ".\\Movies\\", MoviePath, sizeof(MoviePath));
    in.Text("ModelPath", ".\\Models\\", ModelPath, sizeof(ModelPath));
    in.Text("TempPath", ".\\Temp\\", TempPath, sizeof(TempPath));
    in.Text("LowRes", ".\\VKB320x240\\", LowRes, sizeof(LowRes));
    in.Text("HiRes", ".\\VKB640x480\\", HiRes, sizeof(HiRes));
    in.Text("CDDrive", "c:", CDDrive, sizeof(CDDrive));
    in.Text("PlayerName", "Your Name", PlayerName, sizeof(PlayerName));
    in.Text("GameName", "Your Name", GameName, sizeof(GameName));
    in.Text("LastIPAddr", "000.000.000.000", LastIPAddr, sizeof(LastIPAddr));
    ConnectPort = in.Int("ConnectPort", 2346);
    AnnouncePort = in.Int("AnnouncePort", 2347);
    Language = in.Int("Language", 0);
    MusicOn = in.Int("MusicOn", 1);
    // Values the option pages show are kept to what they can show: a page would otherwise show its first
    // value and write that back when accepted, though the game used another.
    SoundVolume = std::clamp(in.Int("SoundVolume", 10), 0, 10);
    MouseSpeed = std::clamp(in.Int("MouseSpeed", 5), 1, 10);
    // The remainder keeps the sign of a negative number, hence the second step: -1 gives -1, then
    // 2, and 7 gives 1.
    CameraMode = ((in.Int("CameraMode", 1) % 3) + 3) % 3;
    InvertMouse = in.Int("InvertMouse", 0);
    // The level is only stored, without applying its preset, because each detail value has its own
    // key and may differ from the preset.
    DetailLevel = in.Int("DetailLevel", 7);
    if (DetailLevel < 1 || DetailLevel > 10)
        DetailLevel = -1;
    // The row descends, so column 9 gives the lower bound 0 and column 0 the upper bound 9.
    TerrainLOD =
        std::clamp(in.Int("TerrainLOD", 3), kPresets[kPresetTerrainLOD][9], kPresets[kPresetTerrainLOD][0]);
    SpecialFX =
        std::clamp(in.Int("SpecialFX", 10), kPresets[kPresetSpecialFX][0], kPresets[kPresetSpecialFX][9]);
    ModelLOD = std::clamp(in.Int("ModelLOD", 2), 0, 2);
    TerrainShadowsOn = in.Flag("TerrainShadowsOn", 1);
    ModelShadowsOn = in.Flag("ModelShadowsOn", 1);
    FogOn = in.Flag("FogOn", 1);
    CloudsOn = in.Flag("CloudsOn", 1);
    HorizonCullOn = in.Flag("HorizonCullOn", 1);
    ScreenSize = std::clamp(in.Int("ScreenSize", 10), 1, 10);
    UseHardware = in.Int("UseHardware", 1);
    UseAlpha = in.Int("UseAlpha", 1);
    Resolution = in.Int("Resolution", 0);
    // The file holds gamma in whole 256ths: 256 is 1.0 and 384 is 1.5.
    Gamma = static_cast<float>(in.Int("Gamma", 256)) / 256.0f;
    MipMapOn = in.Flag("MipMapOn", 0);
    ExtraGore = in.Int("ExtraGore", 0);
    WaterOn = in.Flag("WaterOn", 1);
    AntiAlias = in.Flag("AntiAlias", 0);
    AmbientSound = in.Flag("AmbientSound", 1);
    DeadReckon = std::clamp(in.Int("DeadReckon", 0), 0, 9);
    ForceAlpha = in.Int("ForceAlpha", 0);
    SubSample = in.Int("SubSample", 0);
    RasterThreads = std::clamp(in.Int("RasterThreads", 1), 1, kMaxRasterThreads);

    std::memset(KeyMap, 0, sizeof(KeyMap));
    // A code outside 0..1023, such as the -1 of an unbound action, leaves the action without a
    // key.
    for (const KeyBinding& row : KeyBindingTable())
    {
        const int code = in.Int(row.mName, row.mDefaultCode);
        if (code >= 0 && code < kKeyCodeCount)
            KeyMap[code] = static_cast<uint8_t>(row.mAction);
    }
}

bool Settings::Save(const char* fileName) const
{
    const char* name = fileName ? fileName : kSettingsFile;
    platform::ProfileFile file;
    // The present contents are read first so that entries not set below, such as CDDrive, are
    // kept.
    if (!file.Load(name))
    {
        // An unreadable file is left as it is rather than replaced by the settings alone.
        LogLine("Cannot read the settings file ", name, "; the settings are not saved");
        return false;
    }
    const auto text = [&](const char* key, const char* value)
    { file.SetString(kSettingsSection, key, value); };
    const auto number = [&](const char* key, long long value) { text(key, std::to_string(value).c_str()); };

    text("CampaignPath", CampaignPath);
    text("ScenarioPath", ScenarioPath);
    text("SavePath", SavePath);
    text("SoundPath", SoundPath);
    text("TerrainPath", TerrainPath);
    text("MoviePath", MoviePath);
    text("ModelPath", ModelPath);
    text("TempPath", TempPath);
    text("LowRes", LowRes);
    text("HiRes", HiRes);
    text("PlayerName", PlayerName);
    text("GameName", GameName);
    text("LastIPAddr", LastIPAddr);
    number("ConnectPort", ConnectPort);
    number("AnnouncePort", AnnouncePort);
    number("Language", Language);
    number("MusicOn", MusicOn);
    number("SoundVolume", SoundVolume);
    number("MouseSpeed", MouseSpeed);
    number("CameraMode", CameraMode);
    number("InvertMouse", InvertMouse);
    number("DetailLevel", DetailLevel);
    number("TerrainLOD", TerrainLOD);
    number("SpecialFX", SpecialFX);
    number("ModelLOD", ModelLOD);
    number("TerrainShadowsOn", TerrainShadowsOn);
    number("ModelShadowsOn", ModelShadowsOn);
    number("FogOn", FogOn);
    number("CloudsOn", CloudsOn);
    number("HorizonCullOn", HorizonCullOn);
    number("ScreenSize", ScreenSize);
    number("UseHardware", UseHardware);
    number("UseAlpha", UseAlpha);
    number("Resolution", Resolution);
    // The fraction is cut off, not rounded: a gamma of 1.3 is 332.8 and is written as 332, which
    // reads back as 1.296875.
    number("Gamma", static_cast<long long>(std::trunc(static_cast<double>(Gamma) * 256.0)));
    number("MipMapOn", MipMapOn);
    number("ExtraGore", ExtraGore);
    number("WaterOn", WaterOn);
    number("AntiAlias", AntiAlias);
    number("AmbientSound", AmbientSound);
    number("DeadReckon", DeadReckon);
    number("ForceAlpha", ForceAlpha);
    number("SubSample", SubSample);
    number("RasterThreads", RasterThreads);

    const std::span<const KeyBinding> rows = KeyBindingTable();
    // Actions without a key need their own pass, since the walk over KeyMap below meets only those
    // that have one.
    for (const KeyBinding& row : rows)
    {
        bool bound = false;
        for (int code = 0; code < kKeyCodeCount && !bound; ++code)
            bound = KeyMap[code] == row.mAction;
        if (!bound)
            number(row.mName, kUnboundCode);
    }
    // An action on two keys is set twice under its one name, the lower code first.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        if (KeyMap[code] == 0)
            continue;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const KeyBinding& r) { return r.mAction == KeyMap[code]; });
        if (row != rows.end())
            number(row->mName, code);
    }
    if (!file.Save(name))
    {
        LogLine("Cannot write the settings file ", name);
        return false;
    }
    return true;
}

// A level outside 1..10 is clamped, except -1, which marks the detail as custom and leaves the
// separate values as they are.
void Settings::SetDetailLevel(int level)
{
    if (level == -1)
    {
        DetailLevel = -1;
        return;
    }
    DetailLevel = std::clamp(level, 1, 10);
    // Level 7 uses column 6: TerrainLOD 3, SpecialFX 7 and ModelLOD 2.
    const int column = DetailLevel - 1;
    TerrainLOD = kPresets[kPresetTerrainLOD][column];
    SpecialFX = kPresets[kPresetSpecialFX][column];
    CloudsOn = static_cast<uint8_t>(kPresets[kPresetClouds][column]);
    FogOn = static_cast<uint8_t>(kPresets[kPresetFog][column]);
    ModelLOD = kPresets[kPresetModelLOD][column];
    TerrainShadowsOn = static_cast<uint8_t>(kPresets[kPresetTerrainShadows][column]);
    ModelShadowsOn = static_cast<uint8_t>(kPresets[kPresetModelShadows][column]);
    WaterOn = static_cast<uint8_t>(kPresets[kPresetWater][column]);
    HorizonCullOn = static_cast<uint8_t>(kPresets[kPresetHorizonCull][column]);
}

// Takes a column, not a value: index 4 sets 5. Choosing the value already held keeps the current
// detail level.
void Settings::SetSpecialFX(int index)
{
    const int value = kPresets[kPresetSpecialFX][std::clamp(index, 0, 9)];
    if (value != SpecialFX)
    {
        SpecialFX = value;
        DetailLevel = -1;
    }
}

// The inverse of SetSpecialFX: a value of 5 gives index 4.
int Settings::FindSpecialFXPreset() const
{
    return FindInRow(kPresetSpecialFX, SpecialFX);
}

// A higher index gives a lower value, as the row descends: index 2 sets 7.
void Settings::SetTerrainLOD(int index)
{
    const int value = kPresets[kPresetTerrainLOD][std::clamp(index, 0, 9)];
    if (value != TerrainLOD)
    {
        TerrainLOD = value;
        DetailLevel = -1;
    }
}

int Settings::FindTerrainLODPreset() const
{
    return FindInRow(kPresetTerrainLOD, TerrainLOD);
}

// Unlike the two setters above, this takes the value itself, because its preset row repeats values
// and a column would not be unique.
void Settings::SetModelLOD(int value)
{
    value = std::clamp(value, 0, 2);
    if (value != ModelLOD)
    {
        ModelLOD = value;
        DetailLevel = -1;
    }
}

// Clearing first removes the user's own keys, which would otherwise stay bound beside the
// defaults. Only memory changes here.
void Settings::ResetKeyMap()
{
    std::memset(KeyMap, 0, sizeof(KeyMap));
    for (const KeyBinding& row : KeyBindingTable())
        KeyMap[row.mDefaultCode] = static_cast<uint8_t>(row.mAction);
}

// Save writes all the settings, so other changes not yet saved reach the file too. A failed write
// is only logged, and the defaults stay in force in memory.
void Settings::ResetKeyBindings()
{
    ResetKeyMap();
    Save(nullptr);
}
