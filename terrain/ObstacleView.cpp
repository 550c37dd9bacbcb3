// The console's views of obstacle outlines and paths, drawn as ground debug lines.
#include <istream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"
#include "terrain/ObstacleView.h"
#include "terrain/PathFinding.h"
#include "terrain/QuadrantFile.h"
#include "terrain/Terrain.h"

namespace
{
// Read through IsPathDisplayOn by the FindPath overload that takes `firstSet`, which then draws
// each path it searched for.
bool gPathDisplay = false;

void ShowObstacleSet(Terrain& terrain, int which)
{
    // Cleared before the file is looked up, so with no quadrant file the old lines still go and
    // nothing replaces them.
    terrain.ClearDebugLines();
    QuadrantFile* file = GetCurrentQuadrantFile();
    if (!file)
        return;
    const ObstacleSet& set = file->GetObstacles(which);
    for (const Polyline2& outline : set.mOutlines)
        DrawGroundPolyline(terrain, outline);
}
}  // namespace

void Terrain::ShowObstaclesA()
{
    ShowObstacleSet(*this, 0);
}

void Terrain::ShowObstaclesB()
{
    ShowObstacleSet(*this, 1);
}

bool DrawGroundPolyline(Terrain& terrain, const Polyline2& line)
{
    if (line.GetPointCount() < 2)
        return false;
    // Taken only after the point count check, so a polyline too short to draw uses up no debug
    // line.
    const int index = terrain.NewDebugLine();
    if (index < 0)
        return false;
    std::vector<Vector3> points;
    points.reserve(static_cast<std::size_t>(line.GetPointCount()));
    for (const Vector2& p : line.mPoints)
        points.emplace_back(p.x, p.y, 0.0f);
    return terrain.SetGroundDebugLine(index, static_cast<int>(points.size()), points.data());
}

bool ReadPolylineSet(std::istream& in, std::vector<Polyline2>& lines)
{
    lines.clear();
    for (;;)
    {
        in >> std::ws;
        // Whitespace is skipped first, so a trailing newline ends the set cleanly, and empty text
        // gives true with no lines.
        if (in.eof())
            return true;
        Polyline2 line;
        // The limit is tested after a successful read: 1000 polylines pass, a 1001st fails. On
        // false, `lines` keeps those read before.
        if (!line.ReadText(in) || lines.size() >= kMaxPolylineSetLines)
            return false;
        lines.push_back(std::move(line));
    }
}

bool ShowPolylineSetFile(Terrain& terrain, const std::string& name)
{
    const std::optional<std::string> bytes = platform::ReadWholeFile(name + ".pts", kMaxPolylineSetBytes);
    std::vector<Polyline2> lines;
    std::istringstream text(bytes ? *bytes : std::string());
    // An unread file becomes empty text, which would parse as an empty set, so `bytes` is tested
    // first.
    if (!bytes || !ReadPolylineSet(text, lines))
    {
        LogLine("problem with input from ", name.c_str());
        return false;
    }
    // Reached only once the whole set has parsed, so a bad file draws nothing. Earlier debug lines
    // are not cleared here.
    for (const Polyline2& line : lines)
        DrawGroundPolyline(terrain, line);
    return true;
}

void TogglePathDisplay()
{
    gPathDisplay = !gPathDisplay;
}

bool IsPathDisplayOn()
{
    return gPathDisplay;
}
