// The console's command table, in its fixed order, and the handlers of the commands the game has.
#include <algorithm>

#include "app/Console.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "core/Debugger.h"

namespace
{
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;

Settings* GetSettings()
{
    return TheGame().mSettings;
}

bool ToggleFlag(uint32_t bit)
{
    TheGame().mFlags ^= bit;
    return true;
}

// Toggles a detail switch; a change leaves the preset detail levels (custom level -1).
bool ToggleDetail(uint8_t Settings::*field, bool custom)
{
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    settings->*field = settings->*field ? 0 : 1;
    if (custom)
        settings->DetailLevel = -1;
    return true;
}

int DeadReckonLevel(const Settings& settings)
{
    return std::clamp(settings.DeadReckon, 0, kDeadReckonLevels - 1);
}

bool Fog(ConsoleArguments&)
{
    return ToggleDetail(&Settings::FogOn, true);
}

bool HorCul(ConsoleArguments&)
{
    if (!ToggleDetail(&Settings::HorizonCullOn, true))
        return false;
    LogLine(GetSettings()->HorizonCullOn ? "horizon culling set to on" : "horizon culling set to off");
    return true;
}

bool NoObj(ConsoleArguments&)
{
    return ToggleFlag(kFlagWorldHidden);
}

bool Fow(ConsoleArguments&)
{
    return ToggleFlag(kFlagMapViews);
}

bool GI(ConsoleArguments&)
{
    return ToggleFlag(kFlagInterfaceShown);
}

bool ThereYaGo(ConsoleArguments&)
{
    return ToggleFlag(kFlagMapView);
}

bool ReadOnly(ConsoleArguments& arguments)
{
    float value = 0;
    return arguments.NextFloat(value);
}

bool CameraPitchMin(ConsoleArguments& arguments)
{
    float value = 0;
    if (!arguments.NextFloat(value))
        return false;
    LogLine("not allowing change of pitchmin anymore");
    return true;
}

bool CameraMode(ConsoleArguments&)
{
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    settings->CameraMode = (settings->CameraMode + 1) % 3;
    return true;
}

bool Water(ConsoleArguments&)
{
    return ToggleDetail(&Settings::WaterOn, false);
}

bool Pause(ConsoleArguments&)
{
    Game& game = TheGame();
    if (game.mPaused)
        game.Resume();
    else
        game.Pause();
    return true;
}

bool Fatboy(ConsoleArguments&)
{
    LogLine("Creature: ", 968);
    LogLine("DynamicModel: ", 116);
    return true;
}

bool Clouds(ConsoleArguments&)
{
    return ToggleDetail(&Settings::CloudsOn, false);
}

bool Detail(ConsoleArguments& arguments)
{
    int level = 0;
    if (!GetSettings() || !arguments.NextInt(level))
        return false;
    GetSettings()->SetDetailLevel(level);
    return true;
}

bool ResetDetail(ConsoleArguments&)
{
    if (!GetSettings())
        return false;
    GetSettings()->SetDetailLevel(7);
    return true;
}

bool TerrainLOD(ConsoleArguments& arguments)
{
    int index = 0;
    if (!GetSettings() || !arguments.NextInt(index))
        return false;
    GetSettings()->SetTerrainLOD(index);
    return true;
}

bool ModelLOD(ConsoleArguments& arguments)
{
    int value = 0;
    if (!GetSettings() || !arguments.NextInt(value))
        return false;
    GetSettings()->SetModelLOD(value);
    return true;
}

bool SFXLOD(ConsoleArguments& arguments)
{
    int index = 0;
    if (!GetSettings() || !arguments.NextInt(index))
        return false;
    GetSettings()->SetSpecialFX(index);
    return true;
}

bool TerrainShadows(ConsoleArguments&)
{
    return ToggleDetail(&Settings::TerrainShadowsOn, false);
}

bool ModelShadows(ConsoleArguments&)
{
    return ToggleDetail(&Settings::ModelShadowsOn, false);
}

bool SaveCampaign(ConsoleArguments&)
{
    TheGame().SaveCampaignProgress();
    return true;
}

bool MipMap(ConsoleArguments&)
{
    return ToggleDetail(&Settings::MipMapOn, false);
}

bool Gamma(ConsoleArguments& arguments)
{
    float value = 0;
    if (!GetSettings() || !arguments.NextFloat(value))
        return false;
    GetSettings()->Gamma = value;
    return true;
}

bool MoreSplurt(ConsoleArguments&)
{
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    settings->ExtraGore = settings->ExtraGore ? 0 : 1;
    return true;
}

bool DRDist(ConsoleArguments& arguments)
{
    float distance = 0;
    if (!GetSettings() || !arguments.NextFloat(distance))
        return false;
    float& tolerance = gDeadReckonDistance[DeadReckonLevel(*GetSettings())];
    LogLine("dist tolerance was ", tolerance);
    tolerance = distance;
    LogLine("dist tolerance is now ", tolerance);
    return true;
}

bool DRTurn(ConsoleArguments& arguments)
{
    float radians = 0;
    if (!GetSettings() || !arguments.NextAngle(radians))
        return false;
    float& tolerance = gDeadReckonTurn[DeadReckonLevel(*GetSettings())];
    LogLine("turn tolerance was ", tolerance * kRadiansToDegrees, " degrees ");
    tolerance = radians;
    LogLine("turn tolerance is now ", tolerance * kRadiansToDegrees, " degrees");
    return true;
}

bool DRLevel(ConsoleArguments& arguments)
{
    int level = 0;
    if (!GetSettings() || !arguments.NextInt(level))
        return false;
    LogLine("dr level was ", GetSettings()->DeadReckon);
    GetSettings()->DeadReckon = std::clamp(level, 0, kDeadReckonLevels - 1);
    LogLine("dr level is ", GetSettings()->DeadReckon);
    return true;
}
}  // namespace

constexpr bool kNet = true;

ConsoleCommand gConsoleCommands[kConsoleCommandCount + 1] = {
    {nullptr, "Wire", kNet},
    {nullptr, "Transition", kNet},
    {nullptr, "DumpObjects", kNet},
    {nullptr, "DumpScreen", false},
    {nullptr, "Teleport", kNet},
    {Fog, "Fog", false},
    {nullptr, "FPS", false},
    {nullptr, "CCM", false},
    {HorCul, "HorCul", false},
    {nullptr, "BackCul", false},
    {NoObj, "NoObj", false},
    {nullptr, "DLev", false},
    {nullptr, "Noon", kNet},
    {Fow, "Fow", kNet},
    {nullptr, "PickRay", false},
    {nullptr, "Time", kNet},
    {nullptr, "Scale", kNet},
    {nullptr, "CameraYaw", false},
    {nullptr, "CameraPitch", false},
    {ReadOnly, "CameraPitchMax", false},
    {CameraPitchMin, "CameraPitchMin", false},
    {nullptr, "CameraMove", false},
    {nullptr, "CameraHeightMin", false},
    {nullptr, "CameraHeightMax", false},
    {nullptr, "CameraStrafe", false},
    {nullptr, "CameraRise", false},
    {CameraMode, "CameraMode", false},
    {nullptr, "FlipPitch", false},
    {ReadOnly, "MRot", false},
    {ReadOnly, "MPit", false},
    {nullptr, "Spawn", kNet},
    {nullptr, "Kill", kNet},
    {nullptr, "FogMin", false},
    {nullptr, "FogMax", false},
    {nullptr, "NearClip", false},
    {nullptr, "FarClip", false},
    {nullptr, "DumpCull", kNet},
    {nullptr, "Follow", false},
    {nullptr, "FollowRate", kNet},
    {nullptr, "CameraRadius", kNet},
    {nullptr, "FOV", kNet},
    {nullptr, "Aspect", false},
    {nullptr, "ListTextures", false},
    {nullptr, "TextureMemory", false},
    {nullptr, "DriveTo", kNet},
    {nullptr, "DriveThru", kNet},
    {nullptr, "LOS", kNet},
    {nullptr, "FindObjects", kNet},
    {nullptr, "Postal", kNet},
    {nullptr, "CollBox", false},
    {nullptr, "LineSet", kNet},
    {nullptr, "Impasse", kNet},
    {nullptr, "ObstacleView", kNet},
    {nullptr, "PathTest", kNet},
    {nullptr, "PlayAnimation", kNet},
    {nullptr, "Normal", kNet},
    {Water, "Water", kNet},
    {nullptr, "Path", kNet},
    {Pause, "Pause", kNet},
    {nullptr, "LookAt", kNet},
    {Fatboy, "Fatboy", kNet},
    {nullptr, "Boom", kNet},
    {nullptr, "ZBuffer", kNet},
    {nullptr, "PlaceTest", kNet},
    {Clouds, "Clouds", false},
    {GI, "GI", kNet},
    {nullptr, "ClapOn", kNet},
    {nullptr, "ClapOff", kNet},
    {nullptr, "TopDown", kNet},
    {nullptr, "WhatIsThat", kNet},
    {nullptr, "ChangeOwnership", kNet},
    {nullptr, "SetAlliance", false},
    {Detail, "Detail", false},
    {ResetDetail, "ResetDetail", false},
    {TerrainLOD, "TerrainLOD", false},
    {ModelLOD, "ModelLOD", false},
    {SFXLOD, "SFXLOD", false},
    {TerrainShadows, "TerrainShadows", false},
    {ModelShadows, "ModelShadows", false},
    {nullptr, "SuckerCount", kNet},
    {nullptr, "BioPower", kNet},
    {nullptr, "DumpStats", kNet},
    {nullptr, "Normals", false},
    {SaveCampaign, "SaveCampaign", kNet},
    {nullptr, "ArmorOfGod", kNet},
    {MipMap, "MipMap", false},
    {Gamma, "Gamma", false},
    {nullptr, "Waves", kNet},
    {ThereYaGo, "ThereYaGo", kNet},
    {nullptr, "DoSpecial", kNet},
    {nullptr, "ScrewYouGuys", kNet},
    {nullptr, "ForceHi", kNet},
    {nullptr, "BadPlant", kNet},
    {nullptr, "SaveCam", false},
    {nullptr, "LoadCam", kNet},
    {MoreSplurt, "MoreSplurt", kNet},
    {nullptr, "Spooky", kNet},
    {nullptr, "SpawnMarker", kNet},
    {nullptr, "Sound", kNet},
    {nullptr, "GetCam", false},
    {nullptr, "Name", false},
    {DRDist, "DRDist", false},
    {DRTurn, "DRTurn", false},
    {DRLevel, "DRLevel", false},
    {nullptr, nullptr, false},
};
