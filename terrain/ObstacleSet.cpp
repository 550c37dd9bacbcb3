#include <algorithm>
#include <cmath>

#include "common/math/Geometry2.h"
#include "core/Debugger.h"
#include "terrain/Polyline2.h"

namespace
{
// Outlines of fewer holes than this are not filed in a grid: their holes are all looked at.
constexpr std::size_t kFewHoles = 64;
// A hole over more cells than this is looked at by every question.
constexpr int32_t kMostCellsOfAHole = 16;
// Segments are looked at against the holes whose bounds come this near; crossings and corner entries
// lie within a hair of both, passing through within kEdgeMargin.
constexpr float kNearMargin = 1.0f;

struct CellRange
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// The cells that the box (x0, y0)-(x1, y1) meets of a grid of side x side cells from (minX, minY),
// clamped to the grid.
CellRange Cells(float minX, float minY, float cell, int32_t side, float x0, float y0, float x1, float y1)
{
    const auto at = [cell, side](float v, float low)
    { return static_cast<int32_t>(std::clamp(std::floor((v - low) / cell), 0.0f, static_cast<float>(side - 1))); };
    return {at(x0, minX), at(y0, minY), at(x1, minX), at(y1, minY)};
}

// Drops points equal to the one before them (they give corners without a direction); node corners are
// renumbered to match.
void DropRepeatedPoints(Polyline2& outline)
{
    const int32_t count = outline.GetPointCount();
    std::vector<int32_t> newIndex(static_cast<std::size_t>(count), 0);
    std::vector<Vector2> kept;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector2& p = outline.GetPoint(i);
        if (!kept.empty() && kept.back().x == p.x && kept.back().y == p.y)
        {
            newIndex[static_cast<std::size_t>(i)] = static_cast<int32_t>(kept.size()) - 1;
            continue;
        }
        newIndex[static_cast<std::size_t>(i)] = static_cast<int32_t>(kept.size());
        kept.push_back(p);
    }
    if (static_cast<int32_t>(kept.size()) == count)
        return;
    outline.mPoints = std::move(kept);
    outline.ComputeDerived();
    std::vector<VisibilityGraphNode> nodes = outline.GetNodes();
    for (VisibilityGraphNode& node : nodes)
        if (node.mVertex >= 0 && node.mVertex < count)
            node.mVertex = newIndex[static_cast<std::size_t>(node.mVertex)];
    outline.SetNodes(std::move(nodes));
}

// A corrected point that rounding puts on the wrong side of an outline is tried again at as many halvings
// of its step as this.
constexpr int kStepHalvings = 12;

// `from`, on edge `edge` of an outline, moved along the unit `direction` to the side wanted, inside the
// outline or outside it by its own Contains: by kCorrection, or by half the way to the nearest other edge
// across the way when that is nearer (in a narrow spike or notch), or when rounding puts that on the wrong
// side, by the first of its halvings that is not. False when none is.
bool StepOffEdge(const Polyline2& outline, int32_t edge, const Vector2& from, const Vector2& direction,
                 bool inside, Vector2& out)
{
    const Vector2 reach = from + direction * ObstacleSet::kCorrection;
    float nearest = 1.0f;
    outline.AnyEdgeNear(from, reach, 0.0f, false,
                        [&](int32_t i)
                        {
                            Vector2 at;
                            float t = 0.0f;
                            if (i != edge && IntersectSegments2(from, reach, outline.GetPoint(i),
                                                                outline.GetPoint(i + 1), at, t) == 1)
                                nearest = std::min(nearest, t);
                            return false;
                        });
    float step = nearest < 1.0f ? 0.5f * nearest * ObstacleSet::kCorrection : ObstacleSet::kCorrection;
    for (int k = 0; k <= kStepHalvings; ++k, step *= 0.5f)
    {
        out = from + direction * step;
        if (outline.Contains(out) == inside)
            return true;
    }
    return false;
}

bool IsClosedOutline(const Polyline2& outline)
{
    const int32_t n = outline.GetPointCount();
    if (n < 4)
        return false;
    const Vector2& first = outline.GetPoint(0);
    const Vector2& last = outline.GetPoint(n - 1);
    return first.x == last.x && first.y == last.y;
}

// The nearest edge of an outline to a point (the first wins ties), starting from `best`.
int32_t NearestEdge(const Polyline2& outline, const Vector2& p, float& best)
{
    int32_t edge = -1;
    for (int32_t i = 0; i + 1 < outline.GetPointCount(); ++i)
    {
        const float d = DistanceSquaredPointSegment2(p, outline.GetPoint(i), outline.GetPoint(i + 1));
        if (d < best)
        {
            best = d;
            edge = i;
        }
    }
    return edge;
}
}  // namespace

Polyline2& ObstacleSet::GetOutline(int32_t i)
{
    if (i >= GetOutlineCount())
        mOutlines.resize(static_cast<std::size_t>(i) + 1);
    return mOutlines[static_cast<std::size_t>(i)];
}

bool ObstacleSet::FindRegion(const Vector2& p, int32_t& region) const
{
    for (int32_t r : mRegions)
    {
        if (Outline(r).Contains(p))
        {
            region = r;
            return true;
        }
    }
    return false;
}

bool ObstacleSet::FindObstacle(const Vector2& p, int32_t region, int32_t& obstacle) const
{
    const std::vector<int32_t>& holes = Outline(region).mHoles;
    for (int32_t k : HolesNear(region, p, p, 0.0f))
    {
        const int32_t h = holes[static_cast<std::size_t>(k)];
        if (Outline(h).Contains(p))
        {
            obstacle = h;
            return true;
        }
    }
    return false;
}

bool ObstacleSet::IsInObstacle(const Vector2& p, int32_t obstacle) const
{
    return Outline(obstacle).Contains(p);
}

bool ObstacleSet::FirstHit(int32_t region, const Vector2& a, const Vector2& b, int32_t& outline, int32_t& edge,
                           Vector2& point) const
{
    // The nearest hit, the region's before its holes' and a hole's before a later one's on a tie; a
    // hole's crossing before its corner entry.
    float best = 1.1f;
    int32_t bestPlace = 0;
    auto consider = [&](int32_t index, int32_t place)
    {
        const Polyline2& o = Outline(index);
        const auto nearer = [&](float s) { return s < best || (s == best && place < bestPlace); };
        float s = 0.0f;
        int32_t e = 0;
        Vector2 at;
        if (o.FirstCrossing(a, b, s, e, at) && nearer(s))
        {
            best = s;
            bestPlace = place;
            outline = index;
            edge = e;
            point = at;
        }
        if (o.FirstCornerEntry(a, b, s, e, at) && nearer(s))
        {
            best = s;
            bestPlace = place;
            outline = index;
            edge = e;
            point = at;
        }
    };
    consider(region, -1);
    // The holes are taken by where a-b first comes within kNearMargin of their bounds (widened for
    // rounding), so those that a-b reaches only beyond the nearest hit found are passed over.
    const std::vector<int32_t>& holes = Outline(region).mHoles;
    mByEntry.clear();
    const double ax = a.x, ay = a.y, dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    for (int32_t k : HolesNear(region, a, b, kNearMargin))
    {
        const Polyline2& hole = Outline(holes[static_cast<std::size_t>(k)]);
        const double margin =
            kNearMargin + 1e-4 * std::max({std::fabs(hole.mMinX), std::fabs(hole.mMaxX),
                                           std::fabs(hole.mMinY), std::fabs(hole.mMaxY), std::fabs(a.x),
                                           std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
        double enter = 0.0;
        double leave = 1.0;
        const auto clip = [&](double from, double along, double low, double high)
        {
            if (along == 0.0)
            {
                if (from < low || from > high)
                    leave = -1.0;
                return;
            }
            const double t0 = (low - from) / along;
            const double t1 = (high - from) / along;
            enter = std::max(enter, std::min(t0, t1));
            leave = std::min(leave, std::max(t0, t1));
        };
        clip(ax, dx, hole.mMinX - margin, hole.mMaxX + margin);
        clip(ay, dy, hole.mMinY - margin, hole.mMaxY + margin);
        if (std::isfinite(enter) && std::isfinite(leave) && enter <= leave)
            mByEntry.emplace_back(static_cast<float>(std::max(enter - 1e-4, 0.0)), k);
        else if (!std::isfinite(enter) || !std::isfinite(leave))
            mByEntry.emplace_back(0.0f, k);
    }
    std::sort(mByEntry.begin(), mByEntry.end());
    for (const auto& [enter, k] : mByEntry)
    {
        if (enter > best)
            break;
        consider(holes[static_cast<std::size_t>(k)], k);
    }
    return best <= 1.0f;
}

bool ObstacleSet::IsSegmentClear(int32_t region, const Vector2& a, const Vector2& b) const
{
    if (Outline(region).IsPassedThrough(a, b))
        return false;
    const std::vector<int32_t>& holes = Outline(region).mHoles;
    for (int32_t k : HolesNear(region, a, b, kNearMargin))
        if (Outline(holes[static_cast<std::size_t>(k)]).IsPassedThrough(a, b))
            return false;
    return true;
}

bool ObstacleSet::IsPointFree(int32_t region, const Vector2& p) const
{
    const Polyline2& area = Outline(region);
    if (!area.Contains(p) && !area.HasEdgeWithin(p, 1e-4f, true))
        return false;
    for (int32_t k : HolesNear(region, p, p, 0.0f))
        if (Outline(area.mHoles[static_cast<std::size_t>(k)]).ContainsStrictly(p, 0.01f))
            return false;
    return true;
}

bool ObstacleSet::IsPointOnGround(int32_t region, const Vector2& p) const
{
    if (!Outline(region).Contains(p))
        return false;
    for (int32_t k : HolesNear(region, p, p, 0.0f))
        if (Outline(Outline(region).mHoles[static_cast<std::size_t>(k)]).ContainsStrictly(p, 0.0f))
            return false;
    return true;
}

Vector2 ObstacleSet::ProjectOntoEdge(const Vector2& p, int32_t outline, int32_t edge) const
{
    return OnFreeSide(ProjectOntoOffsetEdge(p, outline, edge), outline, edge);
}

Vector2 ObstacleSet::ProjectOntoOffsetEdge(const Vector2& p, int32_t outline, int32_t edge) const
{
    const Polyline2& o = Outline(outline);
    const Vector2 a = o.OffsetVertex(edge, kCorrection);
    const Vector2 b = o.OffsetVertex(o.NextVertex(edge), kCorrection);
    const float length = (b - a).Length();
    if (length < 1e-4f)
        return a;
    const float t = length >= 32.0f ? 16.0f / length : 0.5f;
    Vector2 out;
    float param = 0.0f;
    ClosestPointOnSegment2(p, a, b, out, param, t, 1.0f - t);
    return out;
}

Vector2 ObstacleSet::OnFreeSide(const Vector2& q, int32_t outline, int32_t edge) const
{
    const Polyline2& o = Outline(outline);
    const bool inside = o.mIsRegion != 0;
    if (o.Contains(q) == inside)
        return q;
    // Between the sides of a sharp corner the offset edge lies within rounding of the edge itself, and in
    // a narrow spike the offset corners lie beyond its other side: the place on the edge nearest q, kept
    // off its ends as the projection is, stepped off it square.
    const Vector2& e0 = o.GetPoint(edge);
    const Vector2& e1 = o.GetPoint(edge + 1);
    const float length = (e1 - e0).Length();
    const float t = length >= 32.0f ? 16.0f / length : 0.5f;
    Vector2 onEdge;
    float param = 0.0f;
    ClosestPointOnSegment2(q, e0, e1, onEdge, param, t, 1.0f - t);
    Vector2 stepped;
    return StepOffEdge(o, edge, onEdge, o.EdgeNormal(edge), inside, stepped) ? stepped : q;
}

Vector2 ObstacleSet::MoveIntoArea(const Vector2& p, int32_t& region) const
{
    float best = 1e13f;
    int32_t bestEdge = -1;
    for (int32_t r : mRegions)
    {
        const int32_t edge = NearestEdge(Outline(r), p, best);
        if (edge >= 0)
        {
            bestEdge = edge;
            region = r;
        }
    }
    return bestEdge >= 0 ? ProjectOntoEdge(p, region, bestEdge) : p;
}

Vector2 ObstacleSet::MoveOutOfObstacle(const Vector2& p, int32_t obstacle) const
{
    float best = 1e9f;
    const int32_t edge = NearestEdge(Outline(obstacle), p, best);
    return edge >= 0 ? ProjectOntoEdge(p, obstacle, edge) : p;
}

bool ObstacleSet::MoveIntoAreaAlong(const Vector2& p, const Vector2& toward, Vector2& out, int32_t& region) const
{
    float best = 1.1f;
    Vector2 hit = p;
    int32_t hitEdge = 0;
    for (int32_t r : mRegions)
    {
        float s = 0.0f;
        int32_t edge = 0;
        Vector2 at;
        if (Outline(r).FirstCrossing(p, toward, s, edge, at) && s < best)
        {
            best = s;
            hit = at;
            hitEdge = edge;
            region = r;
        }
    }
    if (best <= 1.0f && StepOffEdge(Outline(region), hitEdge, hit, (toward - p).Normalized(), true, out))
        return true;
    out = p;
    return false;
}

bool ObstacleSet::MoveIntoRegion(const Vector2& p, const Vector2& toward, int32_t region, Vector2& out) const
{
    float s = 0.0f;
    int32_t edge = 0;
    Vector2 at;
    if (Outline(region).FirstCrossing(p, toward, s, edge, at) &&
        StepOffEdge(Outline(region), edge, at, (toward - p).Normalized(), true, out))
        return true;
    out = p;
    return false;
}

bool ObstacleSet::HasClearance(const Vector2& p, float radius, int32_t region) const
{
    const float limit = radius * radius;
    auto near = [&](const Polyline2& o) { return o.HasEdgeWithin(p, limit, false); };
    if (near(Outline(region)))
        return false;
    const std::vector<int32_t>& holes = Outline(region).mHoles;
    for (int32_t k : HolesNear(region, p, p, radius + kNearMargin))
        if (near(Outline(holes[static_cast<std::size_t>(k)])))
            return false;
    return true;
}

void ObstacleSet::ClearGraphs()
{
    for (Polyline2& outline : mOutlines)
        outline.ClearGraph();
}

void ObstacleSet::Clear()
{
    mOutlines.clear();
    mRegions.clear();
    mHoleGrids.clear();
}

bool ObstacleSet::Read(std::string_view bytes)
{
    OutlineCursor cursor(bytes);
    return Read(cursor);
}

bool ObstacleSet::Read(OutlineCursor& cursor)
{
    Clear();
    int32_t count = 0;
    bool ok = cursor.ReadI32(count) && count >= 0 && static_cast<std::size_t>(count) * 12 <= cursor.Remaining();
    // Every outline but an empty one has a corner.
    bool tooLarge = ok && count > kMaxCorners;
    if (ok && !tooLarge)
    {
        mOutlines.resize(static_cast<std::size_t>(count));
        int32_t corners = 0;
        for (int32_t i = 0; ok && !tooLarge && i < count; ++i)
        {
            ok = mOutlines[static_cast<std::size_t>(i)].ReadStream(cursor);
            corners += mOutlines[static_cast<std::size_t>(i)].CornerCount();
            tooLarge = corners > kMaxCorners;
        }
    }
    ok = ok && !tooLarge;
    int32_t regions = 0;
    ok = ok && cursor.ReadI32(regions) && regions >= 0 && regions <= count &&
         static_cast<std::size_t>(regions) * 4 <= cursor.Remaining();
    if (ok)
    {
        mRegions.resize(static_cast<std::size_t>(regions));
        for (int32_t& r : mRegions)
            ok = ok && cursor.ReadI32(r);
    }
    if (ok)
    {
        for (Polyline2& outline : mOutlines)
            DropRepeatedPoints(outline);
        ok = Validate();
    }
    if (ok)
        FileHoles();
    if (!ok)
    {
        if (tooLarge)
            LogLine("*** obstacle set has more than ", kMaxCorners, " corners, paths ignore it");
        else
            LogLine("*** obstacle set is damaged, paths ignore it");
        Clear();
    }
    return ok;
}

void ObstacleSet::FileHoles()
{
    mHoleGrids.assign(mOutlines.size(), HoleGrid{});
    for (std::size_t i = 0; i < mOutlines.size(); ++i)
    {
        const std::vector<int32_t>& holes = mOutlines[i].mHoles;
        if (holes.size() < kFewHoles)
            continue;
        HoleGrid& grid = mHoleGrids[i];
        float maxX = Outline(holes[0]).mMaxX;
        float maxY = Outline(holes[0]).mMaxY;
        grid.mMinX = Outline(holes[0]).mMinX;
        grid.mMinY = Outline(holes[0]).mMinY;
        for (int32_t h : holes)
        {
            grid.mMinX = std::min(grid.mMinX, Outline(h).mMinX);
            grid.mMinY = std::min(grid.mMinY, Outline(h).mMinY);
            maxX = std::max(maxX, Outline(h).mMaxX);
            maxY = std::max(maxY, Outline(h).mMaxY);
        }
        // About one hole a cell.
        grid.mSide = std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(holes.size()))), 1, 1024);
        grid.mCell = std::max(std::max(maxX - grid.mMinX, maxY - grid.mMinY) / static_cast<float>(grid.mSide), 1.0f);
        const std::size_t cells = static_cast<std::size_t>(grid.mSide) * static_cast<std::size_t>(grid.mSide);
        // Each hole's cells, counted first, then its place written into each.
        std::vector<CellRange> ranges(holes.size());
        std::vector<int32_t> counts(cells + 1, 0);
        for (std::size_t k = 0; k < holes.size(); ++k)
        {
            const Polyline2& hole = Outline(holes[k]);
            ranges[k] = Cells(grid.mMinX, grid.mMinY, grid.mCell, grid.mSide, hole.mMinX, hole.mMinY, hole.mMaxX, hole.mMaxY);
            const CellRange& r = ranges[k];
            if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMostCellsOfAHole)
            {
                grid.mWide.push_back(static_cast<int32_t>(k));
                continue;
            }
            for (int32_t y = r.y0; y <= r.y1; ++y)
                for (int32_t x = r.x0; x <= r.x1; ++x)
                    ++counts[static_cast<std::size_t>(y * grid.mSide + x) + 1];
        }
        for (std::size_t c = 0; c < cells; ++c)
            counts[c + 1] += counts[c];
        grid.mFirst = counts;
        grid.mPlaces.resize(static_cast<std::size_t>(counts[cells]));
        for (std::size_t k = 0; k < holes.size(); ++k)
        {
            const CellRange& r = ranges[k];
            if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMostCellsOfAHole)
                continue;
            for (int32_t y = r.y0; y <= r.y1; ++y)
                for (int32_t x = r.x0; x <= r.x1; ++x)
                    grid.mPlaces[static_cast<std::size_t>(counts[static_cast<std::size_t>(y * grid.mSide + x)]++)] =
                        static_cast<int32_t>(k);
        }
    }
}

const std::vector<int32_t>& ObstacleSet::HolesNear(int32_t area, const Vector2& a, const Vector2& b, float margin) const
{
    return HolesNear(area, std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::max(a.x, b.x) + margin,
                     std::max(a.y, b.y) + margin);
}

const std::vector<int32_t>& ObstacleSet::HolesNear(int32_t area, float x0, float y0, float x1, float y1) const
{
    const std::size_t count = Outline(area).mHoles.size();
    mNear.clear();
    const HoleGrid* grid =
        static_cast<std::size_t>(area) < mHoleGrids.size() ? &mHoleGrids[static_cast<std::size_t>(area)] : nullptr;
    // A box that is not a number, or lies over a quarter of the grid, takes every hole.
    const bool box = x0 <= x1 && y0 <= y1;
    const CellRange r = grid && grid->mSide > 0 && box ? Cells(grid->mMinX, grid->mMinY, grid->mCell, grid->mSide, x0, y0, x1, y1) : CellRange{};
    if (!grid || grid->mSide == 0 || !box ||
        (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > grid->mSide * grid->mSide / 4)
    {
        for (std::size_t k = 0; k < count; ++k)
            mNear.push_back(static_cast<int32_t>(k));
        return mNear;
    }
    mNear = grid->mWide;
    for (int32_t y = r.y0; y <= r.y1; ++y)
    {
        for (int32_t x = r.x0; x <= r.x1; ++x)
        {
            const std::size_t cell = static_cast<std::size_t>(y * grid->mSide + x);
            mNear.insert(mNear.end(), grid->mPlaces.begin() + grid->mFirst[cell],
                         grid->mPlaces.begin() + grid->mFirst[cell + 1]);
        }
    }
    std::sort(mNear.begin(), mNear.end());
    mNear.erase(std::unique(mNear.begin(), mNear.end()), mNear.end());
    return mNear;
}

bool ObstacleSet::Validate() const
{
    const int32_t count = GetOutlineCount();
    auto outlineIndex = [count](int32_t i) { return i >= 0 && i < count; };
    for (int32_t r : mRegions)
        if (!outlineIndex(r) || !Outline(r).mIsRegion)
            return false;
    for (const Polyline2& outline : mOutlines)
    {
        const bool usedAsArea = outline.mIsRegion || !outline.mHoles.empty();
        if (usedAsArea && !IsClosedOutline(outline))
            return false;
        // More holes than outlines, or more nodes than a set has corners, can only repeat them.
        if (static_cast<int32_t>(outline.mHoles.size()) > count)
            return false;
        for (int32_t h : outline.mHoles)
            if (!outlineIndex(h) || Outline(h).mIsRegion || !IsClosedOutline(Outline(h)))
                return false;
        const std::vector<VisibilityGraphNode>& nodes = outline.GetNodes();
        const int32_t nodeCount = static_cast<int32_t>(nodes.size());
        if (nodeCount > kMaxCorners)
            return false;
        for (const VisibilityGraphNode& node : nodes)
        {
            // A node links to each other node once; more links can only repeat them.
            if (!outlineIndex(node.mOutline) || node.mVertex < 0 ||
                node.mVertex >= Outline(node.mOutline).CornerCount() || node.GetLinkCount() > nodeCount)
                return false;
            for (const VisibilityGraphLink& link : node.mLinks)
                if (link.mNode < 0 || link.mNode >= nodeCount || !(link.mCost >= 0.0f) || !std::isfinite(link.mCost))
                    return false;
        }
    }
    return true;
}
