// The convex hull of an outline's corners. The hull is the gift-wrapping walk: from the lowest corner
// (the first of equals), first along (1, 0), each step takes the corner that turns least from the way
// in, the first corner (lowest index) among those in the same direction. Every corner that walk can
// take lies on the hull's boundary, and the corners it may take next are those up to the end of the
// boundary's straight piece ahead, so the walk is run over the boundary alone: the corners sorted, the
// boundary found by a monotone chain that keeps collinear corners, and for each place on it the lowest
// corner among the places that lie after it up to the next turn. Turns are decided exactly.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/math/Geometry2.h"
#include "core/Debugger.h"
#include "terrain/Polyline2.h"

namespace
{
// A spot that one or more corners share: its point and the lowest index among them.
struct Place
{
    Vector2 point;
    int32_t corner;
};

bool SamePoint(const Vector2& a, const Vector2& b)
{
    return a.x == b.x && a.y == b.y;
}

// The distinct spots of the corners, sorted by x, then y.
std::vector<Place> Places(const std::vector<Vector2>& points, int32_t corners)
{
    std::vector<int32_t> order(static_cast<std::size_t>(corners));
    std::iota(order.begin(), order.end(), 0);
    const auto at = [&points](int32_t i) -> const Vector2& { return points[static_cast<std::size_t>(i)]; };
    std::sort(order.begin(), order.end(),
              [&at](int32_t a, int32_t b)
              {
                  const Vector2& p = at(a);
                  const Vector2& q = at(b);
                  if (p.x != q.x)
                      return p.x < q.x;
                  if (p.y != q.y)
                      return p.y < q.y;
                  return a < b;
              });
    std::vector<Place> places;
    for (int32_t i : order)
        if (places.empty() || !SamePoint(places.back().point, at(i)))
            places.push_back({at(i), i});
    return places;
}

// One side of the boundary by a monotone chain over `places` in the given order; collinear places are
// kept. The last place is left off (it starts the other side).
void AppendChain(const std::vector<Place>& places, bool forward, std::vector<int32_t>& cycle)
{
    const std::size_t first = cycle.size();
    const int32_t count = static_cast<int32_t>(places.size());
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t i = forward ? k : count - 1 - k;
        while (cycle.size() >= first + 2 &&
               Orientation2(places[static_cast<std::size_t>(cycle[cycle.size() - 2])].point,
                            places[static_cast<std::size_t>(cycle.back())].point,
                            places[static_cast<std::size_t>(i)].point) < 0)
            cycle.pop_back();
        cycle.push_back(i);
    }
    cycle.pop_back();
}

// The walk along places that all lie on one line, `line` in the order the walk first goes (from the
// lowest end, or left to right on a level line) and `at` the start's place: forward to the far end, each
// step to the lowest corner among the places ahead, then straight back to the lowest corner of the first
// place, and from there to the start.
void WalkLine(const std::vector<Place>& line, int32_t at, int32_t start, std::vector<int32_t>& hull)
{
    const int32_t last = static_cast<int32_t>(line.size()) - 1;
    // ahead[i]: the place after i holding the lowest corner.
    std::vector<int32_t> ahead(line.size(), last);
    for (int32_t i = last - 2; i >= 0; --i)
    {
        const int32_t next = ahead[static_cast<std::size_t>(i + 1)];
        ahead[static_cast<std::size_t>(i)] =
            line[static_cast<std::size_t>(i + 1)].corner < line[static_cast<std::size_t>(next)].corner ? i + 1 : next;
    }
    while (at < last)
    {
        at = ahead[static_cast<std::size_t>(at)];
        hull.push_back(line[static_cast<std::size_t>(at)].corner);
    }
    hull.push_back(line.front().corner);
    if (line.front().corner != start)
        hull.push_back(start);
}
}  // namespace

void Polyline2::ComputeConvexHull()
{
    mHull.clear();
    const int32_t corners = GetPointCount() - 1;
    if (corners < 1)
        return;
    for (const Vector2& p : mPoints)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
        {
            LogLine("convex hull refused: an outline point is not a finite number");
            return;
        }
    int32_t start = 0;
    for (int32_t i = 1; i < corners; ++i)
        if (mPoints[static_cast<std::size_t>(i)].y < mPoints[static_cast<std::size_t>(start)].y)
            start = i;
    mHull.push_back(start);

    std::vector<Place> places = Places(mPoints, corners);
    const int32_t count = static_cast<int32_t>(places.size());
    if (count == 1)
    {
        // Every corner on one point: the hull is that point, closed.
        mHull.push_back(start);
        return;
    }
    const auto placeOf = [&places, start]
    { return static_cast<int32_t>(std::find_if(places.begin(), places.end(), [start](const Place& p)
                                                { return p.corner == start; }) -
                                   places.begin()); };
    bool flat = true;
    for (int32_t i = 1; flat && i + 1 < count; ++i)
        flat = Orientation2(places.front().point, places.back().point, places[static_cast<std::size_t>(i)].point) == 0;
    if (flat)
    {
        // On a level line the walk runs right from the start; on any other it runs from the lowest end.
        if (places.front().point.y > places.back().point.y)
            std::reverse(places.begin(), places.end());
        WalkLine(places, placeOf(), start, mHull);
        return;
    }

    // The boundary counter-clockwise from the leftmost place: the lower chain, then the upper.
    std::vector<int32_t> cycle;
    cycle.reserve(places.size() + 1);
    AppendChain(places, true, cycle);
    AppendChain(places, false, cycle);
    const int32_t size = static_cast<int32_t>(cycle.size());
    const auto placeAt = [&](int32_t i) -> const Place&
    { return places[static_cast<std::size_t>(cycle[static_cast<std::size_t>(i)])]; };
    std::vector<char> turns(cycle.size());
    int32_t aTurn = 0;
    for (int32_t i = 0; i < size; ++i)
    {
        turns[static_cast<std::size_t>(i)] =
            Orientation2(placeAt((i + size - 1) % size).point, placeAt(i).point, placeAt((i + 1) % size).point) != 0;
        if (turns[static_cast<std::size_t>(i)])
            aTurn = i;
    }
    // next[i]: of the places after i up to the next turn, the one holding the lowest corner. Filled
    // backwards from a turn, so the place after each one is done before it.
    std::vector<int32_t> next(cycle.size());
    for (int32_t k = 1; k <= size; ++k)
    {
        const int32_t i = (aTurn - k + size) % size;
        const int32_t after = (i + 1) % size;
        int32_t best = after;
        if (!turns[static_cast<std::size_t>(after)] &&
            placeAt(next[static_cast<std::size_t>(after)]).corner < placeAt(after).corner)
            best = next[static_cast<std::size_t>(after)];
        next[static_cast<std::size_t>(i)] = best;
    }
    int32_t at = 0;
    while (at < size && placeAt(at).corner != start)
        ++at;
    while (at < size && static_cast<int32_t>(mHull.size()) < corners + 1)
    {
        at = next[static_cast<std::size_t>(at)];
        mHull.push_back(placeAt(at).corner);
        if (placeAt(at).corner == start)
            return;
    }
    LogLine("uh-oh -- convex hull is bad");
}
