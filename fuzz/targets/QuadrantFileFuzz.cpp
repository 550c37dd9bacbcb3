// A terrain quadrant file mapped and queried, its two obstacle sets asked for paths across the map.
#include "core/Filename.h"
#include "fuzz/support/FuzzSupport.h"
#include "terrain/PathFinding.h"
#include "terrain/QuadrantFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("map.tgf", fuzz::Bytes(data, size));
    QuadrantFile file;
    if (!file.Open(Filename("map.tgf")))
        return 0;
    // A quadrant is 1024 units wide, so a map of three per row has a side of 3072.
    const float side = 1024.0f * static_cast<float>(file.GetQuadrantsPerRow());
    // The points lie inside the map, on its edges and beyond them. Pairing x with side - x puts
    // both coordinates outside at the ends: x = side + 5 gives y = -5, and x = -3 gives y = side +
    // 3.
    for (float x : {0.0f, 17.5f, side / 2.0f, side - 1.0f, side + 5.0f, -3.0f})
    {
        file.GetHeight(x, side - x);
        file.GetNormal(x, x);
        file.GetGroundLight(side - x, x);
    }
    for (int i = -1; i < 9; ++i)
    {
        file.GetLightDirection(i);
        file.GetWaterPatch(i);
    }
    file.GetRecord(0, 0);
    file.GetRecord(1000, -4);
    for (int which = 0; which < 2; ++which)
    {
        // Both sets get the same route; with a side of 3072 it runs from (307.2, 614.4) to
        // (2611.2, 2150.4).
        ObstacleSet& set = file.GetObstacles(which);
        Polyline2 path;
        FindPath(set, Vector2(side * 0.1f, side * 0.2f), Vector2(side * 0.85f, side * 0.7f), path);
        IsPointWalkable(set, Vector2(side * 0.5f, side * 0.5f), 8.0f);
    }
    return 0;
}
