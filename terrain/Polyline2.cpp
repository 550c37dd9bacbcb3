/*
 * Keeps an ordered point list together with what is derived from it (bounds, convex hull, length
 * and, for large closed outlines, a grid of edges), and answers point and segment questions from
 * those. Reading replaces the points, then the derived data, then the visibility graph built over
 * the node array. Point questions go from bounds to hull to edges, and segment questions cut the
 * segment where it meets the outline and test the pieces. After a change to the points,
 * ComputeDerived must run before the next question. Const questions write shared scratch lists, so
 * they must not overlap.
 */
#include "terrain/Polyline2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>

#include "common/math/Geometry2.h"
#include "core/Debugger.h"

namespace
{
// Pieces of a segment nearer than this to an outline's edge count as running along it.
constexpr float kEdgeMargin = 0.05f;

// Writes the low byte first whatever the host's byte order, as ReadI32 expects: 258 becomes the
// bytes 2, 1, 0, 0.
void AppendI32(std::string& out, int32_t value)
{
    const uint32_t word = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                           static_cast<char>((word >> 16) & 0xFF), static_cast<char>(word >> 24)};
    out.append(bytes, 4);
}

// Stores the float's bit pattern, so ReadF32 gets back exactly the same value.
void AppendF32(std::string& out, float value)
{
    AppendI32(out, static_cast<int32_t>(std::bit_cast<uint32_t>(value)));
}

Vector2 Unit(const Vector2& v)
{
    return v.Normalized();
}

// Whether the segment's bounds and the outline's lie apart by more than kEdgeMargin.
bool SegmentBoxApart(const Polyline2& outline, const Vector2& a, const Vector2& b)
{
    // Compares boxes only: true proves that the two cannot meet, while false still leaves the
    // edges to be tested.
    return std::max(a.x, b.x) < outline.mMinX - kEdgeMargin ||
           std::min(a.x, b.x) > outline.mMaxX + kEdgeMargin ||
           std::max(a.y, b.y) < outline.mMinY - kEdgeMargin ||
           std::min(a.y, b.y) > outline.mMaxY + kEdgeMargin;
}

// A place where a segment meets an outline: its parameter along the segment and, for a corner, the
// corner's index (-1 for an edge crossing).
struct Meeting
{
    float t;
    int32_t vertex;
};
}  // namespace

bool OutlineCursor::ReadI32(int32_t& value)
{
    // A short read changes neither the value nor the offset.
    if (Remaining() < 4)
        return false;
    uint32_t word = 0;
    // Each byte goes through uint8_t first; a negative char would otherwise extend its sign over
    // the higher bytes.
    for (int i = 0; i < 4; ++i)
        word |= static_cast<uint32_t>(static_cast<uint8_t>(mBytes[mOffset + i])) << (8 * i);
    value = static_cast<int32_t>(word);
    mOffset += 4;
    return true;
}

// Accepts any bit pattern, NaN and infinity included; range checks are the caller's, as in
// ReadBody.
bool OutlineCursor::ReadF32(float& value)
{
    int32_t word = 0;
    if (!ReadI32(word))
        return false;
    value = std::bit_cast<float>(word);
    return true;
}

// The marks are copied in size only: the copy starts at round 0 with all marks 0, so its first
// question, round 1, finds every edge unmarked. The graph is not copied but built anew.
Polyline2::Polyline2(const Polyline2& other)
    : mPoints(other.mPoints),
      mHull(other.mHull),
      mIsRegion(other.mIsRegion),
      mHoles(other.mHoles),
      mMinX(other.mMinX),
      mMinY(other.mMinY),
      mMaxX(other.mMaxX),
      mMaxY(other.mMaxY),
      mLength(other.mLength),
      mEdgeGrid(other.mEdgeGrid),
      mEdgeMarks(other.mEdgeMarks.size(), 0),
      mNodeCount(other.mNodeCount),
      mNodes(other.mNodes)
{
    // The graph reads its nodes through a raw pointer, so the copy needs one over its own array,
    // not the other's.
    RebuildGraph();
}

Polyline2& Polyline2::operator=(const Polyline2& other)
{
    if (this != &other)
    {
        // The copy is finished before anything here changes. Moving it in keeps the node array's
        // heap storage where it is, so the graph's pointer into it stays good.
        Polyline2 copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Polyline2::Clear()
{
    mPoints.clear();
    mHull.clear();
    mHoles.clear();
    mIsRegion = 0;
    // With no points this zeroes the bounds and the length and drops the edge grid.
    ComputeDerived();
}

// Setting the count to 0 as well keeps Write from announcing nodes and a later copy from building
// a graph.
void Polyline2::ClearGraph()
{
    mGraph.reset();
    mNodes.clear();
    mNodeCount = 0;
}

// Leaves bounds, hull, length and grid as they were; a gridded outline would not find the new edge
// until ComputeDerived runs.
void Polyline2::Append(const Vector2& point)
{
    mPoints.push_back(point);
}

// A negative count empties the list, and added points lie at (0, 0). The derived data is not
// refreshed.
void Polyline2::SetPointCount(int32_t n)
{
    mPoints.resize(static_cast<std::size_t>(std::max(n, 0)), Vector2(0.0f, 0.0f));
}

// The bounds come first because FileEdges lays its grid over them.
void Polyline2::ComputeDerived()
{
    ComputeBounds();
    ComputeConvexHull();
    ComputeLength();
    FileEdges();
}

// Builds the grid in two passes over the edges: the first counts the entries of each cell, the
// second writes them. Both ask CellsNear for the same cells, so the entries fill the array
// exactly.
void Polyline2::FileEdges()
{
    // A side of 0 means no grid, and AnyEdgeNear then walks every edge. The early return below
    // leaves the outline in that state.
    mEdgeGrid = EdgeGrid{};
    mEdgeMarks.clear();
    mEdgeRound = 0;
    const int32_t corners = CornerCount();
    // The first and last points must be exactly equal; an open path gets no grid, however long it
    // is.
    const bool closed =
        corners >= 2 && mPoints.front().x == mPoints.back().x && mPoints.front().y == mPoints.back().y;
    const bool finite =
        std::isfinite(mMinX) && std::isfinite(mMinY) && std::isfinite(mMaxX) && std::isfinite(mMaxY);
    if (corners < kGriddedCorners || !closed || !finite)
        return;
    EdgeGrid& grid = mEdgeGrid;
    grid.mMinX = mMinX;
    grid.mMinY = mMinY;
    // Each edge is filed in the cells it runs through (and those within rounding of it), about
    // (|dx| + |dy|) / cell + 1 of them: about one edge a cell, but fewer and larger cells when the edges are
    // so long that they would be filed more than 16 times each on the whole.
    double run = 0.0;
    for (int32_t i = 0; i < corners; ++i)
        run += std::fabs(static_cast<double>(GetPoint(i + 1).x) - GetPoint(i).x) +
               std::fabs(static_cast<double>(GetPoint(i + 1).y) - GetPoint(i).y);
    const double extent = std::max(static_cast<double>(mMaxX) - mMinX, static_cast<double>(mMaxY) - mMinY);
    // Filing costs about corners + run * side / extent entries, and 16 * corners as the limit
    // gives this side. With 1024 corners and an extent of 1000, a run of 4000 allows 3840, so the
    // square root, 32, decides; a run of 1024000 allows only 15. A run of 0 takes 256 and avoids
    // the division.
    const double longest = run > 0.0 ? 15.0 * corners * extent / run : 256.0;
    grid.mSide = static_cast<int32_t>(
        std::clamp(std::min(std::sqrt(static_cast<double>(corners)), longest), 1.0, 256.0));
    // At least 1, so that CellsNear never divides by zero when all points coincide.
    grid.mCell = std::max(std::max(mMaxX - mMinX, mMaxY - mMinY) / static_cast<float>(grid.mSide), 1.0f);
    // Must be set before the CellsNear calls below, which widen by it. Coordinates up to 10000
    // give about 1.
    grid.mSlack =
        1e-3 + 1e-4 * std::max({std::fabs(mMinX), std::fabs(mMaxX), std::fabs(mMinY), std::fabs(mMaxY)});
    // One entry more than there are cells: cell c is counted at c + 1, so that the running sum
    // turns counts into starts.
    std::vector<int32_t> counts(
        static_cast<std::size_t>(grid.mSide) * static_cast<std::size_t>(grid.mSide) + 1, 0);
    for (int32_t i = 0; i < corners; ++i)
        for (const CellRun& span : CellsNear(GetPoint(i), GetPoint(i + 1), 0.0f))
            for (int32_t c = span.first; c <= span.last; ++c)
                ++counts[static_cast<std::size_t>(c) + 1];
    const std::size_t cells = counts.size() - 1;
    // Counts of 2, 0 and 3, held as 0, 2, 0, 3, become the starts 0, 2, 2, 5; the last is the
    // total.
    for (std::size_t c = 0; c < cells; ++c)
        counts[c + 1] += counts[c];
    // Copied before the second pass, which moves the starts in `counts` forward as it writes.
    grid.mFirst = counts;
    grid.mEdges.resize(static_cast<std::size_t>(counts[cells]));
    for (int32_t i = 0; i < corners; ++i)
        for (const CellRun& span : CellsNear(GetPoint(i), GetPoint(i + 1), 0.0f))
            for (int32_t c = span.first; c <= span.last; ++c)
                grid.mEdges[static_cast<std::size_t>(counts[static_cast<std::size_t>(c)]++)] = i;
    mEdgeMarks.assign(static_cast<std::size_t>(corners), 0);
}

// A new round number makes all old marks stale without clearing them. When the counter wraps to 0
// the marks are wiped, since an old mark could otherwise equal a new round and hide an edge; 0
// stays reserved for unmarked.
uint32_t Polyline2::NextEdgeRound() const
{
    if (++mEdgeRound == 0)
    {
        std::fill(mEdgeMarks.begin(), mEdgeMarks.end(), 0u);
        mEdgeRound = 1;
    }
    return mEdgeRound;
}

// Cells yield edges out of order. Sorting gives the order of an outline without a grid, so ties in
// FirstCrossing go to the lowest edge either way.
void Polyline2::SortNearEdges() const
{
    std::sort(mNearEdges.begin(), mNearEdges.end());
}

// Needs a grid (side above 0). The result is a shared list that the next question on this outline
// overwrites, so a visitor of AnyEdgeNear must not ask the same outline another question.
const std::vector<Polyline2::CellRun>& Polyline2::CellsNear(const Vector2& a, const Vector2& b,
                                                            float reach) const
{
    const EdgeGrid& grid = mEdgeGrid;
    mCellRuns.clear();
    // In doubles, the segment widened by `reach` and the grid's slack (a ten-thousandth of the outline's
    // largest coordinate): what rounding moves in the questions' own float tests stays far inside that.
    const double cell = grid.mCell;
    // A negative reach counts as 0; an infinite or NaN one becomes so large that the whole grid is
    // covered.
    const double r = std::isfinite(reach) ? std::max(static_cast<double>(reach), 0.0) + grid.mSlack : 1e30;
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    // An endpoint that is not finite has no cell, so every row is returned in full.
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
    {
        for (int32_t row = 0; row < grid.mSide; ++row)
            mCellRuns.push_back({row * grid.mSide, row * grid.mSide + grid.mSide - 1});
        return mCellRuns;
    }
    // Clamped before the cast, because a huge double does not fit an int32_t. Places outside the
    // grid fall into its border cells: with 16 cells of 10 from 0, 37 gives 3, -5 gives 0 and 500
    // gives 15.
    const auto index = [&grid, cell](double v, double low)
    {
        return static_cast<int32_t>(
            std::clamp(std::floor((v - low) / cell), 0.0, static_cast<double>(grid.mSide - 1)));
    };
    const int32_t row0 = index(std::min(ay, by) - r, grid.mMinY);
    const int32_t row1 = index(std::max(ay, by) + r, grid.mMinY);
    const double dy = by - ay;
    for (int32_t row = row0; row <= row1; ++row)
    {
        // The piece of the segment within `r` of the row, as x.
        const double low = grid.mMinY + row * cell - r;
        const double high = grid.mMinY + (row + 1) * cell + r;
        double x0 = std::min(ax, bx);
        double x1 = std::max(ax, bx);
        // Cuts the segment to the row's band. For (0, 0)-(30, 30), cells of 10 from 0 and r = 1,
        // row 1 spans y 9 to 21, so t runs from 0.3 to 0.7 and x from 9 to 21; widened by r that
        // is 8 to 22, cells 0 to 2. A level segment has no such t and is kept or skipped whole.
        if (dy != 0.0)
        {
            const double t0 = std::clamp((low - ay) / dy, 0.0, 1.0);
            const double t1 = std::clamp((high - ay) / dy, 0.0, 1.0);
            // A falling segment has t0 above t1, hence the min and max.
            x0 = std::min(ax + (bx - ax) * t0, ax + (bx - ax) * t1);
            x1 = std::max(ax + (bx - ax) * t0, ax + (bx - ax) * t1);
        }
        else if (ay < low || ay > high)
            continue;
        mCellRuns.push_back(
            {row * grid.mSide + index(x0 - r, grid.mMinX), row * grid.mSide + index(x1 + r, grid.mMinX)});
    }
    return mCellRuns;
}

void Polyline2::ComputeBounds()
{
    if (mPoints.empty())
    {
        mMinX = mMinY = mMaxX = mMaxY = 0.0f;
        return;
    }
    mMinX = mMaxX = mPoints[0].x;
    mMinY = mMaxY = mPoints[0].y;
    for (const Vector2& p : mPoints)
    {
        mMinX = std::min(mMinX, p.x);
        mMaxX = std::max(mMaxX, p.x);
        mMinY = std::min(mMinY, p.y);
        mMaxY = std::max(mMaxY, p.y);
    }
}

void Polyline2::ComputeLength()
{
    float length = 0.0f;
    for (std::size_t i = 1; i < mPoints.size(); ++i)
    {
        const Vector2 d = mPoints[i] - mPoints[i - 1];
        if (d.LengthSquared() > 1e-6f * 1e-6f)
            length += d.Length();
    }
    mLength = length;
}

bool Polyline2::BoundsContain(const Vector2& p) const
{
    return mMinX <= p.x && p.x <= mMaxX && mMinY <= p.y && p.y <= mMaxY;
}

// The hull holds indices into mPoints, counter-clockwise with the first repeated, so p is outside
// as soon as it lies right of one edge.
bool Polyline2::HullContains(const Vector2& p) const
{
    const auto beyond = [&](std::size_t i)
    {
        const Vector2& a = mPoints[static_cast<std::size_t>(mHull[i])];
        const Vector2& b = mPoints[static_cast<std::size_t>(mHull[i + 1])];
        // Positive when p is right of a-b: for (0, 0)-(10, 0) and p = (5, -1) it is 10. A point on
        // the line gives 0 and counts as inside.
        return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x) > 0.0f;
    };
    const std::size_t m =
        mHull.size() >= 1 ? mHull.size() - 1 : 0;  // hull corners; the list repeats the first
    // Tests each edge in turn; an empty hull rejects nothing.
    if (mEdgeGrid.mSide == 0 || m < 4)
    {
        for (std::size_t i = 0; i < m; ++i)
            if (beyond(i))
                return false;
        return true;
    }
    // A hull of many corners: p lies in the angle at corner 0 between its two edges, so in one of the
    // triangles that fan out from corner 0; the hull's edge across that triangle decides.
    if (beyond(0) || beyond(m - 1))
        return false;
    const Vector2& origin = mPoints[static_cast<std::size_t>(mHull[0])];
    const auto leftOf = [&](std::size_t k)
    {
        const Vector2& v = mPoints[static_cast<std::size_t>(mHull[k])];
        return (static_cast<double>(v.x) - origin.x) * (static_cast<double>(p.y) - origin.y) -
                   (static_cast<double>(v.y) - origin.y) * (static_cast<double>(p.x) - origin.x) >=
               0.0;
    };
    // The last corner k with p left of (or on) the line from corner 0 through it.
    std::size_t low = 1;
    std::size_t high = m - 1;
    // Halves the range while p stays left of or on the line through `low`, and not strictly left
    // of the one through `high`. It ends with neighbours, whose edge decides, so 100 corners take
    // about 7 steps.
    while (high - low > 1)
    {
        const std::size_t mid = low + (high - low) / 2;
        if (leftOf(mid))
            low = mid;
        else
            high = mid;
    }
    return !beyond(low);
}

// Bounds and hull reject most far points cheaply; what remains is settled by counting how often a
// line from outside to p crosses the outline.
bool Polyline2::Contains(const Vector2& p) const
{
    if (!BoundsContain(p) || !HullContains(p))
        return false;
    // Every point is on the hull, so the outline is convex and the hull test was already exact.
    if (mHull.size() == mPoints.size())
        return true;
    // Beyond the upper right of the bounds, so surely outside: an odd number of crossings from
    // here means that p is inside.
    const Vector2 far(mMaxX + 0.5f, mMaxY + 0.75f);
    const Vector2 ray = p - far;
    int crossings = 0;
    const bool onOutline = AnyEdgeNear(far, p, 0.0f, false,
                                       [&](int32_t i)
                                       {
                                           const Vector2& a = GetPoint(i);
                                           const Vector2& b = GetPoint(i + 1);
                                           if (DistanceSquaredPointSegment2(p, a, b) == 0.0f)
                                               return true;
                                           if (SegmentsIntersect2(far, p, a, b) != 1)
                                               return false;
                                           // A corner on the counting line touches two edges: each edge
                                           // counts only when its other end lies to the left, so a line
                                           // passing through a corner counts once and one grazing it twice or
                                           // never.
                                           const float sa = ray.Cross(a - far);
                                           const float sb = ray.Cross(b - far);
                                           // An edge along the counting line adds nothing itself;
                                           // the edges joining its ends settle the parity.
                                           if (sa == 0.0f && sb == 0.0f)
                                               return false;
                                           if (sa == 0.0f)
                                               crossings += sb > 0.0f ? 1 : 0;
                                           else if (sb == 0.0f)
                                               crossings += sa > 0.0f ? 1 : 0;
                                           else
                                               ++crossings;
                                           return false;
                                       });
    return onOutline || (crossings & 1) != 0;
}

// Walks every edge, grid or not; with fewer than two points it gives 1e30.
float Polyline2::EdgeDistanceSquared(const Vector2& p) const
{
    float best = 1e30f;
    for (std::size_t i = 0; i + 1 < mPoints.size(); ++i)
        best = std::min(best, DistanceSquaredPointSegment2(p, mPoints[i], mPoints[i + 1]));
    return best;
}

// The root only chooses which edges to look at; the decision compares squares. A negative limit
// finds nothing, as no squared distance lies below 0.
bool Polyline2::HasEdgeWithin(const Vector2& p, float distanceSquared, bool orAt) const
{
    return AnyEdgeNear(p, p, std::sqrt(std::max(distanceSquared, 0.0f)), false,
                       [&](int32_t i)
                       {
                           const float d = DistanceSquaredPointSegment2(p, GetPoint(i), GetPoint(i + 1));
                           return orAt ? d <= distanceSquared : d < distanceSquared;
                       });
}

// A point exactly `margin` from an edge does not count, and with a margin of 0 the outline itself
// is excluded.
bool Polyline2::ContainsStrictly(const Vector2& p, float margin) const
{
    return Contains(p) && !HasEdgeWithin(p, margin * margin, true);
}

bool Polyline2::FirstCrossing(const Vector2& a, const Vector2& b, float& s, int32_t& edge, Vector2& point) const
{
    // Starts above 1, the end of a-b, so the final test tells a hit from none. On a miss s is 1.1
    // while edge and point stay untouched.
    float best = 1.1f;
    if (mEdgeGrid.mSide == 0 || !SegmentBoxApart(*this, a, b))
        AnyEdgeNear(a, b, 0.0f, true,
                    [&](int32_t i)
                    {
                        Vector2 at;
                        float t = 0.0f;
                        if (IntersectSegments2(a, b, GetPoint(i), GetPoint(i + 1), at, t) == 1 && t < best)
                        {
                            best = t;
                            edge = i;
                            point = at;
                        }
                        return false;
                    });
    s = best;
    return best <= 1.0f;
}

bool Polyline2::IsCrossed(const Vector2& a, const Vector2& b) const
{
    if (mEdgeGrid.mSide != 0 && SegmentBoxApart(*this, a, b))
        return false;
    return AnyEdgeNear(a, b, 0.0f, false,
                       [&](int32_t i)
                       {
                           Vector2 at;
                           float t = 0.0f;
                           if (IntersectSegments2(a, b, GetPoint(i), GetPoint(i + 1), at, t) != 1)
                               return false;
                           const float length = (GetPoint(i + 1) - GetPoint(i)).Length();
                           // Guards the division below against a repeated point.
                           if (length <= 0.0f)
                               return false;
                           const float tolerance = 1.0f / length;
                           return t > tolerance && t < 1.0f - tolerance;
                       });
}

namespace
{
// Where a-b meets the outline's edges and corners, in order along a-b, ends included.
void CollectMeetings(const Polyline2& outline, const Vector2& a, const Vector2& b, std::vector<Meeting>& out)
{
    out.clear();
    // The two ends frame the list, so neighbouring entries together cover all of a-b. When a
    // equals b they are the only entries, and the one piece between them stands for the point
    // itself.
    out.push_back({0.0f, -1});
    out.push_back({1.0f, -1});
    const Vector2 d = b - a;
    const float lengthSquared = d.LengthSquared();
    if (lengthSquared <= 0.0f)
        return;
    const int32_t corners = outline.CornerCount();
    outline.AnyEdgeNear(
        a, b, kEdgeMargin, true,
        [&](int32_t i)
        {
            const Vector2& e0 = outline.GetPoint(i);
            const Vector2& e1 = outline.GetPoint(i + 1);
            // Within half the margin, 0.025, a corner counts as touched even when no edge is cut.
            if (i < corners && DistanceSquaredPointSegment2(e0, a, b) <= kEdgeMargin * kEdgeMargin * 0.25f)
            {
                const float t = (e0 - a).Dot(d) / lengthSquared;
                if (t > 0.0f && t < 1.0f)
                    out.push_back({t, i});
            }
            if (SegmentsIntersect2(a, b, e0, e1) == 0)
                return false;
            Vector2 at;
            float t = 0.0f;
            if (IntersectSegments2(a, b, e0, e1, at, t) != 2 && t > 0.0f && t < 1.0f)
                out.push_back({t, -1});
            return false;
        });
    // Entries of equal t come in no fixed order, so users skip the tiny pieces between them and
    // look at all entries near a place.
    std::sort(out.begin(), out.end(), [](const Meeting& x, const Meeting& y) { return x.t < y.t; });
}

// Whether a point of a piece of segment lies where the walker may not be.
bool Blocks(const Polyline2& outline, const Vector2& p)
{
    // Either way a point within the margin of an edge is free, so walking along a wall does not
    // block.
    if (outline.mIsRegion)
        return !outline.Contains(p) && !outline.HasEdgeWithin(p, kEdgeMargin * kEdgeMargin, true);
    return outline.ContainsStrictly(p, kEdgeMargin);
}

// One list for all outlines, kept to reuse its storage; each CollectMeetings call overwrites it.
std::vector<Meeting>& MeetingScratch()
{
    static std::vector<Meeting> scratch;
    return scratch;
}
}  // namespace

bool Polyline2::IsPassedThrough(const Vector2& a, const Vector2& b) const
{
    // For obstacles only: a segment far outside a region's bounds has left the region and must
    // count.
    if (!mIsRegion && SegmentBoxApart(*this, a, b))
        return false;
    if (IsCrossed(a, b))
        return true;
    std::vector<Meeting>& meetings = MeetingScratch();
    CollectMeetings(*this, a, b, meetings);
    // No meeting lies inside a piece, so its midpoint speaks for all of it. For a square obstacle
    // from (0, 0) to (10, 10) and a segment from (-10, -10) to (20, 20), the corners give t = 1/3
    // and 2/3; the middle piece's midpoint (5, 5) is inside and blocks.
    for (std::size_t i = 0; i + 1 < meetings.size(); ++i)
    {
        const float t0 = meetings[i].t;
        const float t1 = meetings[i + 1].t;
        if (t1 - t0 <= 1e-6f)
            continue;
        if (Blocks(*this, a + (b - a) * (0.5f * (t0 + t1))))
            return true;
    }
    return false;
}

// s, edge and point are written only when the answer is true.
bool Polyline2::FirstCornerEntry(const Vector2& a, const Vector2& b, float& s, int32_t& edge, Vector2& point) const
{
    if (!mIsRegion && SegmentBoxApart(*this, a, b))
        return false;
    std::vector<Meeting>& meetings = MeetingScratch();
    CollectMeetings(*this, a, b, meetings);
    for (std::size_t i = 0; i + 1 < meetings.size(); ++i)
    {
        const float t0 = meetings[i].t;
        const float t1 = meetings[i + 1].t;
        if (t1 - t0 <= 1e-6f || !Blocks(*this, a + (b - a) * (0.5f * (t0 + t1))))
            continue;
        // The first blocked piece: a corner entry only when it starts at a corner.
        for (std::size_t k = i + 1; k-- > 0 && t0 - meetings[k].t <= 1e-6f;)
        {
            if (meetings[k].vertex >= 0)
            {
                s = meetings[k].t;
                edge = meetings[k].vertex;
                point = GetPoint(edge);
                return true;
            }
        }
        // The first blocked piece starts at an edge crossing or at a itself; later corners are not
        // tried, as they would not be the first entry.
        return false;
    }
    return false;
}

int32_t Polyline2::CornerCount() const
{
    return GetPointCount() >= 2 ? GetPointCount() - 1 : 0;
}

int32_t Polyline2::NextVertex(int32_t i) const
{
    const int32_t corners = CornerCount();
    return corners > 0 ? (i + 1) % corners : 0;
}

// Corner 0 steps back over the repeated closing point: with 5 points, to index 3. Needs at least 2
// points, which CornerNormal checks before calling.
int32_t Polyline2::PreviousVertex(int32_t i) const
{
    return i == 0 ? GetPointCount() - 2 : i - 1;
}

Vector2 Polyline2::CornerNormal(int32_t i) const
{
    if (CornerCount() < 2)
        return Vector2(0.0f, 0.0f);
    const Vector2& here = GetPoint(i);
    const Vector2 in = Unit(here - GetPoint(PreviousVertex(i)));
    const Vector2 out = Unit(GetPoint(NextVertex(i)) - here);
    // The sum of the two unit directions points along the bisecting tangent, and a quarter turn
    // makes it the normal. At (10, 0) of a counter-clockwise square, (1, 0) + (0, 1) = (1, 1)
    // turns to (1, -1), outward; for a region it turns to (-1, 1), inward.
    Vector2 s = in + out;
    // A corner that turns right back (or repeats a point) takes the normal of its incoming edge.
    if (s.LengthSquared() < 1e-8f)
        s = in.LengthSquared() > 0.0f ? in : out;
    const Vector2 normal = mIsRegion ? Vector2(-s.y, s.x) : Vector2(s.y, -s.x);
    return Unit(normal);
}

// Needs i below CornerCount(), as it reads point i + 1.
Vector2 Polyline2::EdgeNormal(int32_t i) const
{
    const Vector2 along = GetPoint(i + 1) - GetPoint(i);
    return Unit(mIsRegion ? Vector2(-along.y, along.x) : Vector2(along.y, -along.x));
}

// The distance runs along the bisector, not square to the edges: at a right angle, 1 moves the
// corner only about 0.71 off each edge line.
Vector2 Polyline2::OffsetVertex(int32_t i, float distance) const
{
    return GetPoint(i) + CornerNormal(i) * distance;
}

// Everything is read into locals first, so a false return leaves the outline as it was, though the
// cursor has moved on.
bool Polyline2::ReadBody(OutlineCursor& cursor, int32_t maxPoints, bool logGraph)
{
    int32_t count = 0;
    // Checked against the bytes left before anything is allocated: 100 points need 800 bytes.
    if (!cursor.ReadI32(count) || count < 0 || count > maxPoints ||
        static_cast<std::size_t>(count) * 8 > cursor.Remaining())
        return false;
    std::vector<Vector2> points(static_cast<std::size_t>(count));
    for (Vector2& p : points)
    {
        // Written as a negated <= so that NaN is refused too.
        if (!cursor.ReadF32(p.x) || !cursor.ReadF32(p.y) || !(std::fabs(p.x) <= kMaxCoordinate) ||
            !(std::fabs(p.y) <= kMaxCoordinate))
            return false;
    }
    // One word holds both flag and count: 0 is no region, -1 a region without holes, and n above 0
    // a region with n hole indices following.
    int32_t holeWord = 0;
    if (!cursor.ReadI32(holeWord) || holeWord < -1 || static_cast<std::size_t>(std::max(holeWord, 0)) * 4 > cursor.Remaining())
        return false;
    std::vector<int32_t> holes(static_cast<std::size_t>(std::max(holeWord, 0)));
    for (int32_t& h : holes)
        if (!cursor.ReadI32(h))
            return false;
    int32_t nodeCount = 0;
    if (!cursor.ReadI32(nodeCount) || nodeCount > ObstacleSet::kMaxCorners)
        return false;
    std::vector<VisibilityGraphNode> nodes;
    // A count of 0 or less means no nodes. Each node takes at least 12 bytes (outline, vertex,
    // link count) and each link 8 more.
    if (nodeCount >= 1)
    {
        if (static_cast<std::size_t>(nodeCount) * 12 > cursor.Remaining())
            return false;
        if (logGraph)
            LogLine("visibility info found, creating visibility graph with ", nodeCount, " nodes");
        nodes.resize(static_cast<std::size_t>(nodeCount));
        for (VisibilityGraphNode& node : nodes)
        {
            int32_t links = 0;
            if (!cursor.ReadI32(node.mOutline) || !cursor.ReadI32(node.mVertex) || !cursor.ReadI32(links) ||
                links < 0 || static_cast<std::size_t>(links) * 8 > cursor.Remaining())
                return false;
            node.mLinks.resize(static_cast<std::size_t>(links));
            for (VisibilityGraphLink& link : node.mLinks)
                if (!cursor.ReadI32(link.mNode) || !cursor.ReadF32(link.mCost))
                    return false;
        }
    }
    mPoints = std::move(points);
    mIsRegion = holeWord != 0 ? 1 : 0;
    mHoles = std::move(holes);
    ComputeDerived();
    // Runs even with no nodes, so that a graph from earlier contents goes away.
    SetNodes(std::move(nodes));
    return true;
}

bool Polyline2::ReadStream(OutlineCursor& cursor)
{
    return ReadBody(cursor, kMaxOutlinePoints, true);
}

bool Polyline2::Read(OutlineCursor& cursor)
{
    return ReadBody(cursor, kMaxPathPoints, false);
}

// Field for field what ReadBody reads; bounds, hull, length and grid are left out because reading
// works them out again.
void Polyline2::Write(std::string* out) const
{
    if (!out)
        return;
    AppendI32(*out, GetPointCount());
    for (const Vector2& p : mPoints)
    {
        AppendF32(*out, p.x);
        AppendF32(*out, p.y);
    }
    if (!mIsRegion)
        AppendI32(*out, 0);
    else if (mHoles.empty())
        AppendI32(*out, -1);
    else
    {
        AppendI32(*out, static_cast<int32_t>(mHoles.size()));
        for (int32_t h : mHoles)
            AppendI32(*out, h);
    }
    AppendI32(*out, mNodeCount);
    if (mNodeCount >= 1)
        LogLine("writing visibility graph with ", mNodeCount, " nodes.");
    for (const VisibilityGraphNode& node : mNodes)
    {
        AppendI32(*out, node.mOutline);
        AppendI32(*out, node.mVertex);
        AppendI32(*out, node.GetLinkCount());
        for (const VisibilityGraphLink& link : node.mLinks)
        {
            AppendI32(*out, link.mNode);
            AppendF32(*out, link.mCost);
        }
    }
}

// Replaces the points only once all are read, and leaves the region flag, holes and graph alone.
bool Polyline2::ReadText(std::istream& in)
{
    int32_t count = 0;
    if (!(in >> count) || count < 0 || count > kMaxOutlinePoints)
        return false;
    std::vector<Vector2> points;
    for (int32_t i = 0; i < count; ++i)
    {
        Vector2 p;
        if (!(in >> p) || !std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        points.push_back(p);
    }
    mPoints = std::move(points);
    ComputeDerived();
    return true;
}

void Polyline2::SetNodes(std::vector<VisibilityGraphNode> nodes)
{
    mNodes = std::move(nodes);
    // Set before RebuildGraph, which goes by the count.
    mNodeCount = static_cast<int32_t>(mNodes.size());
    RebuildGraph();
}

// Must run whenever the node array is replaced, since the graph points into it.
void Polyline2::RebuildGraph()
{
    mGraph.reset();
    if (mNodeCount >= 3)
        mGraph = std::make_unique<VisibilityGraph>(mNodes.data(), mNodeCount);
}
