/*
 * Turns a typed line into a call: ExecuteConsoleCommand takes the first word, scans the command
 * table for it and hands the rest of the line to that row's handler, whose answer it returns. The
 * rows start without handlers, so a command works only after InstallConsoleHandler has filled its
 * row. ConsoleArguments keeps one position in the line, used first by the scan and then by the
 * handler, which is why the handler begins at the first argument. The dead-reckoning tables stand
 * apart from that path.
 */
#include "core/Console.h"

#include <cmath>
#include <cstdlib>

#include "core/Debugger.h"
#include "core/ProgramContext.h"

namespace
{
constexpr const char* kSentinel = "DontUseMeAsACommand";
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

// Folds ASCII letters only, whatever the locale. Lengths must agree, so "Fog" does not match
// "FogMin". A null name cannot become a string_view, so callers test for null first.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

// Fills mbRefusedInNetworkGame: rows marked with it are refused in a network game unless the
// caller of ExecuteConsoleCommand lifts the refusal.
constexpr bool kNet = true;

// Every command starts without a handler; the layers install theirs at start-up.
ConsoleCommand gConsoleCommands[kConsoleCommandCount + 1] = {
    {nullptr, "Wire", kNet},
    {nullptr, "Transition", kNet},
    {nullptr, "DumpObjects", kNet},
    {nullptr, "DumpScreen", false},
    {nullptr, "Teleport", kNet},
    {nullptr, "Fog", false},
    {nullptr, "FPS", false},
    {nullptr, "CCM", false},
    {nullptr, "HorCul", false},
    {nullptr, "BackCul", false},
    {nullptr, "NoObj", false},
    {nullptr, "DLev", false},
    {nullptr, "Noon", kNet},
    {nullptr, "Fow", kNet},
    {nullptr, "PickRay", false},
    {nullptr, "Time", kNet},
    {nullptr, "Scale", kNet},
    {nullptr, "CameraYaw", false},
    {nullptr, "CameraPitch", false},
    {nullptr, "CameraPitchMax", false},
    {nullptr, "CameraPitchMin", false},
    {nullptr, "CameraMove", false},
    {nullptr, "CameraHeightMin", false},
    {nullptr, "CameraHeightMax", false},
    {nullptr, "CameraStrafe", false},
    {nullptr, "CameraRise", false},
    {nullptr, "CameraMode", false},
    {nullptr, "FlipPitch", false},
    {nullptr, "MRot", false},
    {nullptr, "MPit", false},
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
    {nullptr, "Water", kNet},
    {nullptr, "Path", kNet},
    {nullptr, "Pause", kNet},
    {nullptr, "LookAt", kNet},
    {nullptr, "Fatboy", kNet},
    {nullptr, "Boom", kNet},
    {nullptr, "ZBuffer", kNet},
    {nullptr, "PlaceTest", kNet},
    {nullptr, "Clouds", false},
    {nullptr, "GI", kNet},
    {nullptr, "ClapOn", kNet},
    {nullptr, "ClapOff", kNet},
    {nullptr, "TopDown", kNet},
    {nullptr, "WhatIsThat", kNet},
    {nullptr, "ChangeOwnership", kNet},
    {nullptr, "SetAlliance", false},
    {nullptr, "Detail", false},
    {nullptr, "ResetDetail", false},
    {nullptr, "TerrainLOD", false},
    {nullptr, "ModelLOD", false},
    {nullptr, "SFXLOD", false},
    {nullptr, "TerrainShadows", false},
    {nullptr, "ModelShadows", false},
    {nullptr, "SuckerCount", kNet},
    {nullptr, "BioPower", kNet},
    {nullptr, "DumpStats", kNet},
    {nullptr, "Normals", false},
    {nullptr, "SaveCampaign", kNet},
    {nullptr, "ArmorOfGod", kNet},
    {nullptr, "MipMap", false},
    {nullptr, "Gamma", false},
    {nullptr, "Waves", kNet},
    {nullptr, "ThereYaGo", kNet},
    {nullptr, "DoSpecial", kNet},
    {nullptr, "ScrewYouGuys", kNet},
    {nullptr, "ForceHi", kNet},
    {nullptr, "BadPlant", kNet},
    {nullptr, "SaveCam", false},
    {nullptr, "LoadCam", kNet},
    {nullptr, "MoreSplurt", kNet},
    {nullptr, "Spooky", kNet},
    {nullptr, "SpawnMarker", kNet},
    {nullptr, "Sound", kNet},
    {nullptr, "GetCam", false},
    {nullptr, "Name", false},
    {nullptr, "DRDist", false},
    {nullptr, "DRTurn", false},
    {nullptr, "DRLevel", false},
    {nullptr, nullptr, false},
};

// Both tolerances tighten as the level rises, from 24 units and 45 degrees at level 0 to 6 units
// and 11.5 degrees at level 9.
float gDeadReckonDistance[kDeadReckonLevels] = {24, 22, 20, 18, 16, 14, 12, 10, 8, 6};
float gDeadReckonTurn[kDeadReckonLevels] = {45.0f * kDegreesToRadians, 43.0f * kDegreesToRadians,
                                            40.1f * kDegreesToRadians, 37.2f * kDegreesToRadians,
                                            34.4f * kDegreesToRadians, 31.5f * kDegreesToRadians,
                                            28.6f * kDegreesToRadians, 22.9f * kDegreesToRadians,
                                            17.2f * kDegreesToRadians, 11.5f * kDegreesToRadians};

// Stops on the separator after the word, so the next call resumes there: "Fog  10" gives "Fog",
// then "10". The output word is left alone when nothing remains.
bool ConsoleArguments::NextWord(std::string& word)
{
    while (mPosition < mLine.size() && IsSeparator(mLine[mPosition]))
        ++mPosition;
    if (mPosition >= mLine.size())
        return false;
    const std::size_t start = mPosition;
    while (mPosition < mLine.size() && !IsSeparator(mLine[mPosition]))
        ++mPosition;
    word.assign(mLine.substr(start, mPosition - start));
    return true;
}

bool ConsoleArguments::NextFloat(float& value)
{
    std::string word;
    if (!NextWord(word))
        return false;
    // Conversion stops at the first character that does not fit, so "12abc" reads as 12. A number
    // too large becomes infinity and is refused below; its word is used up all the same, while
    // value keeps what it held.
    const float number = std::strtof(word.c_str(), nullptr);
    if (!std::isfinite(number))
        return false;
    value = number;
    return true;
}

bool ConsoleArguments::NextInt(int& value)
{
    std::string word;
    if (!NextWord(word))
        return false;
    const long number = std::strtol(word.c_str(), nullptr, 10);
    // A long can be wider than an int, so the result is clamped: 3000000000 gives 0x7FFFFFFF. The
    // lower bound is -0x7FFFFFFF, not the lowest int, so the result can be negated without
    // overflow.
    value =
        number > 0x7FFFFFFFL ? 0x7FFFFFFF : (number < -0x7FFFFFFFL ? -0x7FFFFFFF : static_cast<int>(number));
    return true;
}

bool ConsoleArguments::NextAngle(float& radians)
{
    float degrees = 0;
    if (!NextFloat(degrees))
        return false;
    // 90 typed gives about 1.5708. A missing or refused number returns before this, leaving
    // radians unchanged.
    radians = degrees * kDegreesToRadians;
    return true;
}

void InitConsoleCommands()
{
    // Until this runs the end row has a null name, which stops the scan in ExecuteConsoleCommand
    // just as the sentinel does.
    gConsoleCommands[kConsoleCommandCount].mName = kSentinel;
}

bool InstallConsoleHandler(const char* name, ConsoleHandler handler)
{
    if (!name)
        return false;
    // Stops short of the end row, so the sentinel can never be given a handler. Installing again
    // replaces the earlier handler, and a null one makes the command unavailable again.
    for (ConsoleCommand* row = gConsoleCommands; row < gConsoleCommands + kConsoleCommandCount; ++row)
    {
        if (row->mName && EqualsIgnoringCase(row->mName, name))
        {
            row->mHandler = handler;
            return true;
        }
    }
    return false;
}

bool ExecuteConsoleCommand(const char* line, bool refuseInNetworkGame)
{
    // Holds a view of the line, not a copy, so the line must stay alive until the handler returns.
    // A null line counts as empty and gives false.
    ConsoleArguments arguments(line ? line : "");
    std::string word;
    if (!arguments.NextWord(word))
        return false;
    for (ConsoleCommand* row = gConsoleCommands; row <= gConsoleCommands + kConsoleCommandCount; ++row)
    {
        // Tested before the typed word is compared, so typing the sentinel itself finds no
        // command.
        if (row->mName == nullptr || EqualsIgnoringCase(row->mName, kSentinel))
            return false;
        if (!EqualsIgnoringCase(row->mName, word))
            continue;
        // Comes before the handler test, so a refused command returns false without a log line.
        // The program context is asked only for rows that carry the mark.
        if (refuseInNetworkGame && row->mbRefusedInNetworkGame && TheProgramContext().IsNetworkGame())
            return false;
        if (!row->mHandler)
        {
            LogLine("Console command ", row->mName, " is not available");
            return false;
        }
        return row->mHandler(arguments);
    }
    return false;
}
