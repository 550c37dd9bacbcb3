// Outlines and paths shown over the ground for the console: polyline sets read from text files
// (".pts"), and the path display that draws every path the game finds.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "terrain/Polyline2.h"

class Terrain;

inline constexpr std::size_t kMaxPolylineSetBytes = 4u << 20;
inline constexpr std::size_t kMaxPolylineSetLines = 1000;

// Polylines in their text form (a count, then that many "<x, y>"), one after another to the end; false
// at the first that cannot be read.
bool ReadPolylineSet(std::istream& in, std::vector<Polyline2>& lines);
// The set in name + ".pts" drawn as ground debug lines; "problem with input from " + name when it
// cannot be read.
bool ShowPolylineSetFile(Terrain& terrain, const std::string& name);
// One ground debug line through the points; false when it has fewer than two or no line is free.
bool DrawGroundPolyline(Terrain& terrain, const Polyline2& line);

void TogglePathDisplay();
bool IsPathDisplayOn();
