#include <algorithm>
#include <cmath>

#include "common/math/Geometry2.h"
#include "core/Debugger.h"
#include "terrain/Polyline2.h"

namespace
{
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
    for (int32_t h : Outline(region).mHoles)
    {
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
    float best = 1.1f;
    auto consider = [&](int32_t index) {
        const Polyline2& o = Outline(index);
        float s = 0.0f;
        int32_t e = 0;
        Vector2 at;
        if (o.FirstCrossing(a, b, s, e, at) && s < best)
        {
            best = s;
            outline = index;
            edge = e;
            point = at;
        }
        if (o.FirstCornerEntry(a, b, s, e, at) && s < best)
        {
            best = s;
            outline = index;
            edge = e;
            point = at;
        }
    };
    consider(region);
    for (int32_t h : Outline(region).mHoles)
        consider(h);
    return best <= 1.0f;
}

bool ObstacleSet::IsSegmentClear(int32_t region, const Vector2& a, const Vector2& b) const
{
    if (Outline(region).IsPassedThrough(a, b))
        return false;
    for (int32_t h : Outline(region).mHoles)
        if (Outline(h).IsPassedThrough(a, b))
            return false;
    return true;
}

bool ObstacleSet::IsPointFree(int32_t region, const Vector2& p) const
{
    const Polyline2& area = Outline(region);
    if (!area.Contains(p) && area.EdgeDistanceSquared(p) > 1e-4f)
        return false;
    for (int32_t h : area.mHoles)
        if (Outline(h).ContainsStrictly(p, 0.01f))
            return false;
    return true;
}

Vector2 ObstacleSet::ProjectOntoEdge(const Vector2& p, int32_t outline, int32_t edge) const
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
    for (int32_t r : mRegions)
    {
        float s = 0.0f;
        int32_t edge = 0;
        Vector2 at;
        if (Outline(r).FirstCrossing(p, toward, s, edge, at) && s < best)
        {
            best = s;
            hit = at;
            region = r;
        }
    }
    if (best > 1.0f)
    {
        out = p;
        return false;
    }
    out = hit + (toward - p).Normalized() * kCorrection;
    return true;
}

bool ObstacleSet::MoveIntoRegion(const Vector2& p, const Vector2& toward, int32_t region, Vector2& out) const
{
    float s = 0.0f;
    int32_t edge = 0;
    Vector2 at;
    if (!Outline(region).FirstCrossing(p, toward, s, edge, at))
    {
        out = p;
        return false;
    }
    out = at + (toward - p).Normalized() * kCorrection;
    return true;
}

bool ObstacleSet::HasClearance(const Vector2& p, float radius, int32_t region) const
{
    const float limit = radius * radius;
    auto near = [&](const Polyline2& o) {
        for (int32_t i = 0; i + 1 < o.GetPointCount(); ++i)
            if (DistanceSquaredPointSegment2(p, o.GetPoint(i), o.GetPoint(i + 1)) < limit)
                return true;
        return false;
    };
    if (near(Outline(region)))
        return false;
    for (int32_t h : Outline(region).mHoles)
        if (near(Outline(h)))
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
