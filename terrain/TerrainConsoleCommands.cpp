#include "terrain/TerrainConsoleCommands.h"

#include <string>

#include "core/Console.h"
#include "terrain/DayNightCycle.h"
#include "terrain/GroundPick.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainContext.h"

namespace
{
// How long the drawn normals are.
constexpr float kNormalLineLength = 20.0f;
constexpr float kForceHighDetailRadius = 64.0f;

Terrain* GetTerrain()
{
    return TheTerrainContext().mTerrain;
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

// Flips the terrain's mode value between 0 and 1 (a debugging switch that draws nothing differently).
bool Ccm(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.CycleMode(); });
}

bool TopDown(ConsoleArguments&)
{
    return WithTerrain([](Terrain& terrain) { terrain.ToggleTopDown(); });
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
    // The next fill of the images also logs its edge lists.
    terrain->LogNextCullingEdges();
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

// A debug line from the point along the normal; false when every debug line is in use.
bool DrawNormalLine(Terrain& terrain, const Vector3& point, const Vector3& normal)
{
    const int line = terrain.NewDebugLine();
    if (line < 0)
        return false;
    const Vector3 points[2] = {point, point + normal * kNormalLineLength};
    return terrain.SetDebugLine(line, 2, points);
}

// The normal at the picked point as the terrain gives it and as the quadrant file stores it.
bool Normal(ConsoleArguments&)
{
    Terrain* terrain = GetTerrain();
    Vector3 point;
    if (!terrain || !GetPickedPoint(point))
        return false;
    const bool given = DrawNormalLine(*terrain, point, terrain->GetNormal(point.x, point.y));
    const bool stored = DrawNormalLine(*terrain, point, terrain->GetFileNormal(point.x, point.y));
    return given && stored;
}
// (radius, default 64): full terrain detail over the square of that half side around the picked point.
bool ForceHi(ConsoleArguments& arguments)
{
    float radius = kForceHighDetailRadius;
    Terrain* terrain = GetTerrain();
    Vector3 point;
    if (!terrain || !GetPickedPoint(point))
        return false;
    if (!arguments.NextFloat(radius))
        radius = kForceHighDetailRadius;
    terrain->ForceHighDetail(Vector2(point.x - radius, point.y - radius), Vector2(point.x + radius, point.y + radius));
    return true;
}
}  // namespace

void InstallTerrainConsoleCommands()
{
    InstallConsoleHandler("Wire", Wire);
    InstallConsoleHandler("Transition", Transition);
    InstallConsoleHandler("BackCul", BackCul);
    InstallConsoleHandler("CCM", Ccm);
    InstallConsoleHandler("TopDown", TopDown);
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
    InstallConsoleHandler("Normal", Normal);
    InstallConsoleHandler("ForceHi", ForceHi);
}
