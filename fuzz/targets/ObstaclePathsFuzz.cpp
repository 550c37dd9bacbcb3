// An obstacle set in its stream form, as the quadrant file carries it, then asked for paths and
// walkability between points spread over the area its outlines cover.
#include <algorithm>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "terrain/PathFinding.h"
#include "terrain/Polyline2.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ObstacleSet set;
    if (!set.Read(fuzz::Bytes(data, size)) || set.GetOutlineCount() == 0)
        return 0;
    float minX = set.Outline(0).mMinX, maxX = set.Outline(0).mMaxX;
    float minY = set.Outline(0).mMinY, maxY = set.Outline(0).mMaxY;
    for (const Polyline2& outline : set.mOutlines)
    {
        minX = std::min(minX, outline.mMinX);
        maxX = std::max(maxX, outline.mMaxX);
        minY = std::min(minY, outline.mMinY);
        maxY = std::max(maxY, outline.mMaxY);
    }
    // A 3 x 3 grid over the outlines' bounds and a little beyond, and the first outline's corners.
    std::vector<Vector2> points;
    for (float fx : {-0.05f, 0.5f, 0.97f})
        for (float fy : {0.03f, 0.45f, 1.05f})
            points.emplace_back(minX + (maxX - minX) * fx, minY + (maxY - minY) * fy);
    const Polyline2& first = set.Outline(0);
    for (int32_t i = 0; i < std::min(first.GetPointCount(), 3); ++i)
        points.push_back(first.GetPoint(i));
    for (std::size_t a = 0; a < points.size(); ++a)
    {
        IsPointWalkable(set, points[a], 8.0f);
        IsPointWalkable(set, points[a], 0.0f);
        const Vector2& goal = points[(a * 5 + 3) % points.size()];
        Polyline2 path;
        FindPath(set, points[a], goal, path);
    }
    return 0;
}
