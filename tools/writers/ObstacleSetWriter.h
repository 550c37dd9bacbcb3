// Writes obstacle sets in the stream form of quadrant files: outlines (regions with their holes,
// obstacles), the visibility graph of each region with its link costs, and the outlines of a map made
// from its heights (deep water and steep ground). The piece helpers let fixtures build damaged sets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tools
{
using Point2 = std::array<float, 2>;

// One outline: its corners counter-clockwise (x right, y up), not repeated at the end.
struct OutlineSpec
{
    std::vector<Point2> corners;
    bool region = false;
    std::vector<int32_t> holes;  // outline indices of the obstacles inside a region
};

struct ObstacleSetSpec
{
    std::vector<OutlineSpec> outlines;
    std::vector<int32_t> regions;
    // Regions get their visibility graphs.
    bool withGraphs = true;
    // Graph links join waypoints at most this far apart; 0 joins any two. A map of many thousand corners
    // needs a reach: every pair of a large open map sees each other by the hundred, more links than a
    // file holds. Waypoints farther apart than the reach with no corner between are left unlinked.
    float linkReach = 0.0f;
};

struct GraphNodeSpec
{
    int32_t outline = 0;
    int32_t vertex = 0;
    std::vector<std::pair<int32_t, float>> links;  // node index, cost
};

// Waypoints stand this far out from the corners of the graph's nodes.
inline constexpr float kWaypointOffset = 16.0f;

// A region's graph: a node for every corner of the region and of its holes (in that order); two nodes
// are linked when the waypoints of both lie in free space, no farther apart than the set's link reach,
// and the segment between them stays in free space; the cost is the distance between the waypoints.
std::vector<GraphNodeSpec> BuildVisibilityGraph(const ObstacleSetSpec& set, int32_t region);

// One outline in the stream form exactly as given (points as listed, hole word, nodes).
std::string OutlineStreamBytes(const std::vector<Point2>& points, int32_t holeWord,
                               const std::vector<int32_t>& holes, const std::vector<GraphNodeSpec>& nodes);
// The whole set: closed outlines, hole words, graphs, then the region list.
std::string ObstacleSetBytes(const ObstacleSetSpec& set);

// A set of many corners whose graph needs no working out: in the region (0,0)-(100000,100000) one round
// obstacle of `corners` corners, radius 30000 about the middle; the region's graph links each of the
// obstacle's corners to its neighbours on the ring, and joins the ring at four places to the region's
// corners, which are linked round the region too. The costs are the distances between the corners.
std::string RoundObstacleSetBytes(int32_t corners);

// Outlines of a map from its heights: the region is the map inset by one cell of `cell` units; cells
// whose centre fails `blocked` become obstacles (blocked ground touching only at a corner is joined,
// pockets of free ground inside blocked ground are filled), kept a cell away from the region's edge.
ObstacleSetSpec ObstacleSetFromMask(float side, float cell, const std::function<bool(float x, float y)>& blocked);

// The two sets of a map: the first for walkers (water deeper than `deepBelow` under the level, slopes
// steeper than `walkSlope`), the second for placing (any water, slopes steeper than `placeSlope`).
struct MapObstacles
{
    ObstacleSetSpec first;
    ObstacleSetSpec second;
};
MapObstacles ObstaclesFromHeights(const std::function<float(float x, float y)>& height, float side,
                                  float waterLevel);
}  // namespace tools
