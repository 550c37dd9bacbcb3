// Small hand-made obstacle maps for the path tests and benchmarks, and an independent judge of paths:
// free space tested in doubles (even-odd rule, edges inside), and the true shortest route by Dijkstra
// over every corner.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "terrain/Polyline2.h"
#include "tools/writers/ObstacleSetWriter.h"

namespace pathtest
{
inline tools::OutlineSpec Box(float x0, float y0, float x1, float y1, bool region = false)
{
    tools::OutlineSpec box;
    box.corners = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    box.region = region;
    return box;
}

// One region (0,0)-(1000,1000) holding the given obstacles.
inline tools::ObstacleSetSpec OneRegion(const std::vector<tools::OutlineSpec>& obstacles)
{
    tools::ObstacleSetSpec set;
    set.outlines.push_back(Box(0, 0, 1000, 1000, true));
    set.regions.push_back(0);
    for (const tools::OutlineSpec& obstacle : obstacles)
    {
        set.outlines[0].holes.push_back(static_cast<int32_t>(set.outlines.size()));
        set.outlines.push_back(obstacle);
    }
    return set;
}

struct NamedMap
{
    std::string name;
    tools::ObstacleSetSpec spec;
};

inline std::vector<NamedMap> HandMadeMaps()
{
    std::vector<NamedMap> maps;
    maps.push_back({"square", OneRegion({Box(400, 400, 600, 600)})});
    maps.push_back({"gap", OneRegion({Box(100, 450, 480, 550), Box(520, 450, 900, 550)})});
    maps.push_back({"overlapping", OneRegion({Box(300, 300, 550, 550), Box(450, 450, 700, 700),
                                             Box(500, 200, 650, 420)})});
    maps.push_back({"closed room", OneRegion({Box(300, 300, 700, 320), Box(300, 680, 700, 700),
                                             Box(300, 300, 320, 700), Box(680, 300, 700, 700)})});
    tools::ObstacleSetSpec two;
    two.outlines.push_back(Box(0, 0, 480, 1000, true));
    two.outlines.push_back(Box(520, 0, 1000, 1000, true));
    two.outlines.push_back(Box(150, 400, 330, 600));
    two.outlines.push_back(Box(650, 300, 850, 700));
    two.outlines[0].holes = {2};
    two.outlines[1].holes = {3};
    two.regions = {0, 1};
    maps.push_back({"two regions", two});
    maps.push_back({"thin wall", OneRegion({Box(500, 100, 502, 900)})});
    return maps;
}

inline ObstacleSet ReadSet(const tools::ObstacleSetSpec& spec)
{
    ObstacleSet set;
    set.Read(tools::ObstacleSetBytes(spec));
    return set;
}

// A round obstacle of the most points an outline may have, its graph the ring of its corners
// (tools::RoundObstacleSetBytes). Paths round it settle thousands of nodes and keep a thousand
// waypoints, each looked at against every corner: the slowest paths of any set.
inline ObstacleSet RoundObstacleAtTheOutlineBound()
{
    ObstacleSet set;
    set.Read(tools::RoundObstacleSetBytes(Polyline2::kMaxOutlinePoints - 1));
    return set;
}

// The largest map (64 x 64 quadrants of 1024 units) strewn with `perSide` x `perSide` small obstacles as
// the map writer makes them from blocked cells: each a cell of 64 units, ten cells apart, the region inset
// by a cell. 100 a side gives 10,000 obstacles, 40,004 corners. The graph links waypoints up to two
// obstacles apart.
inline constexpr float kLargestMapSide = 64.0f * 1024.0f;
inline constexpr float kStrewnCell = 64.0f;
inline constexpr float kStrewnSpacing = 10.0f * kStrewnCell;

inline tools::ObstacleSetSpec StrewnObstacles(int perSide)
{
    tools::ObstacleSetSpec spec = tools::ObstacleSetFromMask(
        kLargestMapSide, kStrewnCell,
        [perSide](float x, float y)
        {
            const int i = static_cast<int>(x / kStrewnCell);
            const int j = static_cast<int>(y / kStrewnCell);
            return i % 10 == 5 && j % 10 == 5 && i / 10 < perSide && j / 10 < perSide;
        });
    spec.linkReach = 2.0f * kStrewnSpacing;
    return spec;
}

// Stars: concave outlines of the most points an outline may have, their corners alternating between an
// outer and an inner radius about the star's middle (the last corner and the first both outer), with
// the notches between the spikes far deeper than wide. StarsOf(false) is one star in a region of
// (0,0)-(100000,100000); StarsOf(true) puts kStarsInARow smaller ones in a row, the most corners a set
// holds but for a few. Paths across them meet hundreds of spikes, and every point looked at lies in a
// concave outline.
inline constexpr int32_t kStarCorners = Polyline2::kMaxOutlinePoints - 1;
inline constexpr int kStarsInARow = 31;
inline constexpr float kRowStarSpacing = 8000.0f;
inline constexpr float kRowStarOuter = 3000.0f;

struct StarShape
{
    double x;
    double y;
    double outer;
    double inner;
};

inline std::vector<StarShape> StarsOf(bool row)
{
    if (!row)
        return {{50000.0, 50000.0, 30000.0, 15000.0}};
    std::vector<StarShape> stars;
    for (int k = 0; k < kStarsInARow; ++k)
        stars.push_back({kRowStarSpacing * (k + 1), kRowStarSpacing, kRowStarOuter, kRowStarOuter / 2});
    return stars;
}

inline tools::Point2 StarCorner(const StarShape& star, int32_t i)
{
    const double angle = 6.283185307179586 * i / kStarCorners;
    const double radius = i % 2 == 0 ? star.outer : star.inner;
    return {static_cast<float>(star.x + radius * std::cos(angle)),
            static_cast<float>(star.y + radius * std::sin(angle))};
}

inline tools::OutlineSpec StarOutline(const StarShape& star)
{
    tools::OutlineSpec outline;
    for (int32_t i = 0; i < kStarCorners; ++i)
        outline.corners.push_back(StarCorner(star, i));
    return outline;
}

inline tools::ObstacleSetSpec StarSpec(bool row)
{
    const std::vector<StarShape> stars = StarsOf(row);
    const float width = row ? kRowStarSpacing * (kStarsInARow + 1) : 100000.0f;
    const float height = row ? 2.0f * kRowStarSpacing : 100000.0f;
    tools::ObstacleSetSpec spec;
    spec.outlines.push_back(Box(0, 0, width, height, true));
    spec.regions.push_back(0);
    for (const StarShape& star : stars)
    {
        spec.outlines[0].holes.push_back(static_cast<int32_t>(spec.outlines.size()));
        spec.outlines.push_back(StarOutline(star));
    }
    spec.withGraphs = false;
    return spec;
}

// A region shaped as a star, no holes and no graph: kStarRegion, its spikes from radius 7,000 to 14,000
// (their tips about 43 apart) about the middle of the square (0,0)-(kStarRegionSquare, kStarRegionSquare).
// A point outside it is corrected into a spike, a fraction of a unit wide near its tip.
inline constexpr float kStarRegionSquare = 30000.0f;
inline constexpr StarShape kStarRegion{15000.0, 15000.0, 14000.0, 7000.0};

inline tools::ObstacleSetSpec StarRegionSpec()
{
    tools::ObstacleSetSpec spec;
    spec.outlines.push_back(StarOutline(kStarRegion));
    spec.outlines[0].region = true;
    spec.regions.push_back(0);
    spec.withGraphs = false;
    return spec;
}

// The stars' set as a file holds it. Its graph, when it has one, is made without looking at every pair:
// a node for every corner, links only between the spikes' tips (the concave corners are on no shortest
// route): each tip to the next ones round its star, each star's rightmost tip to the leftmost of the next,
// and the region's corners round the region and to the first star's leftmost tip and the last one's
// rightmost. Its costs are the distances between the corners.
inline std::string StarSetBytes(bool row, bool withGraph)
{
    const tools::ObstacleSetSpec spec = StarSpec(row);
    const std::size_t stars = spec.outlines.size() - 1;
    std::vector<tools::GraphNodeSpec> nodes;
    if (withGraph)
    {
        const auto at = [&](int32_t outline, int32_t vertex) {
            return spec.outlines[static_cast<std::size_t>(outline)].corners[static_cast<std::size_t>(vertex)];
        };
        const auto node = [](int32_t outline, int32_t vertex)
        { return outline == 0 ? vertex : 4 + (outline - 1) * kStarCorners + vertex; };
        const auto link = [&](int32_t o1, int32_t v1, int32_t o2, int32_t v2)
        {
            const tools::Point2 a = at(o1, v1);
            const tools::Point2 b = at(o2, v2);
            const float cost = static_cast<float>(std::hypot(double(a[0]) - b[0], double(a[1]) - b[1]));
            nodes[static_cast<std::size_t>(node(o1, v1))].links.emplace_back(node(o2, v2), cost);
            nodes[static_cast<std::size_t>(node(o2, v2))].links.emplace_back(node(o1, v1), cost);
        };
        for (int32_t k = 0; k < 4; ++k)
            nodes.push_back({0, k, {}});
        for (std::size_t s = 1; s <= stars; ++s)
            for (int32_t i = 0; i < kStarCorners; ++i)
                nodes.push_back({static_cast<int32_t>(s), i, {}});
        for (int32_t k = 0; k < 4; ++k)
            link(0, k, 0, (k + 1) % 4);
        constexpr int32_t kRightmost = 0;
        constexpr int32_t kLeftmost = kStarCorners / 2 + 1;
        const int32_t last = static_cast<int32_t>(stars);
        for (int32_t s = 1; s <= last; ++s)
        {
            for (int32_t i = 0; i + 2 < kStarCorners; i += 2)
                link(s, i, s, i + 2);
            link(s, kStarCorners - 1, s, 0);
            if (s < last)
                link(s, kRightmost, s + 1, kLeftmost);
        }
        link(0, 0, 1, kLeftmost);
        link(0, 3, 1, kLeftmost);
        link(0, 1, last, kRightmost);
        link(0, 2, last, kRightmost);
        for (tools::GraphNodeSpec& n : nodes)
            std::sort(n.links.begin(), n.links.end());
    }
    std::string out;
    const auto appendI32 = [&out](int32_t value)
    {
        const uint32_t word = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    };
    appendI32(static_cast<int32_t>(spec.outlines.size()));
    for (std::size_t i = 0; i < spec.outlines.size(); ++i)
    {
        std::vector<tools::Point2> points = spec.outlines[i].corners;
        points.push_back(points.front());
        const bool region = i == 0;
        out += tools::OutlineStreamBytes(points, region ? static_cast<int32_t>(stars) : 0,
                                         region ? spec.outlines[0].holes : std::vector<int32_t>{},
                                         region ? nodes : std::vector<tools::GraphNodeSpec>{});
    }
    appendI32(1);
    appendI32(0);
    return out;
}

// Paths that were slow on the stars: round a star and across the row, along chords through hundreds of
// spikes, out of a star's middle (where every edge is as near as the next) and into it, out of a notch.
struct NamedQuery
{
    const char* what;
    Vector2 start;
    Vector2 goal;
};

inline std::vector<NamedQuery> HardStarQueries(bool row)
{
    if (!row)
        return {{"round the far side of the star", {10000, 50000}, {90000, 50000}},
                {"along a chord through its spikes", {10000, 77000}, {90000, 77000}},
                {"along a chord grazing its tips", {10000, 79990}, {90000, 79990}},
                {"out of the star's middle", {50000, 50000}, {95000, 95000}},
                {"into the star's middle", {95000, 5000}, {50000, 50000}},
                {"from among its spikes", {50000, 78000}, {5000, 5000}},
                {"within its middle", {50000, 50000}, {50100, 50000}},
                {"out of a notch", {65999.98f, 50024.55f}, {95000, 95000}},
                {"into a notch", {95000, 95000}, {65999.98f, 50024.55f}}};
    return {{"across the row", {500, 8000}, {255500, 8000}},
            {"along the row through the stars' spikes", {500, 10700}, {255500, 10700}},
            {"along the row through the stars' tips", {500, 10990}, {255500, 10990}},
            {"out of a middle star's middle", {128000, 8000}, {255500, 15500}},
            {"into a middle star's middle", {255500, 15500}, {128000, 8000}},
            {"corner to corner", {500, 500}, {255500, 15500}},
            {"out of a notch", {130000.0f, 8003.07f}, {255500, 15500}},
            {"from a star's middle to the next one's", {128000, 8000}, {136000, 8000}},
            {"into a star's middle beside a notch", {196454.781f, 7692.93945f}, {175561.625f, 6874.86133f}}};
}

struct D2
{
    double x;
    double y;
};

inline D2 Sub(D2 a, D2 b)
{
    return {a.x - b.x, a.y - b.y};
}
inline double Len(D2 a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}
inline double SegDist(D2 p, D2 a, D2 b)
{
    const D2 d = Sub(b, a);
    const double l2 = d.x * d.x + d.y * d.y;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / l2, 0.0, 1.0) : 0.0;
    return Len(Sub(p, {a.x + d.x * t, a.y + d.y * t}));
}

// Free space of a set in doubles: inside one region (edges included, within `tolerance`) and not
// deeper than `tolerance` inside any of its holes.
class Judge
{
public:
    explicit Judge(const tools::ObstacleSetSpec& spec, double tolerance = 0.01) : mTolerance(tolerance)
    {
        for (const tools::OutlineSpec& outline : spec.outlines)
        {
            std::vector<D2> poly;
            for (const tools::Point2& p : outline.corners)
                poly.push_back({p[0], p[1]});
            mPolys.push_back(poly);
        }
        for (int32_t r : spec.regions)
            mRegions.push_back({r, spec.outlines[static_cast<std::size_t>(r)].holes});
    }

    static bool Inside(const std::vector<D2>& poly, D2 p)
    {
        bool inside = false;
        for (std::size_t i = 0; i < poly.size(); ++i)
        {
            const D2 a = poly[i];
            const D2 b = poly[(i + 1) % poly.size()];
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
        return inside;
    }
    static double Edge(const std::vector<D2>& poly, D2 p)
    {
        double best = 1e300;
        for (std::size_t i = 0; i < poly.size(); ++i)
            best = std::min(best, SegDist(p, poly[i], poly[(i + 1) % poly.size()]));
        return best;
    }

    // The region (by its place in the region list) whose free space holds p; -1 when none.
    int FreeRegion(D2 p) const
    {
        for (std::size_t k = 0; k < mRegions.size(); ++k)
            if (FreeIn(static_cast<int>(k), p))
                return static_cast<int>(k);
        return -1;
    }
    bool FreeIn(int k, D2 p) const
    {
        const auto& [outline, holes] = mRegions[static_cast<std::size_t>(k)];
        const std::vector<D2>& area = mPolys[static_cast<std::size_t>(outline)];
        if (!Inside(area, p) && Edge(area, p) > mTolerance)
            return false;
        for (int32_t h : holes)
        {
            const std::vector<D2>& hole = mPolys[static_cast<std::size_t>(h)];
            if (Inside(hole, p) && Edge(hole, p) > mTolerance)
                return false;
        }
        return true;
    }
    // Every point of a-b free in region k: a-b cut at every meeting with an outline, each piece's middle
    // tested.
    bool LegFree(int k, D2 a, D2 b) const
    {
        const auto& [outline, holes] = mRegions[static_cast<std::size_t>(k)];
        std::vector<double> cuts{0.0, 1.0};
        const D2 d = Sub(b, a);
        const double l2 = d.x * d.x + d.y * d.y;
        if (l2 == 0.0)
            return FreeIn(k, a);
        auto meet = [&](const std::vector<D2>& poly) {
            for (std::size_t i = 0; i < poly.size(); ++i)
            {
                const D2 e0 = poly[i];
                const D2 e = Sub(poly[(i + 1) % poly.size()], e0);
                if (SegDist(e0, a, b) < 1e-6)
                    cuts.push_back(((e0.x - a.x) * d.x + (e0.y - a.y) * d.y) / l2);
                const double den = d.x * e.y - d.y * e.x;
                if (std::fabs(den) < 1e-12)
                    continue;
                const D2 w = Sub(e0, a);
                const double t = (w.x * e.y - w.y * e.x) / den;
                const double u = (w.x * d.y - w.y * d.x) / den;
                if (u >= 0.0 && u <= 1.0 && t > 0.0 && t < 1.0)
                    cuts.push_back(t);
            }
        };
        meet(mPolys[static_cast<std::size_t>(outline)]);
        for (int32_t h : holes)
            meet(mPolys[static_cast<std::size_t>(h)]);
        for (double& c : cuts)
            c = std::clamp(c, 0.0, 1.0);
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        {
            if (cuts[i + 1] - cuts[i] < 1e-9)
                continue;
            const double t = 0.5 * (cuts[i] + cuts[i + 1]);
            if (!FreeIn(k, {a.x + d.x * t, a.y + d.y * t}))
                return false;
        }
        return true;
    }

    // The shortest route from a to b in region k's free space over every corner; -1 when none.
    double Shortest(int k, D2 a, D2 b) const
    {
        const std::vector<D2>& corners = Corners(k);
        std::vector<D2> nodes{a, b};
        nodes.insert(nodes.end(), corners.begin(), corners.end());
        const std::size_t n = nodes.size();
        const std::vector<std::vector<char>>& sees = CornerVisibility(k);
        auto linked = [&](std::size_t i, std::size_t j) {
            if (i >= 2 && j >= 2)
                return sees[i - 2][j - 2] != 0;
            return LegFree(k, nodes[i], nodes[j]);
        };
        std::vector<double> distance(n, 1e300);
        std::vector<bool> done(n, false);
        distance[0] = 0.0;
        for (;;)
        {
            std::size_t best = n;
            for (std::size_t i = 0; i < n; ++i)
                if (!done[i] && distance[i] < 1e299 && (best == n || distance[i] < distance[best]))
                    best = i;
            if (best == n)
                return -1.0;
            if (best == 1)
                return distance[1];
            done[best] = true;
            for (std::size_t j = 0; j < n; ++j)
            {
                if (done[j])
                    continue;
                const double step = Len(Sub(nodes[j], nodes[best]));
                if (distance[best] + step < distance[j] && linked(best, j))
                    distance[j] = distance[best] + step;
            }
        }
    }

private:
    const std::vector<D2>& Corners(int k) const
    {
        std::vector<D2>& corners = mCorners[static_cast<std::size_t>(k)];
        if (corners.empty())
        {
            const auto& [outline, holes] = mRegions[static_cast<std::size_t>(k)];
            corners = mPolys[static_cast<std::size_t>(outline)];
            for (int32_t h : holes)
                for (const D2& p : mPolys[static_cast<std::size_t>(h)])
                    corners.push_back(p);
        }
        return corners;
    }
    const std::vector<std::vector<char>>& CornerVisibility(int k) const
    {
        std::vector<std::vector<char>>& sees = mSees[static_cast<std::size_t>(k)];
        if (sees.empty())
        {
            const std::vector<D2>& corners = Corners(k);
            sees.assign(corners.size(), std::vector<char>(corners.size(), 0));
            for (std::size_t i = 0; i < corners.size(); ++i)
                for (std::size_t j = i + 1; j < corners.size(); ++j)
                    sees[i][j] = sees[j][i] = LegFree(k, corners[i], corners[j]) ? 1 : 0;
        }
        return sees;
    }

    double mTolerance;
    mutable std::vector<std::vector<D2>> mCorners = std::vector<std::vector<D2>>(8);
    mutable std::vector<std::vector<std::vector<char>>> mSees = std::vector<std::vector<std::vector<char>>>(8);
    std::vector<std::vector<D2>> mPolys;
    std::vector<std::pair<int32_t, std::vector<int32_t>>> mRegions;
};

inline D2 ToD2(const Vector2& v)
{
    return {v.x, v.y};
}

// One query judged: whether every leg of a found path lies in free space, and the path's length
// against the shortest route between the same corrected ends.
struct Verdict
{
    bool found = false;
    bool legsFree = true;
    bool reachable = true;  // the judge finds a route between the corrected ends
    double length = 0.0;
    double shortest = 0.0;
};

inline Verdict JudgePath(const Judge& judge, const Vector2& start, const Polyline2& path, bool found)
{
    Verdict v;
    v.found = found;
    std::vector<D2> points;
    const int startRegion = judge.FreeRegion(ToD2(start));
    if (startRegion >= 0)
        points.push_back(ToD2(start));
    for (const Vector2& p : path.mPoints)
        points.push_back(ToD2(p));
    int region = judge.FreeRegion(points.front());
    if (region < 0)
        region = judge.FreeRegion(points.back());
    if (region < 0)
    {
        v.legsFree = false;
        return v;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        v.length += Len(Sub(points[i + 1], points[i]));
        if (found && !judge.LegFree(region, points[i], points[i + 1]))
            v.legsFree = false;
    }
    if (points.size() >= 2)
    {
        v.shortest = judge.Shortest(region, points.front(), points.back());
        v.reachable = v.shortest >= 0.0;
    }
    return v;
}
}  // namespace pathtest
