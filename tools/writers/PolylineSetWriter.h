// Writes the console's outline files (".pts"): polylines one after another, each a count and then
// that many points "<x, y>".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools
{
using PolylinePoints = std::vector<std::pair<float, float>>;

std::string PolylineSetText(const std::vector<PolylinePoints>& lines);
bool WritePolylineSet(std::string_view dosPath, const std::vector<PolylinePoints>& lines);
}  // namespace tools
