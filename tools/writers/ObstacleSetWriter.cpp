/*
 * Turns a height field or a blocked-ground test into outlines, links the outlines' corners into
 * visibility graphs, and serialises both. ObstaclesFromHeights calls ObstacleSetFromMask twice;
 * the resulting set can go to ObstacleSetBytes, which runs BuildVisibilityGraph for listed regions
 * and hands each outline to OutlineStreamBytes. The graph builder pushes every corner out to a
 * waypoint and asks one FreeSpace which waypoints and joining segments are clear. Corner order
 * carries meaning throughout: outlines run counter-clockwise, and the offset direction depends on
 * it. RoundObstacleSetBytes bypasses the geometry tests and writes its graph directly.
 */
#include "tools/writers/ObstacleSetWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "core/ByteOrder.h"

namespace tools
{
namespace
{
struct P2
{
    double x;
    double y;
};

P2 operator-(P2 a, P2 b)
{
    return {a.x - b.x, a.y - b.y};
}
P2 operator+(P2 a, P2 b)
{
    return {a.x + b.x, a.y + b.y};
}
P2 operator*(P2 a, double f)
{
    return {a.x * f, a.y * f};
}
double Dot(P2 a, P2 b)
{
    return a.x * b.x + a.y * b.y;
}
double Cross(P2 a, P2 b)
{
    return a.x * b.y - a.y * b.x;
}
double Length(P2 a)
{
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back unchanged instead of being divided by zero, so repeated corners
// contribute no direction in OffsetCorner rather than a NaN.
P2 Unit(P2 a)
{
    const double l = Length(a);
    return l > 0.0 ? P2{a.x / l, a.y / l} : a;
}

// Nearer than this to an edge counts as on it.
constexpr double kOnEdge = 1e-3;

std::vector<P2> Corners(const OutlineSpec& outline)
{
    std::vector<P2> out;
    for (const Point2& p : outline.corners)
        out.push_back({p[0], p[1]});
    return out;
}

// Projects p onto the line a-b and clamps the parameter to 0..1, so beyond either end the distance
// is to that end. When a equals b, t stays 0 and the result is the distance to a.
double SegmentDistance(P2 p, P2 a, P2 b)
{
    const P2 d = b - a;
    const double l2 = Dot(d, d);
    double t = l2 > 0.0 ? Dot(p - a, d) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Length(p - (a + d * t));
}

// The modulo supplies the closing edge, since corner lists do not repeat their first point. An
// empty polygon gives 1e300, farther than any tolerance.
double BoundaryDistance(const std::vector<P2>& poly, P2 p)
{
    double best = 1e300;
    for (std::size_t i = 0; i < poly.size(); ++i)
        best = std::min(best, SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]));
    return best;
}

// Even-odd test with a ray towards +x, so the corners' direction of travel does not matter. For
// the square (0,0)-(10,10) and p = (5,5), the right edge crosses at x = 10 and flips the flag,
// while the left edge at x = 0 does not: inside.
bool InsidePolygon(const std::vector<P2>& poly, P2 p)
{
    bool inside = false;
    for (std::size_t i = 0; i < poly.size(); ++i)
    {
        const P2 a = poly[i];
        const P2 b = poly[(i + 1) % poly.size()];
        // One end counts as above only when strictly above, so a ray through a shared corner is
        // not counted twice for a boundary passing through it. Horizontal edges fail the test too,
        // which keeps the division below away from zero.
        if ((a.y > p.y) != (b.y > p.y))
        {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x)
                inside = !inside;
        }
    }
    return inside;
}

struct Box
{
    P2 low;
    P2 high;
};

// Boxes that merely touch count as meeting, so the coarse test does not drop a hole that lies on
// the limit.
bool BoxesMeet(const Box& a, const Box& b)
{
    return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y && b.low.y <= a.high.y;
}

// The box of a segment or a point, widened by kOnEdge: every outline it may meet overlaps it.
Box Around(P2 a, P2 b)
{
    return {{std::min(a.x, b.x) - 2.0 * kOnEdge, std::min(a.y, b.y) - 2.0 * kOnEdge},
            {std::max(a.x, b.x) + 2.0 * kOnEdge, std::max(a.y, b.y) + 2.0 * kOnEdge}};
}

// The free space of one region: inside the region (its edge included), outside its holes (their edges
// included). The holes are filed in a grid of their boxes, so a question near a point looks only at the
// holes about it.
class FreeSpace
{
public:
    // mSeen is sized from mHoles, not from the moved-from parameter, and this works because mHoles
    // is declared before mSeen. Keep that order when adding members.
    FreeSpace(std::vector<P2> region, std::vector<std::vector<P2>> holes)
        : mRegion(std::move(region)), mHoles(std::move(holes)), mSeen(mHoles.size(), 0)
    {
        Box all{{1e300, 1e300}, {-1e300, -1e300}};
        for (const std::vector<P2>& hole : mHoles)
        {
            // Starting inside out lets the first corner set both ends. A hole without corners
            // keeps the inverted box, which BoxesMeet then rejects for any ordinary query.
            Box box{{1e300, 1e300}, {-1e300, -1e300}};
            for (const P2& p : hole)
                box = {{std::min(box.low.x, p.x), std::min(box.low.y, p.y)},
                       {std::max(box.high.x, p.x), std::max(box.high.y, p.y)}};
            mBoxes.push_back(box);
            all = {{std::min(all.low.x, box.low.x), std::min(all.low.y, box.low.y)},
                   {std::max(all.high.x, box.high.x), std::max(all.high.y, box.high.y)}};
        }
        // About one hole a cell.
        mSide = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(mHoles.size()))), 1, 1024);
        mLow = all.low;
        // Cells are square and sized from the longer extent, so a long, thin set of holes leaves
        // part of the grid unused. The floor of 1e-3 prevents division by zero when all holes
        // shrink to one point, and also covers the inverted box left when there are no holes.
        mCell = std::max(std::max(all.high.x - all.low.x, all.high.y - all.low.y) / mSide, 1e-3);
        mCells.resize(static_cast<std::size_t>(mSide) * mSide);
        for (std::size_t h = 0; h < mBoxes.size(); ++h)
        {
            // A hole is filed in every cell its box touches, so large holes appear many times;
            // ForHolesMeeting removes the repeats.
            const auto [x0, y0, x1, y1] = CellsOf(mBoxes[h]);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    mCells[static_cast<std::size_t>(y) * mSide + x].push_back(static_cast<int32_t>(h));
        }
    }

    // The tolerance favours free space on both sides: a point up to kOnEdge outside the region, or
    // up to kOnEdge inside a hole, still passes. The cheap polygon test runs first, and the edge
    // distance is worked out only when that test goes against the point.
    bool Free(P2 p) const
    {
        if (!InsidePolygon(mRegion, p) && BoundaryDistance(mRegion, p) > kOnEdge)
            return false;
        bool free = true;
        ForHolesMeeting(Around(p, p), [&](const std::vector<P2>& hole) {
            // The visitor cannot stop the walk, so once a hole has claimed the point the flag
            // skips the costly tests for the rest.
            if (free && InsidePolygon(hole, p) && BoundaryDistance(hole, p) > kOnEdge)
                free = false;
        });
        return free;
    }

    // Cut a-b wherever it meets an outline; every piece between must lie in free space.
    bool SegmentFree(P2 a, P2 b) const
    {
        // Cuts are parameters along a-b, 0 at a and 1 at b. Both ends are seeded so that a segment
        // meeting no outline is still tested as one piece.
        std::vector<double> cuts{0.0, 1.0};
        const P2 d = b - a;
        const double l2 = Dot(d, d);
        // A segment without length has no direction to divide by below, so it is judged as a
        // single point.
        if (l2 <= 0.0)
            return Free(a);
        auto meet = [&](const std::vector<P2>& poly) {
            for (std::size_t i = 0; i < poly.size(); ++i)
            {
                const P2 e0 = poly[i];
                const P2 e1 = poly[(i + 1) % poly.size()];
                // Corners lying on the segment cut it at their projection. This handles edges that
                // run along the segment, which the crossing formula cannot, and corners that are
                // only grazed. The parameter may fall slightly outside 0..1 and is clamped later.
                if (SegmentDistance(e0, a, b) < kOnEdge)
                    cuts.push_back(Dot(e0 - a, d) / l2);
                const P2 e = e1 - e0;
                const double den = Cross(d, e);
                if (std::fabs(den) < 1e-12)
                    continue;
                // Solves a + d*t = e0 + e*u. With a = (0,0), b = (10,0) and the edge (4,-1)-(4,1),
                // den is 20, t = 8/20 = 0.4 and u = 10/20 = 0.5, so the segment is cut at 0.4.
                // Near-parallel edges were skipped above because den would be close to zero.
                const double t = Cross(e0 - a, e) / den;
                const double u = Cross(e0 - a, d) / den;
                if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0)
                    cuts.push_back(t);
            }
        };
        meet(mRegion);
        ForHolesMeeting(Around(a, b), meet);
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        {
            const double t0 = std::clamp(cuts[i], 0.0, 1.0);
            const double t1 = std::clamp(cuts[i + 1], 0.0, 1.0);
            // Several edges or corners often cut at the same place; the slivers between such cuts
            // are too short to judge by a midpoint.
            if (t1 - t0 < 1e-9)
                continue;
            // No outline is crossed between neighbouring cuts, so the midpoint answers for the
            // whole piece. Testing an end instead would land on an edge, where Free accepts the
            // point regardless.
            if (!Free(a + d * (0.5 * (t0 + t1))))
                return false;
        }
        return true;
    }

private:
    struct CellRange
    {
        int x0, y0, x1, y1;
    };

    CellRange CellsOf(const Box& box) const
    {
        // Clamping happens before the cast, so huge or infinite values do not overflow the int,
        // and boxes beyond the grid fall into its border cells. Filing and querying share this
        // function, so overlapping boxes share at least one cell.
        const auto cell = [this](double v, double low)
        { return static_cast<int>(std::clamp(std::floor((v - low) / mCell), 0.0, static_cast<double>(mSide - 1))); };
        return {cell(box.low.x, mLow.x), cell(box.low.y, mLow.y), cell(box.high.x, mLow.x), cell(box.high.y, mLow.y)};
    }

    // Each hole whose box meets `box`, once.
    template <class Visit>
    void ForHolesMeeting(const Box& box, Visit&& visit) const
    {
        // A new round number makes all earlier marks in mSeen stale without clearing the array.
        // The visitor must not start another query on the same object: that would advance the
        // round in mid-walk, and holes could be visited twice. SegmentFree therefore only collects
        // cuts here and calls Free afterwards.
        ++mRound;
        const auto [x0, y0, x1, y1] = CellsOf(box);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int32_t h : mCells[static_cast<std::size_t>(y) * mSide + x])
                {
                    const std::size_t k = static_cast<std::size_t>(h);
                    if (mSeen[k] == mRound || !BoxesMeet(mBoxes[k], box))
                        continue;
                    mSeen[k] = mRound;
                    visit(mHoles[k]);
                }
    }

    std::vector<P2> mRegion;
    std::vector<std::vector<P2>> mHoles;
    std::vector<Box> mBoxes;
    P2 mLow{0.0, 0.0};
    double mCell = 1.0;
    int mSide = 1;
    std::vector<std::vector<int32_t>> mCells;
    // For each hole, the last round that visited it. Rounds start at 1, so the initial 0 means not
    // yet visited. Const queries write here, so threads must not query one object at the same
    // time.
    mutable std::vector<uint64_t> mSeen;
    mutable uint64_t mRound = 0;
};

// The corner's waypoint: out along the corner normal (outward for obstacles, inward for regions).
P2 OffsetCorner(const std::vector<P2>& poly, std::size_t i, bool region, double distance)
{
    const std::size_t n = poly.size();
    const P2 here = poly[i];
    const P2 in = Unit(here - poly[(i + n - 1) % n]);
    const P2 out = Unit(poly[(i + 1) % n] - here);
    P2 s = in + out;
    // Where the outline doubles straight back, the two directions cancel and leave no bisector;
    // the incoming edge's own normal is used instead.
    if (Dot(s, s) < 1e-12)
        s = in;
    const P2 normal = region ? P2{-s.y, s.x} : P2{s.y, -s.x};
    return here + Unit(normal) * distance;
}
}  // namespace

std::vector<GraphNodeSpec> BuildVisibilityGraph(const ObstacleSetSpec& set, int32_t region)
{
    // Neither `region` nor its hole indices are range-checked, so they must be valid positions in
    // set.outlines.
    const OutlineSpec& area = set.outlines[static_cast<std::size_t>(region)];
    std::vector<int32_t> order{region};
    std::vector<std::vector<P2>> holes;
    for (int32_t h : area.holes)
    {
        holes.push_back(Corners(set.outlines[static_cast<std::size_t>(h)]));
        order.push_back(h);
    }
    const FreeSpace space(Corners(area), std::move(holes));
    std::vector<GraphNodeSpec> nodes;
    // Waypoints and usable flags run parallel to nodes: entry i of each belongs to the same
    // corner.
    std::vector<P2> waypoints;
    std::vector<bool> usable;
    for (int32_t index : order)
    {
        const OutlineSpec& outline = set.outlines[static_cast<std::size_t>(index)];
        const std::vector<P2> poly = Corners(outline);
        for (std::size_t i = 0; i < poly.size(); ++i)
        {
            GraphNodeSpec node;
            node.outline = index;
            node.vertex = static_cast<int32_t>(i);
            nodes.push_back(node);
            // The waypoint as the game computes it (in floats).
            const P2 w = OffsetCorner(poly, i, outline.region, kWaypointOffset);
            const P2 wf{static_cast<float>(w.x), static_cast<float>(w.y)};
            // Unusable corners keep their node and simply get no links. Dropping them would shift
            // the node indices that links refer to.
            waypoints.push_back(wf);
            usable.push_back(space.Free(wf));
        }
    }
    // One clear segment gives two links with equal cost, one from each end. The usable flags come
    // first because they spare the far dearer segment test.
    const auto link = [&](std::size_t i, std::size_t j) {
        if (!usable[i] || !usable[j] || !space.SegmentFree(waypoints[i], waypoints[j]))
            return;
        const float cost = static_cast<float>(Length(waypoints[j] - waypoints[i]));
        nodes[i].links.push_back({static_cast<int32_t>(j), cost});
        nodes[j].links.push_back({static_cast<int32_t>(i), cost});
    };
    if (set.linkReach <= 0.0f)
    {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            for (std::size_t j = i + 1; j < nodes.size(); ++j)
                link(i, j);
    }
    else
    {
        // The pairs within reach, found along the waypoints sorted by x.
        std::vector<std::size_t> byX(nodes.size());
        std::iota(byX.begin(), byX.end(), std::size_t{0});
        std::sort(byX.begin(), byX.end(), [&](std::size_t a, std::size_t b) { return waypoints[a].x < waypoints[b].x; });
        // With x sorted, the inner loop can stop at the first waypoint too far away in x, as later
        // ones are no nearer. With reach 100 and x values 0, 60 and 130, the first tries 60 and
        // stops at 130, and the second still tries 130. The full distance is checked next, because
        // y may add to it.
        for (std::size_t k = 0; k < byX.size(); ++k)
            for (std::size_t m = k + 1; m < byX.size() && waypoints[byX[m]].x - waypoints[byX[k]].x <= set.linkReach; ++m)
                if (Length(waypoints[byX[m]] - waypoints[byX[k]]) <= set.linkReach)
                    link(byX[k], byX[m]);
    }
    // The sweep finds links in order of x, so they are sorted by target index here; both search
    // methods thus give the same order.
    for (GraphNodeSpec& node : nodes)
        std::sort(node.links.begin(), node.links.end());
    return nodes;
}

// The hole word and the hole list are independent arguments and no separate count is written, so
// an ordinary stream needs them to agree. Points, nodes and links each carry a count taken from
// their vector.
std::string OutlineStreamBytes(const std::vector<Point2>& points, int32_t holeWord, const std::vector<int32_t>& holes,
                               const std::vector<GraphNodeSpec>& nodes)
{
    std::string out;
    AppendI32(out, static_cast<int32_t>(points.size()));
    for (const Point2& p : points)
    {
        AppendF32(out, p[0]);
        AppendF32(out, p[1]);
    }
    AppendI32(out, holeWord);
    for (int32_t h : holes)
        AppendI32(out, h);
    AppendI32(out, static_cast<int32_t>(nodes.size()));
    for (const GraphNodeSpec& node : nodes)
    {
        AppendI32(out, node.outline);
        AppendI32(out, node.vertex);
        AppendI32(out, static_cast<int32_t>(node.links.size()));
        for (const auto& [target, cost] : node.links)
        {
            AppendI32(out, target);
            AppendF32(out, cost);
        }
    }
    return out;
}

std::string ObstacleSetBytes(const ObstacleSetSpec& set)
{
    std::string out;
    AppendI32(out, static_cast<int32_t>(set.outlines.size()));
    for (std::size_t i = 0; i < set.outlines.size(); ++i)
    {
        const OutlineSpec& outline = set.outlines[i];
        std::vector<Point2> points = outline.corners;
        // Streams repeat the first corner at the end, so a square is written as five points. An
        // empty outline stays empty, having no front to copy.
        if (!points.empty())
            points.push_back(points.front());
        // The graph depends on the region list, while the hole word depends on the outline's own
        // flag. An ordinary set must keep the two in step.
        const bool isRegion = std::find(set.regions.begin(), set.regions.end(), static_cast<int32_t>(i)) !=
                              set.regions.end();
        std::vector<GraphNodeSpec> nodes;
        if (isRegion && set.withGraphs)
            nodes = BuildVisibilityGraph(set, static_cast<int32_t>(i));
        // Three cases share this word: 0 for an obstacle, -1 for a region without holes, otherwise
        // the number of holes, such as 3 for a region with three.
        const int32_t holeWord =
            outline.region ? (outline.holes.empty() ? -1 : static_cast<int32_t>(outline.holes.size())) : 0;
        out += OutlineStreamBytes(points, holeWord, outline.holes, nodes);
    }
    AppendI32(out, static_cast<int32_t>(set.regions.size()));
    for (int32_t r : set.regions)
        AppendI32(out, r);
    return out;
}

std::string RoundObstacleSetBytes(int32_t corners)
{
    std::vector<Point2> round;
    for (int32_t i = 0; i < corners; ++i)
    {
        // The double factor comes first, so i / corners is not an integer division. Growing angles
        // lay the ring counter-clockwise.
        const double angle = 6.283185307179586 * i / corners;
        round.push_back({static_cast<float>(50000.0 + 30000.0 * std::cos(angle)),
                         static_cast<float>(50000.0 + 30000.0 * std::sin(angle))});
    }
    const std::vector<Point2> region = {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}};
    const auto distance = [](const Point2& a, const Point2& b)
    { return static_cast<float>(std::hypot(double(a[0]) - b[0], double(a[1]) - b[1])); };
    // Nodes 0-3 are the region's corners, node 4 + i the obstacle's corner i; corner k of the region
    // is joined to the ring at corner k * corners / 4.
    const int32_t step = std::max(corners / 4, 1);
    std::vector<GraphNodeSpec> nodes;
    for (int32_t k = 0; k < 4; ++k)
    {
        GraphNodeSpec node{0, k, {}};
        for (const int32_t other : {(k + 1) % 4, (k + 3) % 4})
            node.links.emplace_back(other, distance(region[static_cast<std::size_t>(k)],
                                                     region[static_cast<std::size_t>(other)]));
        // Below four corners the step is held at 1 and some region corners have no partner: with
        // three, k = 3 gets no ring link.
        if (k * step < corners)
            node.links.emplace_back(4 + k * step, distance(region[static_cast<std::size_t>(k)],
                                                           round[static_cast<std::size_t>(k * step)]));
        nodes.push_back(node);
    }
    for (int32_t i = 0; i < corners; ++i)
    {
        GraphNodeSpec node{1, i, {}};
        for (const int32_t other : {(i + 1) % corners, (i + corners - 1) % corners})
            node.links.emplace_back(4 + other, distance(round[static_cast<std::size_t>(i)],
                                                         round[static_cast<std::size_t>(other)]));
        // Mirrors the links made from the region's side. The second test matters when the count is
        // not a multiple of four: with 10 corners the step is 2, and corner 8 would otherwise join
        // a fifth region corner.
        if (i % step == 0 && i / step < 4)
            node.links.emplace_back(i / step, distance(round[static_cast<std::size_t>(i)],
                                                       region[static_cast<std::size_t>(i / step)]));
        nodes.push_back(node);
    }
    std::vector<Point2> closedRegion = region;
    closedRegion.push_back(region.front());
    std::vector<Point2> closedRound = round;
    if (!round.empty())
        closedRound.push_back(round.front());
    std::string out;
    AppendI32(out, 2);
    // The whole graph sits in the region's outline, whose single hole is outline 1. The ring
    // itself follows with hole word 0 and no nodes.
    out += OutlineStreamBytes(closedRegion, 1, {1}, nodes);
    out += OutlineStreamBytes(closedRound, 0, {}, {});
    AppendI32(out, 1);
    AppendI32(out, 0);
    return out;
}

ObstacleSetSpec ObstacleSetFromMask(float side, float cell, const std::function<bool(float x, float y)>& blocked)
{
    // A partial cell at the far side is dropped, and a map smaller than one cell still gets one.
    const int n = std::max(static_cast<int>(side / cell), 1);
    std::vector<uint8_t> mask(static_cast<std::size_t>(n) * n, 0);
    auto at = [&](int i, int j) -> uint8_t& { return mask[static_cast<std::size_t>(j) * n + i]; };
    // Cells outside the grid read as free, which lets the later passes look past the border
    // without tests of their own.
    auto get = [&](int i, int j) { return i >= 0 && j >= 0 && i < n && j < n && at(i, j) != 0; };
    // Two border rings stay free. With side 640 and cell 64, cells 2 to 7 may be blocked, so
    // obstacles span 128 to 512 inside a region of 64 to 576.
    for (int j = 2; j < n - 2; ++j)
        for (int i = 2; i < n - 2; ++i)
            at(i, j) = blocked((static_cast<float>(i) + 0.5f) * cell, (static_cast<float>(j) + 0.5f) * cell) ? 1 : 0;
    // Blocked cells meeting only at a corner become one obstacle.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (int j = 0; j + 1 < n; ++j)
        {
            for (int i = 0; i + 1 < n; ++i)
            {
                // Two cells touching only at a corner would give that grid point two outgoing
                // boundary edges, but `next` holds one per point and would lose a loop. Filling
                // may create a new such pair, hence the repeated passes; they end because cells
                // only ever turn blocked.
                if (get(i, j) && get(i + 1, j + 1) && !get(i + 1, j) && !get(i, j + 1))
                {
                    at(i + 1, j) = 1;
                    changed = true;
                }
                if (get(i + 1, j) && get(i, j + 1) && !get(i, j) && !get(i + 1, j + 1))
                {
                    at(i, j) = 1;
                    changed = true;
                }
            }
        }
    }
    // Free ground that the map's edge cannot reach is filled.
    std::vector<uint8_t> reached(mask.size(), 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    reached[0] = 1;
    while (!stack.empty())
    {
        const auto [i, j] = stack.back();
        stack.pop_back();
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps)
        {
            const int a = i + step[0];
            const int b = j + step[1];
            if (a < 0 || b < 0 || a >= n || b >= n || get(a, b) || reached[static_cast<std::size_t>(b) * n + a])
                continue;
            // Marked when pushed, not when popped, so no cell enters the stack twice.
            reached[static_cast<std::size_t>(b) * n + a] = 1;
            stack.push_back({a, b});
        }
    }
    // Blocked cells are never reached either, so setting them again changes nothing. With pockets
    // gone, each loop traced below is the outer boundary of one obstacle.
    for (std::size_t k = 0; k < mask.size(); ++k)
        if (!reached[k])
            mask[k] = 1;

    // Boundary edges with the blocked cell on their left, chained into counter-clockwise loops.
    std::map<std::pair<int, int>, std::pair<int, int>> next;
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < n; ++i)
        {
            if (!get(i, j))
                continue;
            if (!get(i, j - 1))
                next[{i, j}] = {i + 1, j};
            if (!get(i + 1, j))
                next[{i + 1, j}] = {i + 1, j + 1};
            if (!get(i, j + 1))
                next[{i + 1, j + 1}] = {i, j + 1};
            if (!get(i - 1, j))
                next[{i, j + 1}] = {i, j};
        }
    }
    ObstacleSetSpec set;
    OutlineSpec area;
    area.region = true;
    area.corners = {{cell, cell}, {side - cell, cell}, {side - cell, side - cell}, {cell, side - cell}};
    set.outlines.push_back(area);
    set.regions.push_back(0);
    while (!next.empty())
    {
        std::vector<std::pair<int, int>> loop;
        std::pair<int, int> v = next.begin()->first;
        // Edges are erased as they are followed, so the walk ends on returning to its start, and
        // the remaining edges belong to other loops.
        while (next.count(v))
        {
            loop.push_back(v);
            const std::pair<int, int> w = next[v];
            next.erase(v);
            v = w;
        }
        // Straight runs keep only their ends.
        OutlineSpec obstacle;
        const std::size_t m = loop.size();
        for (std::size_t k = 0; k < m; ++k)
        {
            const auto& p = loop[(k + m - 1) % m];
            const auto& q = loop[k];
            const auto& r = loop[(k + 1) % m];
            // Integer grid coordinates make the straightness test exact. Left and right turns both
            // keep their corner, so notches survive.
            const long cross = static_cast<long>(q.first - p.first) * (r.second - q.second) -
                               static_cast<long>(q.second - p.second) * (r.first - q.first);
            if (cross != 0)
                obstacle.corners.push_back(
                    {static_cast<float>(q.first) * cell, static_cast<float>(q.second) * cell});
        }
        if (obstacle.corners.size() >= 3)
        {
            // The index is taken before the push, when the size equals the position the obstacle
            // is about to get.
            set.outlines[0].holes.push_back(static_cast<int32_t>(set.outlines.size()));
            set.outlines.push_back(obstacle);
        }
    }
    return set;
}

MapObstacles ObstaclesFromHeights(const std::function<float(float x, float y)>& height, float side, float waterLevel)
{
    constexpr float kCell = 64.0f;
    constexpr float kDeepBelow = 8.0f;
    constexpr float kWalkSlope = 1.0f;
    constexpr float kPlaceSlope = 0.5f;
    // Central difference over 16 units, giving rise per unit of distance: 1 is 45 degrees and 0.5
    // about 27.
    auto slope = [&](float x, float y) {
        constexpr float h = 8.0f;
        const float dx = (height(x + h, y) - height(x - h, y)) / (2.0f * h);
        const float dy = (height(x, y + h) - height(x, y - h)) / (2.0f * h);
        return std::sqrt(dx * dx + dy * dy);
    };
    // A negative level means a map without water, leaving slope as the only test.
    const bool water = waterLevel >= 0.0f;
    MapObstacles out;
    out.first = ObstacleSetFromMask(side, kCell, [&](float x, float y) {
        // With the level at 100, ground at 95 blocks only the second set, while ground at 91
        // blocks both. The water test comes first and saves the four height samples of the slope.
        return (water && height(x, y) < waterLevel - kDeepBelow) || slope(x, y) > kWalkSlope;
    });
    out.second = ObstacleSetFromMask(side, kCell, [&](float x, float y) {
        return (water && height(x, y) < waterLevel) || slope(x, y) > kPlaceSlope;
    });
    return out;
}
}  // namespace tools
