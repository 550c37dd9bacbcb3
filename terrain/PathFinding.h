// Paths around obstacles and walkability on the current map's obstacle sets: `true` picks the first set
// of the quadrant file, `false` the second.
#pragma once

#include <cstdint>

#include "common/math/Vector2.h"
#include "terrain/Polyline2.h"

class QuadrantFile;

// Appends the path from start to goal (the moved start when it had to be moved, the kept waypoints, the
// corrected goal) and recomputes its length; false when no path was found (the corrected goal is still
// appended).
bool FindPath(const Vector2& start, const Vector2& goal, Polyline2& path, bool firstSet);
// Whether a walker of that radius may stand at the point.
bool IsPointWalkable(const Vector2& point, float radius, bool firstSet);

// The same on one set (obstacles enabled).
bool FindPath(ObstacleSet& set, const Vector2& start, const Vector2& goal, Polyline2& path);
bool IsPointWalkable(const ObstacleSet& set, const Vector2& point, float radius);

// Nodes settled by the graph searches of the last FindPath (0 when it needed none).
int32_t GetLastPathSearchSettled();

// The quadrant file of the running game's terrain; null without one.
QuadrantFile* GetCurrentQuadrantFile();
