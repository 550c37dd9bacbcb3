/*
 * Finds shortest routes between outline corners with Dijkstra's algorithm over a borrowed array of
 * nodes. The constructor sorts node indices by outline and vertex, and a search uses that order to
 * turn its two corner pairs into node indices. Records must be reset before each search, which
 * leaves distances and previous-node indices in them, so a route is read backwards from the
 * target.
 */
#include <algorithm>
#include <numeric>

#include "terrain/Polyline2.h"

namespace
{
// The order in which nodes come out of the search's queue: least distance first, then lowest index.
bool ComesLater(const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b)
{
    // The standard heap functions keep the greatest element on top, so ordering by "later" brings
    // the nearest node there. Of nodes 3 and 7 at equal distance, 3 comes out first.
    return a.first > b.first || (a.first == b.first && a.second > b.second);
}
}  // namespace

int32_t VisibilityGraphNode::GetLinkTarget(int32_t i) const
{
    if (i < 0 || i >= GetLinkCount())
        return 0;
    return mLinks[static_cast<std::size_t>(i)].mNode;
}

float VisibilityGraphNode::GetLinkCost(int32_t node) const
{
    // With several links to one node the first counts, as it does in the search; 1e10 means no
    // link.
    for (const VisibilityGraphLink& link : mLinks)
        if (link.mNode == node)
            return link.mCost;
    return 1e10f;
}

// Fewer than three nodes make an empty graph, in which every lookup and search fails. The node
// array is not copied: it must outlive the graph, and its outline and vertex numbers must not
// change after the sort.
VisibilityGraph::VisibilityGraph(const VisibilityGraphNode* nodes, int32_t count)
    : mNodeCount(count >= 3 ? count : 0), mRecords(static_cast<std::size_t>(mNodeCount)), mNodes(nodes)
{
    mByPair.resize(static_cast<std::size_t>(mNodeCount));
    std::iota(mByPair.begin(), mByPair.end(), 0);
    std::sort(mByPair.begin(), mByPair.end(),
              [this](int32_t a, int32_t b)
              {
                  const VisibilityGraphNode& p = mNodes[a];
                  const VisibilityGraphNode& q = mNodes[b];
                  if (p.mOutline != q.mOutline)
                      return p.mOutline < q.mOutline;
                  if (p.mVertex != q.mVertex)
                      return p.mVertex < q.mVertex;
                  return a < b;
              });
}

void VisibilityGraph::ResetRecords()
{
    for (PathSearchRecord& record : mRecords)
        record = PathSearchRecord{};
}

int32_t VisibilityGraph::FindNode(int32_t outline, int32_t vertex) const
{
    // The comparison must match the constructor's sort order. The result is the first node not
    // below the pair, which may be a different corner or the end, hence the check that follows.
    // Among duplicates the lowest index is found.
    const auto found = std::lower_bound(mByPair.begin(), mByPair.end(), std::pair(outline, vertex),
                                        [this](int32_t node, const std::pair<int32_t, int32_t>& pair)
                                        {
                                            const VisibilityGraphNode& p = mNodes[node];
                                            return p.mOutline != pair.first ? p.mOutline < pair.first
                                                                            : p.mVertex < pair.second;
                                        });
    if (found == mByPair.end() || mNodes[*found].mOutline != outline || mNodes[*found].mVertex != vertex)
        return -1;
    return *found;
}

int32_t VisibilityGraph::Search(int32_t sourceOutline, int32_t sourceVertex, int32_t targetOutline,
                                int32_t targetVertex)
{
    const int32_t source = FindNode(sourceOutline, sourceVertex);
    if (source < 0)
        return 0;
    // An unknown target gives -1, which no settled node equals, so the search visits everything
    // reachable and returns 0.
    const int32_t target = FindNode(targetOutline, targetVertex);
    mRecords[static_cast<std::size_t>(source)].mDistance = 0.0f;
    // Every unvisited node nearer than 1e10 may come next (the caller has reset the records, so that is
    // the source alone).
    mQueue.clear();
    mLinkedFrom.assign(mRecords.size(), -1);
    for (int32_t i = 0; i < mNodeCount; ++i)
    {
        const PathSearchRecord& record = mRecords[static_cast<std::size_t>(i)];
        if (!record.mVisited && record.mDistance < 1e10f)
            mQueue.emplace_back(record.mDistance, i);
    }
    std::make_heap(mQueue.begin(), mQueue.end(), ComesLater);
    int32_t settled = 0;
    while (!mQueue.empty())
    {
        std::pop_heap(mQueue.begin(), mQueue.end(), ComesLater);
        const auto [distance, best] = mQueue.back();
        mQueue.pop_back();
        PathSearchRecord& picked = mRecords[static_cast<std::size_t>(best)];
        // A shortened distance adds a new queue entry and leaves the old one in place. A node
        // queued at 9 and then at 6 is settled at 6, and its entry at 9 is dropped here.
        if (picked.mVisited || distance != picked.mDistance)
            continue;
        picked.mVisited = 1;
        ++settled;
        // The count includes the source, so a source that is also the target returns 1 and 0 is
        // left to mean failure.
        if (best == target)
            return settled;
        // A corner without links is a dead end, not the end of the search. A later link to a node
        // already linked from here relaxes nothing that the first did not.
        for (const VisibilityGraphLink& link : mNodes[best].mLinks)
        {
            if (link.mNode < 0 || link.mNode >= mNodeCount || mLinkedFrom[static_cast<std::size_t>(link.mNode)] == best)
                continue;
            mLinkedFrom[static_cast<std::size_t>(link.mNode)] = best;
            PathSearchRecord& next = mRecords[static_cast<std::size_t>(link.mNode)];
            const float candidate = picked.mDistance + link.mCost;
            // A settled distance is final, which holds as long as no link cost is negative. On a
            // tie the earlier predecessor stays.
            if (!next.mVisited && candidate < next.mDistance)
            {
                next.mDistance = candidate;
                next.mPrevious = best;
                mQueue.emplace_back(candidate, link.mNode);
                std::push_heap(mQueue.begin(), mQueue.end(), ComesLater);
            }
        }
    }
    return 0;
}
