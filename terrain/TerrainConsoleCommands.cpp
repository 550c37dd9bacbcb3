#include "terrain/TerrainConsoleCommands.h"

#include <string>

#include "app/Console.h"
#include "app/Game.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"

namespace
{
Terrain* GetTerrain()
{
    return TheGame().mTerrain;
}

DayNightCycle* GetDayNight()
{
    Terrain* terrain = GetTerrain();
    return terrain ? terrain->GetDayNightCycle() : nullptr;
}

// Runs a switch of the terrain; false without one.
template <typename Switch>
bool WithTerrain(Switch change)
{
    Terrain* terrain = GetTerrain();
    if (!terrain)
        return false;
    change(*terrain);
    return true;
}

bool Wire(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.ToggleWireframe(); });
}

bool Transition(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.ToggleTransition(); });
}

bool BackCul(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.ToggleBackfaceCulling(); });
}

bool PickRay(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.TogglePickRay(); });
}

bool Normals(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.ToggleNormals(); });
}

// (level, value): one entry of the detail table; the terrain selects its detail again.
bool DLev(ConsoleArguments& arguments)
{
    int level = 0;
    float value = 0.0f;
    if (!arguments.NextInt(level) || !arguments.NextFloat(value))
        return false;
    SetTerrainDetail(level, value);
    if (Terrain* terrain = GetTerrain())
        terrain->MarkChanged();
    return true;
}

bool Noon(ConsoleArguments&)
{
    DayNightCycle* cycle = GetDayNight();
    if (!cycle)
        return false;
    cycle->SetTime(0.0f);
    return true;
}

bool Time(ConsoleArguments& arguments)
{
    float time = 0.0f;
    DayNightCycle* cycle = GetDayNight();
    if (!cycle || !arguments.NextFloat(time))
        return false;
    cycle->SetTime(time);
    return true;
}

bool FogMin(ConsoleArguments& arguments)
{
    float distance = 0.0f;
    Terrain* terrain = GetTerrain();
    if (!terrain || !arguments.NextFloat(distance))
        return false;
    terrain->SetFogStart(distance);
    return true;
}

bool FogMax(ConsoleArguments& arguments)
{
    float distance = 0.0f;
    Terrain* terrain = GetTerrain();
    if (!terrain || !arguments.NextFloat(distance))
        return false;
    terrain->SetFogEnd(distance);
    return true;
}

bool DumpCull(ConsoleArguments& arguments)
{
    std::string name;
    Terrain* terrain = GetTerrain();
    if (!terrain || !arguments.NextWord(name))
        return false;
    return terrain->DumpCullingImages(name.c_str());
}

bool ClapOn(ConsoleArguments&)
{
    DayNightCycle* cycle = GetDayNight();
    if (!cycle)
        return false;
    cycle->SetDim(false);
    return true;
}

bool ClapOff(ConsoleArguments&)
{
    DayNightCycle* cycle = GetDayNight();
    if (!cycle)
        return false;
    cycle->SetDim(true);
    return true;
}

// (amplitude, frequency, phase): the same for both wave layers.
bool Waves(ConsoleArguments& arguments)
{
    float amplitude = 0.0f;
    float frequency = 0.0f;
    float phase = 0.0f;
    Terrain* terrain = GetTerrain();
    if (!terrain || !arguments.NextFloat(amplitude) || !arguments.NextFloat(frequency) ||
        !arguments.NextFloat(phase))
        return false;
    const float amplitudes[2] = {amplitude, amplitude};
    const float frequencies[2] = {frequency, frequency};
    const float phases[2] = {phase, phase};
    terrain->SetWaterLayerSettings(amplitudes, frequencies, phases);
    return true;
}
}  // namespace

void InstallTerrainConsoleCommands()
{
    InstallConsoleHandler("Wire", Wire);
    InstallConsoleHandler("Transition", Transition);
    InstallConsoleHandler("BackCul", BackCul);
    InstallConsoleHandler("DLev", DLev);
    InstallConsoleHandler("Noon", Noon);
    InstallConsoleHandler("PickRay", PickRay);
    InstallConsoleHandler("Time", Time);
    InstallConsoleHandler("FogMin", FogMin);
    InstallConsoleHandler("FogMax", FogMax);
    InstallConsoleHandler("DumpCull", DumpCull);
    InstallConsoleHandler("ClapOn", ClapOn);
    InstallConsoleHandler("ClapOff", ClapOff);
    InstallConsoleHandler("Normals", Normals);
    InstallConsoleHandler("Waves", Waves);
}
