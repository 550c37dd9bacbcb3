/*
 * Formats polylines as text, one per line with the point count first, and passes the result to an
 * atomic file write.
 */
#include "tools/writers/PolylineSetWriter.h"

#include <sstream>

#include "platform/sys/FileSystem.h"

namespace tools
{
std::string PolylineSetText(const std::vector<PolylinePoints>& lines)
{
    std::ostringstream out;
    // Nine significant digits are enough for a float to survive the trip through text.
    out.precision(9);
    for (const PolylinePoints& line : lines)
    {
        out << line.size();
        for (const auto& [x, y] : line)
            out << " <" << x << ", " << y << ">";
        out << "\n";
    }
    return out.str();
}

bool WritePolylineSet(std::string_view dosPath, const std::vector<PolylinePoints>& lines)
{
    return platform::WriteFileAtomically(dosPath, PolylineSetText(lines));
}
}  // namespace tools
