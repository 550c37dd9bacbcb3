// Outlines of walkable ground and paths: a Polyline2 is an ordered list of 2D points with its bounds,
// convex hull and length; a region's outline also owns the visibility graph of its corners. Closed
// outlines repeat their first point at the end and are stored counter-clockwise (x right, y up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/math/Vector2.h"

// Little-endian reads from bytes held in memory; every read checks what is left first.
class OutlineCursor
{
public:
    explicit OutlineCursor(std::string_view bytes) : mBytes(bytes) {}
    bool ReadI32(int32_t& value);
    bool ReadF32(float& value);
    std::size_t Remaining() const { return mBytes.size() - mOffset; }
    std::size_t Offset() const { return mOffset; }

private:
    std::string_view mBytes;
    std::size_t mOffset = 0;
};

struct VisibilityGraphLink
{
    int32_t mNode = 0;
    float mCost = 1e10f;
};

class VisibilityGraphNode
{
public:
    int32_t GetLinkCount() const { return static_cast<int32_t>(mLinks.size()); }
    // 0 when i is past the end.
    int32_t GetLinkTarget(int32_t i) const;
    // The cost of the first link to that node; 1e10 when there is none.
    float GetLinkCost(int32_t node) const;

    int32_t mOutline = 0;
    int32_t mVertex = 0;
    std::vector<VisibilityGraphLink> mLinks;
};

struct PathSearchRecord
{
    float mDistance = 1e10f;
    int32_t mPrevious = -1;
    uint8_t mVisited = 0;
};

// Dijkstra over a region's corners: the unvisited node of least distance comes next, the lowest index
// among equals; a link relaxes with the cost of the first link to its node. The records live here, so one
// search at a time.
class VisibilityGraph
{
public:
    // Reads the nodes where they are; a change to them needs a new graph.
    VisibilityGraph(const VisibilityGraphNode* nodes, int32_t count);

    void ResetRecords();
    // Nodes settled until the target was reached; 0 when there is no path.
    int32_t Search(int32_t sourceOutline, int32_t sourceVertex, int32_t targetOutline, int32_t targetVertex);
    // The first node with that pair; -1 when none.
    int32_t FindNode(int32_t outline, int32_t vertex) const;

    int32_t GetNodeCount() const { return mNodeCount; }
    const PathSearchRecord& GetRecord(int32_t i) const { return mRecords[static_cast<std::size_t>(i)]; }
    const VisibilityGraphNode& GetNode(int32_t i) const { return mNodes[i]; }

private:
    using QueueEntry = std::pair<float, int32_t>;  // distance, node

    int32_t mNodeCount = 0;
    std::vector<PathSearchRecord> mRecords;
    const VisibilityGraphNode* mNodes = nullptr;
    // The nodes in order of (outline, vertex, index).
    std::vector<int32_t> mByPair;
    // The search's reached nodes, least distance first; an entry whose node has since come nearer is
    // passed over when it comes up.
    std::vector<QueueEntry> mQueue;
    // The node each node was last linked from in this search.
    std::vector<int32_t> mLinkedFrom;
};

class Polyline2
{
public:
    // The stream form (a quadrant file's outlines) and the text form (the console's outline files) hold
    // at most kMaxOutlinePoints points: an outline round the whole largest map (64 x 64 quadrants of 16
    // by 16 of the map writer's 64-unit cells) with a corner at every cell. Such an outline files its edges
    // in a grid (kGriddedCorners), so a path round it takes a few milliseconds. The saved-game form (units'
    // paths) holds at most kMaxPathPoints: a path through every corner of the largest set fits. Graph nodes
    // are at most ObstacleSet::kMaxCorners; coordinates at most kMaxCoordinate.
    static constexpr int32_t kMaxOutlinePoints = 4096;
    static constexpr int32_t kMaxPathPoints = 262144;
    static constexpr float kMaxCoordinate = 1.0e7f;

    Polyline2() = default;
    Polyline2(const Polyline2& other);
    Polyline2& operator=(const Polyline2& other);
    Polyline2(Polyline2&&) noexcept = default;
    Polyline2& operator=(Polyline2&&) noexcept = default;
    ~Polyline2() = default;

    // No points, hull or holes, not a region; the graph stays.
    void Clear();
    void ClearGraph();
    void Append(const Vector2& point);
    void SetPointCount(int32_t n);

    void ComputeBounds();
    void ComputeConvexHull();
    void ComputeLength();
    // Bounds, hull and length, in that order, and the grid of a closed outline's edges.
    void ComputeDerived();

    // Points on a bound, on the hull or on an edge are inside.
    bool BoundsContain(const Vector2& p) const;
    bool HullContains(const Vector2& p) const;
    bool Contains(const Vector2& p) const;
    // Inside and farther than `margin` from every edge.
    bool ContainsStrictly(const Vector2& p, float margin) const;
    // Squared distance from the nearest edge.
    float EdgeDistanceSquared(const Vector2& p) const;
    // Whether some edge lies within that squared distance of p (`orAt`: or at it), the nearest edge's
    // distance compared without working it out.
    bool HasEdgeWithin(const Vector2& p, float distanceSquared, bool orAt) const;

    // The crossing of a-b nearest to a (strict crossings of the math library); false when none.
    bool FirstCrossing(const Vector2& a, const Vector2& b, float& s, int32_t& edge, Vector2& point) const;
    // Whether a-b cuts an edge away from its own ends (1/L < s < 1 - 1/L, L the edge's length).
    bool IsCrossed(const Vector2& a, const Vector2& b) const;
    // Whether the inside of a-b runs through the inside of this obstacle (or leaves this region):
    // crossings, corners that the segment passes through and segments lying wholly inside all count.
    bool IsPassedThrough(const Vector2& a, const Vector2& b) const;
    // Where a-b first enters the inside of this obstacle (or leaves this region) at a corner; the
    // corner's own edge is the edge. False when it never does.
    bool FirstCornerEntry(const Vector2& a, const Vector2& b, float& s, int32_t& edge, Vector2& point) const;

    // Corner i moved `distance` along its corner normal (outward for obstacles, inward for regions).
    Vector2 OffsetVertex(int32_t i, float distance) const;
    // The unit corner normal of vertex i.
    Vector2 CornerNormal(int32_t i) const;
    // The unit normal of edge i (from point i to point i + 1), to the same side.
    Vector2 EdgeNormal(int32_t i) const;
    int32_t NextVertex(int32_t i) const;
    int32_t PreviousVertex(int32_t i) const;
    // Corners of a closed outline (points - 1; 0 for fewer than 2 points).
    int32_t CornerCount() const;

    // Stream form (quadrant files): false on a short or bad form.
    bool ReadStream(OutlineCursor& cursor);
    // Saved-game form: appended to `out`; nothing when `out` is null.
    void Write(std::string* out) const;
    bool Read(OutlineCursor& cursor);
    // Text form: a count, then that many points as "<x, y>".
    bool ReadText(std::istream& in);

    // The graph's node array and the graph built over it (null below 3 nodes).
    void SetNodes(std::vector<VisibilityGraphNode> nodes);
    VisibilityGraph* GetGraph() const { return mGraph.get(); }
    const std::vector<VisibilityGraphNode>& GetNodes() const { return mNodes; }

    int32_t GetPointCount() const { return static_cast<int32_t>(mPoints.size()); }
    const Vector2& GetPoint(int32_t i) const { return mPoints[static_cast<std::size_t>(i)]; }

    std::vector<Vector2> mPoints;
    std::vector<int32_t> mHull;
    int32_t mIsRegion = 0;
    std::vector<int32_t> mHoles;
    float mMinX = 0.0f;
    float mMinY = 0.0f;
    float mMaxX = 0.0f;
    float mMaxY = 0.0f;
    float mLength = 0.0f;

    // A closed outline of at least this many corners files its edges in a grid, so that questions about a
    // point or a segment look at the edges about it and not at every edge.
    static constexpr int32_t kGriddedCorners = 256;

    // Calls visit(i) for each edge i that may come within `reach` of the segment a-b (a point when a = b),
    // until it answers true; true when it did. Every edge in order when the outline has no grid; else the
    // edges whose bounds meet a cell of the grid that the segment, widened by `reach` and far more than
    // rounding moves a point, meets, in order of i when `inOrder`.
    template <class Visit>
    bool AnyEdgeNear(const Vector2& a, const Vector2& b, float reach, bool inOrder, Visit&& visit) const
    {
        if (mEdgeGrid.mSide == 0)
        {
            for (int32_t i = 0; i + 1 < GetPointCount(); ++i)
                if (visit(i))
                    return true;
            return false;
        }
        // Each edge once: marked with this question's round as it is met.
        const std::vector<CellRun>& runs = CellsNear(a, b, reach);
        const uint32_t round = NextEdgeRound();
        mNearEdges.clear();
        for (const CellRun& run : runs)
        {
            for (int32_t k = mEdgeGrid.mFirst[static_cast<std::size_t>(run.first)];
                 k < mEdgeGrid.mFirst[static_cast<std::size_t>(run.last) + 1]; ++k)
            {
                const int32_t edge = mEdgeGrid.mEdges[static_cast<std::size_t>(k)];
                uint32_t& mark = mEdgeMarks[static_cast<std::size_t>(edge)];
                if (mark == round)
                    continue;
                mark = round;
                if (inOrder)
                    mNearEdges.push_back(edge);
                else if (visit(edge))
                    return true;
            }
        }
        if (!inOrder)
            return false;
        SortNearEdges();
        for (int32_t i : mNearEdges)
            if (visit(i))
                return true;
        return false;
    }

private:
    struct EdgeGrid
    {
        float mMinX = 0.0f;
        float mMinY = 0.0f;
        float mCell = 1.0f;
        int32_t mSide = 0;  // 0: no grid
        // Questions look this much farther than they ask: far more than rounding moves a point.
        double mSlack = 0.0;
        std::vector<int32_t> mFirst;  // cell i's edges are mEdges[mFirst[i]] to mEdges[mFirst[i + 1]]
        std::vector<int32_t> mEdges;
    };

    bool ReadBody(OutlineCursor& cursor, int32_t maxPoints, bool logGraph);
    void RebuildGraph();
    void FileEdges();
    // Cells first to last of one row of the grid (their places in it).
    struct CellRun
    {
        int32_t first;
        int32_t last;
    };
    // The cells of the grid about a-b, a run a row; good until the next call on this outline.
    const std::vector<CellRun>& CellsNear(const Vector2& a, const Vector2& b, float reach) const;
    uint32_t NextEdgeRound() const;
    void SortNearEdges() const;

    EdgeGrid mEdgeGrid;
    mutable std::vector<uint32_t> mEdgeMarks;
    mutable uint32_t mEdgeRound = 0;
    mutable std::vector<CellRun> mCellRuns;
    mutable std::vector<int32_t> mNearEdges;

    std::unique_ptr<VisibilityGraph> mGraph;
    int32_t mNodeCount = 0;
    std::vector<VisibilityGraphNode> mNodes;
};

// Every outline of one map for one kind of walker, regions and obstacles mixed.
class ObstacleSet
{
public:
    // Point corrections move this far inside or outside; where the outline is narrower than that, half
    // as far as it is wide, so that the point lands on the side wanted by the outline's own Contains.
    static constexpr float kCorrection = 0.5f;
    // The most corners a set may hold, its outlines together (and so the most nodes of a region's graph,
    // each a corner): the largest map, 64 x 64 quadrants, at 32 corners a quadrant, over three times the
    // demo map's 9. A larger set is refused. What a set's graph links is bounded by its file's size.
    static constexpr int32_t kMaxCorners = 64 * 64 * 32;

    // Outline i, growing the list when i lies past its end.
    Polyline2& GetOutline(int32_t i);
    int32_t GetOutlineCount() const { return static_cast<int32_t>(mOutlines.size()); }
    const Polyline2& Outline(int32_t i) const { return mOutlines[static_cast<std::size_t>(i)]; }
    bool HasRegions() const { return !mRegions.empty(); }

    bool FindRegion(const Vector2& p, int32_t& region) const;
    bool FindObstacle(const Vector2& p, int32_t region, int32_t& obstacle) const;
    bool IsInObstacle(const Vector2& p, int32_t obstacle) const;
    // The crossing of a-b nearest to a among the region's outline and its holes; a-b also meets an
    // outline where it first passes into an obstacle (or out of the region) through a corner.
    bool FirstHit(int32_t region, const Vector2& a, const Vector2& b, int32_t& outline, int32_t& edge,
                  Vector2& point) const;
    // Neither crossed nor passed through by a-b (the region's outline and its holes).
    bool IsSegmentClear(int32_t region, const Vector2& a, const Vector2& b) const;
    // Inside the region (its edge counts) and not strictly inside any of its holes.
    bool IsPointFree(int32_t region, const Vector2& p) const;
    // The same without IsPointFree's hundredth of slack: inside the region by its outline's own Contains
    // and inside none of its holes but on their outlines (a path turns at their corners).
    bool IsPointOnGround(int32_t region, const Vector2& p) const;

    Vector2 MoveIntoArea(const Vector2& p, int32_t& region) const;
    Vector2 MoveOutOfObstacle(const Vector2& p, int32_t obstacle) const;
    // The edge projection onto edge `edge` of an outline (the shared step of the two corrections): p's
    // nearest point on the edge moved out along the corner normals (ProjectOntoOffsetEdge), put on the
    // free side of the outline (OnFreeSide).
    Vector2 ProjectOntoEdge(const Vector2& p, int32_t outline, int32_t edge) const;
    Vector2 ProjectOntoOffsetEdge(const Vector2& p, int32_t outline, int32_t edge) const;
    // A point within a correction of edge `edge` of an outline, on the free side of the outline by its own
    // Contains (inside a region, outside an obstacle): as it is when it lies there already, else its place
    // on the edge stepped off it square.
    Vector2 OnFreeSide(const Vector2& q, int32_t outline, int32_t edge) const;
    // p moved along the line towards `toward` to just past where it first crosses a region's outline (any
    // region, its index in `region`; MoveIntoRegion: that region), inside it; false (out = p) when it
    // crosses none or no step past the crossing lands inside.
    bool MoveIntoAreaAlong(const Vector2& p, const Vector2& toward, Vector2& out, int32_t& region) const;
    bool MoveIntoRegion(const Vector2& p, const Vector2& toward, int32_t region, Vector2& out) const;
    bool HasClearance(const Vector2& p, float radius, int32_t region) const;

    void ClearGraphs();
    void Clear();
    // The stream form; a damaged, inconsistent or too large form logs a line and leaves the set empty.
    bool Read(std::string_view bytes);
    bool Read(OutlineCursor& cursor);

    std::vector<Polyline2> mOutlines;
    std::vector<int32_t> mRegions;

private:
    // The holes of an outline with many of them, filed in a square grid over their bounds: each cell lists
    // the places in the hole list of the holes whose bounds meet it.
    struct HoleGrid
    {
        float mMinX = 0.0f;
        float mMinY = 0.0f;
        float mCell = 1.0f;
        int32_t mSide = 0;
        std::vector<int32_t> mFirst;  // cell i's places are mPlaces[mFirst[i]] to mPlaces[mFirst[i + 1]]
        std::vector<int32_t> mPlaces;
        // Holes over more cells than kMostCellsOfAHole, met by every box.
        std::vector<int32_t> mWide;
    };

    bool Validate() const;
    void FileHoles();
    // The holes of outline `area` whose bounds may meet the box (x0, y0)-(x1, y1), in the order of its
    // hole list; every hole for an outline of few holes or a box over much of the grid. Good until the
    // next call.
    const std::vector<int32_t>& HolesNear(int32_t area, float x0, float y0, float x1, float y1) const;
    const std::vector<int32_t>& HolesNear(int32_t area, const Vector2& a, const Vector2& b, float margin) const;

    std::vector<HoleGrid> mHoleGrids;
    mutable std::vector<int32_t> mNear;
    // FirstHit's holes by where a segment first comes near their bounds.
    mutable std::vector<std::pair<float, int32_t>> mByEntry;
};

static_assert(Polyline2::kMaxPathPoints >= 2 * ObstacleSet::kMaxCorners, "a path through every corner fits");
