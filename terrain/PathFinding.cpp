#include "terrain/PathFinding.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "common/math/Geometry2.h"
#include "terrain/ObstacleView.h"
#include "terrain/QuadrantFile.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainAtlas.h"
#include "terrain/TerrainContext.h"

namespace
{
// Waypoints stand this far out from their corners, nearer when that spot is not free.
constexpr float kCornerOffsets[] = {16.0f, 8.0f, 4.0f, 2.0f, 1.0f};
// Exits from an obstacle whose distances differ by less than this are equally near.
constexpr float kTieDistance = 0.01f;
// Of equally near exits, at most this many are tried: round the middle of a star every edge is as near
// as the next, and each try is a route of its own.
constexpr std::size_t kMostExitsTried = 8;
// A route's fallback corner is looked for among at most this many linked corners of least detour, and,
// when none of them is seen, among as many nearest the point it leaves from: from deep in a narrow notch
// only the corners at its mouth are seen, thousands of corners farther round than the least detours,
// and each corner looked at costs a segment test. More corners than a demo map has.
constexpr int32_t kMostCornersLooked = 1024;

int32_t gLastSettled = 0;

std::vector<Vector2>& WaypointScratch()
{
    static std::vector<Vector2> scratch;
    return scratch;
}

std::vector<std::pair<float, int32_t>>& CandidateScratch()
{
    static std::vector<std::pair<float, int32_t>> scratch;
    return scratch;
}

std::vector<int32_t>& LookedScratch()
{
    static std::vector<int32_t> scratch;
    return scratch;
}

// The waypoint of corner `vertex` of outline `outline`: moved out along its corner normal, as far as
// free space allows; the corner itself when no offset is free.
Vector2 Waypoint(const ObstacleSet& set, int32_t region, int32_t outline, int32_t vertex)
{
    const Polyline2& o = set.Outline(outline);
    for (float distance : kCornerOffsets)
    {
        const Vector2 p = o.OffsetVertex(vertex, distance);
        if (set.IsPointFree(region, p))
            return p;
    }
    return o.GetPoint(vertex);
}

// Ways out of obstacle `obstacle` for a point inside it: the edge corrections of its edges and of the
// edges of every other obstacle of the region that holds the point, keeping those that land in free
// space, nearest first. More than one when several are equally near: all of them in the order of the
// edges, or, when more than kMostExitsTried edges are equally near, that many of them, those nearest
// `toward` first. The literal correction when none is free. The edges are taken nearest first, so only
// those up to the first free exit and its equals have their corrections tested.
void ExitChoices(const ObstacleSet& set, int32_t region, const Vector2& p, int32_t obstacle,
                 const Vector2& toward, std::vector<Vector2>& choices)
{
    struct Exit
    {
        float distance;
        int32_t outline;
        int32_t edge;
    };
    std::vector<Exit> exits;
    auto add = [&](int32_t index) {
        const Polyline2& o = set.Outline(index);
        for (int32_t i = 0; i + 1 < o.GetPointCount(); ++i)
            exits.push_back(
                {std::sqrt(DistanceSquaredPointSegment2(p, o.GetPoint(i), o.GetPoint(i + 1))), index, i});
    };
    add(obstacle);
    for (int32_t h : set.Outline(region).mHoles)
        if (h != obstacle && set.IsInObstacle(p, h))
            add(h);
    std::stable_sort(exits.begin(), exits.end(), [](const Exit& a, const Exit& b) { return a.distance < b.distance; });
    choices.clear();
    const auto exitPoint = [&](const Exit& exit) { return set.ProjectOntoEdge(p, exit.outline, exit.edge); };
    std::size_t first = 0;
    while (first < exits.size() && !set.IsPointFree(region, exitPoint(exits[first])))
        ++first;
    if (first == exits.size())
    {
        choices.push_back(set.MoveOutOfObstacle(p, obstacle));
        return;
    }
    std::size_t end = first + 1;
    while (end < exits.size() && exits[end].distance - exits[first].distance <= kTieDistance)
        ++end;
    if (end - first <= kMostExitsTried)
    {
        for (std::size_t k = first; k < end; ++k)
        {
            const Vector2 point = exitPoint(exits[k]);
            if (k == first || set.IsPointFree(region, point))
                choices.push_back(point);
        }
        return;
    }
    // Ordered by the offset projections: only the exits looked at are put on the free side, which asks
    // whether a point is inside the obstacle, and round the middle of a star thousands of edges tie.
    std::vector<std::pair<float, int32_t>> equals;
    for (std::size_t k = first; k < end; ++k)
        equals.emplace_back(
            (set.ProjectOntoOffsetEdge(p, exits[k].outline, exits[k].edge) - toward).LengthSquared(),
            static_cast<int32_t>(k));
    std::stable_sort(equals.begin(), equals.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, k] : equals)
    {
        const Vector2 point = exitPoint(exits[static_cast<std::size_t>(k)]);
        if (set.IsPointFree(region, point))
            choices.push_back(point);
        if (choices.size() == kMostExitsTried)
            break;
    }
}

// A point outside region `region` moved onto its nearest edge, just inside.
Vector2 NearestInside(const ObstacleSet& set, int32_t region, const Vector2& p)
{
    const Polyline2& outline = set.Outline(region);
    float best = 1e30f;
    int32_t edge = 0;
    for (int32_t i = 0; i + 1 < outline.GetPointCount(); ++i)
    {
        const float d = DistanceSquaredPointSegment2(p, outline.GetPoint(i), outline.GetPoint(i + 1));
        if (d < best)
        {
            best = d;
            edge = i;
        }
    }
    return set.ProjectOntoEdge(p, region, edge);
}

// A hit on edge `edge` of an outline, rounded to a hair outside the region or inside an obstacle, moved
// square off the edge to its free side by the least step, doubling from kLeastHitStep to the correction,
// that lands on the ground; the hit as it is when none does.
constexpr float kLeastHitStep = ObstacleSet::kCorrection / 4096.0f;

Vector2 HitOnGround(const ObstacleSet& set, int32_t region, int32_t outline, int32_t edge, const Vector2& hit)
{
    if (set.IsPointOnGround(region, hit))
        return hit;
    const Vector2 square = set.Outline(outline).EdgeNormal(edge);
    for (float step = kLeastHitStep; step <= ObstacleSet::kCorrection; step *= 2.0f)
    {
        const Vector2 p = hit + square * step;
        if (set.IsPointOnGround(region, p))
            return p;
    }
    return hit;
}

struct Corner
{
    int32_t outline;
    int32_t vertex;
};

// Whether the graph has the corner and links it (always without a graph).
bool LinkedCorner(const VisibilityGraph* graph, Corner corner)
{
    if (!graph)
        return true;
    const int32_t node = graph->FindNode(corner.outline, corner.vertex);
    return node >= 0 && graph->GetNode(node).GetLinkCount() > 0;
}

// Whether the corner's waypoint `w` is free and seen from `from`.
bool SeenWaypoint(const ObstacleSet& set, int32_t region, const Vector2& w, const Vector2& from)
{
    return set.IsPointFree(region, w) && set.IsSegmentClear(region, from, w);
}

// Whether the corner's waypoint is free, seen from `from` and linked in the graph.
bool UsableCorner(const ObstacleSet& set, int32_t region, const VisibilityGraph* graph, Corner corner,
                  const Vector2& from)
{
    return LinkedCorner(graph, corner) &&
           SeenWaypoint(set, region, Waypoint(set, region, corner.outline, corner.vertex), from);
}

// The corner that a route leaves `from` by: of the two ends of the hit edge the one nearer the hit (the
// edge's own corner on a tie), else the other end, when `from` sees its waypoint; failing both, the
// graph's corner seen from `from` that makes the shortest detour towards `toward`, of the
// kMostCornersLooked linked corners of least detour, or else of as many linked corners nearest `from`.
// False when `from` sees none of them (it is shut in).
bool ChooseCorner(const ObstacleSet& set, int32_t region, const VisibilityGraph* graph, int32_t outline,
                  int32_t edge, const Vector2& hit, const Vector2& from, const Vector2& toward, Corner& chosen)
{
    const Polyline2& o = set.Outline(outline);
    const int32_t a = edge;
    const int32_t b = o.NextVertex(edge);
    const bool bNearer = (o.GetPoint(b) - hit).LengthSquared() < (o.GetPoint(a) - hit).LengthSquared();
    const Corner nearer{outline, bNearer ? b : a};
    const Corner other{outline, bNearer ? a : b};
    if (UsableCorner(set, region, graph, nearer, from))
    {
        chosen = nearer;
        return true;
    }
    if (UsableCorner(set, region, graph, other, from))
    {
        chosen = other;
        return true;
    }
    if (!graph)
    {
        chosen = nearer;
        return true;
    }
    // A waypoint lies within the largest offset of its corner, so the corner's own detour less twice that
    // (and a little for rounding) bounds the waypoint's from below: the corners are taken least bound
    // first, and those bound beyond the best detour found need no waypoint worked out. Of equal detours
    // the lowest node wins.
    std::vector<std::pair<float, int32_t>>& candidates = CandidateScratch();
    candidates.clear();
    for (int32_t i = 0; i < graph->GetNodeCount(); ++i)
    {
        const VisibilityGraphNode& node = graph->GetNode(i);
        const Vector2& c = set.Outline(node.mOutline).GetPoint(node.mVertex);
        const float detour = (c - from).Length() + (toward - c).Length();
        candidates.emplace_back(detour * (1.0f - 1e-5f) - 2.0f * kCornerOffsets[0] - 1.0f, i);
    }
    const auto later = std::greater<std::pair<float, int32_t>>();
    std::make_heap(candidates.begin(), candidates.end(), later);
    float best = 1e30f;
    int32_t bestNode = -1;
    int32_t looked = 0;
    std::vector<int32_t>& lookedAt = LookedScratch();
    lookedAt.clear();
    const auto tryCorner = [&](int32_t i)
    {
        const VisibilityGraphNode& node = graph->GetNode(i);
        const Corner corner{node.mOutline, node.mVertex};
        const Vector2 w = Waypoint(set, region, corner.outline, corner.vertex);
        const float detour = (w - from).Length() + (toward - w).Length();
        if ((detour < best || (detour == best && i < bestNode)) && SeenWaypoint(set, region, w, from))
        {
            best = detour;
            bestNode = i;
            chosen = corner;
        }
    };
    while (!candidates.empty() && looked < kMostCornersLooked)
    {
        std::pop_heap(candidates.begin(), candidates.end(), later);
        const auto [bound, i] = candidates.back();
        candidates.pop_back();
        if (bound > best)
            break;
        const VisibilityGraphNode& node = graph->GetNode(i);
        const Corner corner{node.mOutline, node.mVertex};
        if (!LinkedCorner(graph, corner))
            continue;
        ++looked;
        lookedAt.push_back(i);
        tryCorner(i);
    }
    if (bestNode >= 0 || looked < kMostCornersLooked)
        return bestNode >= 0;
    // None seen of the least detours: the linked corners nearest `from`, nearest first.
    std::sort(lookedAt.begin(), lookedAt.end());
    candidates.clear();
    for (int32_t i = 0; i < graph->GetNodeCount(); ++i)
    {
        const VisibilityGraphNode& node = graph->GetNode(i);
        if (node.GetLinkCount() > 0 && !std::binary_search(lookedAt.begin(), lookedAt.end(), i))
            candidates.emplace_back(
                (set.Outline(node.mOutline).GetPoint(node.mVertex) - from).LengthSquared(), i);
    }
    const auto nearest =
        candidates.begin() + std::min<std::ptrdiff_t>(kMostCornersLooked, std::ssize(candidates));
    std::partial_sort(candidates.begin(), nearest, candidates.end());
    for (auto at = candidates.begin(); at != nearest; ++at)
    {
        const VisibilityGraphNode& node = graph->GetNode(at->second);
        if (LinkedCorner(graph, {node.mOutline, node.mVertex}))
            tryCorner(at->second);
    }
    return bestNode >= 0;
}

// From a free start to a free goal in one region: the straight segment when nothing blocks it, else the
// graph's route between the corners of the first blockages, trimmed from both ends.
bool Connect(const ObstacleSet& set, int32_t region, const Vector2& sp, const Vector2& gp, Polyline2& out)
{
    int32_t o1 = 0, e1 = 0, o2 = 0, e2 = 0;
    Vector2 h1(0.0f, 0.0f), h2(0.0f, 0.0f);
    if (!set.FirstHit(region, sp, gp, o1, e1, h1) || !set.FirstHit(region, gp, sp, o2, e2, h2))
    {
        out.Append(gp);
        return true;
    }
    VisibilityGraph* graph = set.Outline(region).GetGraph();
    Corner first1{o1, e1};
    Corner first2{o2, e2};
    if (!ChooseCorner(set, region, graph, o1, e1, h1, sp, gp, first1) ||
        !ChooseCorner(set, region, graph, o2, e2, h2, gp, sp, first2))
    {
        out.Append(gp);
        return false;
    }
    const int32_t c1 = first1.vertex;
    const int32_t c2 = first2.vertex;
    std::vector<Vector2>& w = WaypointScratch();
    w.clear();
    w.push_back(h1);
    if (first1.outline == first2.outline && c1 == c2)
        w.push_back(set.Outline(first1.outline).GetPoint(c1));
    else
    {
        if (!graph)
        {
            out.Append(gp);
            return false;
        }
        graph->ResetRecords();
        const int32_t settled = graph->Search(first2.outline, c2, first1.outline, c1);
        gLastSettled += settled;
        if (settled < 1)
        {
            out.Append(gp);
            return false;
        }
        int32_t node = graph->FindNode(first1.outline, c1);
        for (int32_t steps = 0; node >= 0 && steps <= graph->GetNodeCount(); ++steps)
        {
            const VisibilityGraphNode& n = graph->GetNode(node);
            w.push_back(Waypoint(set, region, n.mOutline, n.mVertex));
            node = graph->GetRecord(node).mPrevious;
        }
    }
    w.push_back(h2);
    const int32_t m = static_cast<int32_t>(w.size());
    int32_t k = m - 1;
    for (int32_t i = 1; i < m; ++i)
    {
        if (!set.IsSegmentClear(region, sp, w[static_cast<std::size_t>(i)]))
        {
            k = i;
            break;
        }
    }
    const int32_t first = k - 1;
    int32_t last = 1;
    for (int32_t j = m - 2; j >= 0; --j)
    {
        if (!set.IsSegmentClear(region, gp, w[static_cast<std::size_t>(j)]))
        {
            last = j + 1;
            break;
        }
    }
    // The hits, when kept, where a walker stands.
    const auto keep = [&](int32_t i)
    {
        const Vector2& p = w[static_cast<std::size_t>(i)];
        if (i == 0)
            out.Append(HitOnGround(set, region, o1, e1, p));
        else if (i == m - 1)
            out.Append(HitOnGround(set, region, o2, e2, p));
        else
            out.Append(p);
    };
    if (first <= last)
    {
        for (int32_t i = first; i <= last; ++i)
            keep(i);
    }
    else
    {
        // Every waypoint from last to first is seen from both ends: keep the one of the shortest detour.
        int32_t best = last;
        float bestLength = 1e30f;
        for (int32_t i = last; i <= first; ++i)
        {
            const Vector2& p = w[static_cast<std::size_t>(i)];
            const float length = (p - sp).Length() + (gp - p).Length();
            if (length < bestLength)
            {
                bestLength = length;
                best = i;
            }
        }
        keep(best);
    }
    out.Append(gp);
    return true;
}

// Appends every point of `from` to `to`.
void AppendAll(Polyline2& to, const Polyline2& from)
{
    for (const Vector2& p : from.mPoints)
        to.Append(p);
}

// From the (corrected) start on: the moved start when it was moved, the goal's corrections, then the
// route.
bool RouteFrom(const ObstacleSet& set, int32_t region, const Vector2& sp, bool moved, const Vector2& goal,
               Polyline2& out)
{
    if (moved)
        out.Append(sp);
    Vector2 gp = goal;
    std::vector<Vector2> choices;
    int32_t goalRegion = 0;
    int32_t obstacle = 0;
    if (set.FindRegion(goal, goalRegion))
    {
        if (goalRegion != region)
        {
            if (!set.MoveIntoRegion(goal, sp, region, gp))
                gp = NearestInside(set, region, goal);
        }
        else if (set.FindObstacle(goal, region, obstacle))
            ExitChoices(set, region, goal, obstacle, sp, choices);
    }
    else
    {
        // Along the line towards the start, into the start's own region even when another region's
        // outline lies first on the way.
        int32_t crossed = region;
        if (!set.MoveIntoAreaAlong(goal, sp, gp, crossed) ||
            (crossed != region && !set.MoveIntoRegion(goal, sp, region, gp)))
            gp = NearestInside(set, region, goal);
    }
    if (choices.empty())
    {
        if (set.FindObstacle(gp, region, obstacle))
            ExitChoices(set, region, gp, obstacle, sp, choices);
        else
            choices.push_back(gp);
    }
    if (choices.size() > 1)
    {
        // Equally near ways out of the goal's obstacle: the first from which the start can be reached.
        for (const Vector2& choice : choices)
        {
            Polyline2 trial;
            if (Connect(set, region, sp, choice, trial))
            {
                AppendAll(out, trial);
                return true;
            }
        }
    }
    return Connect(set, region, sp, choices.front(), out);
}
}  // namespace

bool FindPath(ObstacleSet& set, const Vector2& start, const Vector2& goal, Polyline2& path)
{
    gLastSettled = 0;
    if (!set.HasRegions())
    {
        path.Append(goal);
        path.ComputeLength();
        return true;
    }
    int32_t region = set.mRegions.front();
    Vector2 sp = start;
    bool moved = false;
    if (!set.FindRegion(start, region))
    {
        sp = set.MoveIntoArea(start, region);
        moved = true;
    }
    int32_t obstacle = 0;
    if (set.FindObstacle(sp, region, obstacle))
    {
        std::vector<Vector2> choices;
        ExitChoices(set, region, sp, obstacle, goal, choices);
        if (set.IsInObstacle(goal, obstacle))
        {
            path.Append(choices.front());
            path.ComputeLength();
            return true;
        }
        if (choices.size() > 1)
        {
            // Equally near ways out: the first from which the goal can be reached.
            for (const Vector2& choice : choices)
            {
                Polyline2 trial;
                if (RouteFrom(set, region, choice, true, goal, trial))
                {
                    AppendAll(path, trial);
                    path.ComputeLength();
                    return true;
                }
            }
        }
        sp = choices.front();
        moved = true;
    }
    const bool found = RouteFrom(set, region, sp, moved, goal, path);
    if (found)
        path.ComputeLength();
    return found;
}

bool IsPointWalkable(const ObstacleSet& set, const Vector2& point, float radius)
{
    if (!set.HasRegions())
        return true;
    int32_t region = 0;
    if (!set.FindRegion(point, region))
        return false;
    int32_t obstacle = 0;
    if (set.FindObstacle(point, region, obstacle))
        return false;
    return set.HasClearance(point, radius, region);
}

int32_t GetLastPathSearchSettled()
{
    return gLastSettled;
}

QuadrantFile* GetCurrentQuadrantFile()
{
    Terrain* terrain = TheTerrainContext().mTerrain;
    TerrainAtlas* atlas = terrain ? terrain->GetAtlas() : nullptr;
    return atlas ? atlas->GetQuadrantFile() : nullptr;
}

bool FindPath(const Vector2& start, const Vector2& goal, Polyline2& path, bool firstSet)
{
    QuadrantFile* file = GetCurrentQuadrantFile();
    if (!file || !file->mObstaclesEnabled)
    {
        gLastSettled = 0;
        path.Append(goal);
        path.ComputeLength();
        return true;
    }
    const bool found = FindPath(file->GetObstacles(firstSet ? 0 : 1), start, goal, path);
    if (IsPathDisplayOn())
        if (Terrain* terrain = TheTerrainContext().mTerrain)
            DrawGroundPolyline(*terrain, path);
    return found;
}

bool IsPointWalkable(const Vector2& point, float radius, bool firstSet)
{
    QuadrantFile* file = GetCurrentQuadrantFile();
    if (!file || !file->mObstaclesEnabled)
        return true;
    return IsPointWalkable(file->GetObstacles(firstSet ? 0 : 1), point, radius);
}
