// Ray and segment queries against the ground of the quadrant file, and the ground normal.
#include <algorithm>
#include <cmath>
#include <limits>

#include "terrain/Terrain.h"
#include "terrain/TerrainGeometry.h"

namespace
{
constexpr float kQuadrantSide = 1024.0f;
constexpr float kCellSide = 16.0f;
constexpr int kLastVertex = QuadrantRecord::kSamples - 1;
constexpr int kMaxQuadrantsWalked = 3;
// Shorter segments never meet anything.
constexpr double kShortestSegment = 0.001;
// A walk inside one quadrant samples at most this many cell spans; anything longer is not a walk
// between two points of the quadrant.
constexpr float kMaxWalkSteps = 4.0f * kLastVertex;

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// One quadrant's record placed in the world.
struct QuadrantFrame
{
    const QuadrantRecord* mRecord;
    float mOriginX;
    float mOriginY;

    bool HasVertex(int x, int y) const { return x >= 0 && y >= 0 && x <= kLastVertex && y <= kLastVertex; }
    Vector3 Vertex(int x, int y) const
    {
        return Vector3(mOriginX + kCellSide * static_cast<float>(x),
                       mOriginY + kCellSide * static_cast<float>(y), mRecord->HeightAt(x, y));
    }
    // Cell coordinate of a world coordinate, truncated toward zero.
    float CellX(float x) const { return std::trunc((x - mOriginX) / kCellSide); }
    float CellY(float y) const { return std::trunc((y - mOriginY) / kCellSide); }
};

// Where the line from s along the unit direction d meets triangle abc at a distance in [0, length).
bool LineHitsTriangle(const Vector3& s, const Vector3& d, float length, const Vector3& a, const Vector3& b,
                      const Vector3& c, Vector3& hit)
{
    const Vector3 n = (b - a).Cross(c - a);
    const float facing = n.Dot(d);
    if (!(std::fabs(facing) > 1e-12f))
        return false;
    const float t = n.Dot(a - s) / facing;
    if (!(t >= 0.0f && t < length))
        return false;
    const Vector3 p = s + d * t;
    // On the inner side of all three edges; points on an edge count as inside.
    const float tolerance = -1e-6f * n.LengthSquared();
    if (n.Dot((b - a).Cross(p - a)) < tolerance || n.Dot((c - b).Cross(p - b)) < tolerance ||
        n.Dot((a - c).Cross(p - c)) < tolerance)
        return false;
    hit = p;
    return true;
}

// The two triangles of each cell that shares grid vertex (x, y), cells in the order (x-1, y-1), (x, y-1),
// (x-1, y), (x, y); cells that reach outside the quadrant are skipped.
bool LineHitsCellsAround(const QuadrantFrame& q, int x, int y, const Vector3& s, const Vector3& d,
                         float length, Vector3& hit)
{
    static constexpr int kCells[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    for (const auto& cell : kCells)
    {
        const int cx = x + cell[0];
        const int cy = y + cell[1];
        if (!q.HasVertex(cx, cy) || !q.HasVertex(cx + 1, cy + 1))
            continue;
        const Vector3 v00 = q.Vertex(cx, cy);
        const Vector3 v10 = q.Vertex(cx + 1, cy);
        const Vector3 v11 = q.Vertex(cx + 1, cy + 1);
        const Vector3 v01 = q.Vertex(cx, cy + 1);
        if (LineHitsTriangle(s, d, length, v00, v10, v11, hit) ||
            LineHitsTriangle(s, d, length, v00, v11, v01, hit))
            return true;
    }
    return false;
}

// Samples the walk from s to e inside one quadrant once per cell span; where a sample lies below its
// nearest grid vertex, the cells around that vertex are tested (the vertex itself when none is hit).
bool WalkCells(const QuadrantFrame& q, const Vector3& s, const Vector3& e, const Vector3& d, Vector3& hit)
{
    const float steps =
        std::max(std::fabs(q.CellX(e.x) - q.CellX(s.x)), std::fabs(q.CellY(e.y) - q.CellY(s.y)));
    if (!(steps >= 1.0f) || steps > kMaxWalkSteps)
        return false;
    const int count = static_cast<int>(steps);
    const Vector3 step = (e - s) / steps;
    const float length = (e - s).Length();
    for (int i = 0; i < count; ++i)
    {
        const Vector3 r = s + step * static_cast<float>(i);
        const int vx = static_cast<int>(std::floor(0.5f + (r.x - q.mOriginX) / kCellSide));
        const int vy = static_cast<int>(std::floor(0.5f + (r.y - q.mOriginY) / kCellSide));
        if (!q.HasVertex(vx, vy))
            continue;
        const Vector3 vertex = q.Vertex(vx, vy);
        if (!(r.z < vertex.z))
            continue;
        if (!LineHitsCellsAround(q, vx, vy, s, d, length, hit))
            hit = vertex;
        return true;
    }
    return false;
}

// The side (0 low y, 1 high x, 2 high y, 3 low x) through which the ray leaves the box, and its distance:
// the nearest of the far sides. -1 for a ray without a horizontal part.
int FarSideExit(const Vector3& p, const Vector3& d, const Vector3 corners[4], float& t)
{
    int side = -1;
    float best = 0.0f;
    const auto consider = [&](int candidate, float distance)
    {
        if (side < 0 || distance < best)
        {
            side = candidate;
            best = distance;
        }
    };
    if (d.x > 0.0f)
        consider(1, (corners[2].x - p.x) / d.x);
    else if (d.x < 0.0f)
        consider(3, (corners[0].x - p.x) / d.x);
    if (d.y > 0.0f)
        consider(2, (corners[2].y - p.y) / d.y);
    else if (d.y < 0.0f)
        consider(0, (corners[0].y - p.y) / d.y);
    if (side >= 0)
        t = best;
    return side;
}
}  // namespace

Vector3 Terrain::GetNormal(float x, float y) const
{
    Vector3 normal(0.0f, 0.0f, 1.0f);
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (mSlotRecords[slot] && FindNodeNormal(mBlocks[slot].Root(), 0, *mSlotRecords[slot], x, y, normal))
            return normal;
    }
    return GetFileNormal(x, y);
}

bool Terrain::IntersectSegment(const Vector3& from, const Vector3& to, Vector3& hit)
{
    const QuadrantFile* file = mAtlas ? mAtlas->GetQuadrantFile() : nullptr;
    if (!file || !file->IsOpen() || !IsFinite(from) || !IsFinite(to))
        return false;

    // A segment that reaches down through the water level ends on the water; a map without water has
    // a negative level.
    Vector3 end = to;
    bool clipped = false;
    const float water = file->GetWaterLevel();
    if (water >= 0.0f && end.z <= water && water <= from.z)
    {
        const float drop = from.z - end.z;
        if (drop > 0.0f)
            end = from + (end - from) * ((from.z - water) / drop);
        end.z = water;
        clipped = true;
    }

    const double dx = static_cast<double>(end.x) - from.x;
    const double dy = static_cast<double>(end.y) - from.y;
    const double dz = static_cast<double>(end.z) - from.z;
    const double span = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(span >= kShortestSegment) || !(span <= std::numeric_limits<float>::max()))
        return false;
    const float length = static_cast<float>(span);
    const Vector3 d(static_cast<float>(dx / span), static_cast<float>(dy / span),
                    static_cast<float>(dz / span));

    const int perRow = file->GetQuadrantsPerRow();
    const int rows = file->GetRows();
    if (!(from.x >= 0.0f && from.x < kQuadrantSide * static_cast<float>(perRow) && from.y >= 0.0f &&
          from.y < kQuadrantSide * static_cast<float>(rows)))
        return false;
    int qx = std::min(static_cast<int>(from.x / kQuadrantSide), perRow - 1);
    int qy = std::min(static_cast<int>(from.y / kQuadrantSide), rows - 1);

    bool found = false;
    bool leftMap = false;
    Vector3 walkStart = from;
    for (int walked = 0; walked < kMaxQuadrantsWalked; ++walked)
    {
        const QuadrantFrame frame{file->GetRecord(static_cast<int16_t>(qx), static_cast<int16_t>(qy)),
                                  kQuadrantSide * static_cast<float>(qx),
                                  kQuadrantSide * static_cast<float>(qy)};
        if (!frame.mRecord)
            return false;
        const Vector3 corners[4] = {
            Vector3(frame.mOriginX, frame.mOriginY, 0.0f),
            Vector3(frame.mOriginX + kQuadrantSide, frame.mOriginY, 0.0f),
            Vector3(frame.mOriginX + kQuadrantSide, frame.mOriginY + kQuadrantSide, 0.0f),
            Vector3(frame.mOriginX, frame.mOriginY + kQuadrantSide, 0.0f)};
        float exit = length;
        int side = GetCellExitEdge(from, d, corners, exit);
        // A ray running along a side or through a corner leaves by the nearest far side.
        if (side < 0)
            side = FarSideExit(from, d, corners, exit);
        const bool last = !(exit < length);
        const Vector3 walkEnd = last ? end : from + d * exit;
        if (WalkCells(frame, walkStart, walkEnd, d, hit))
        {
            found = true;
            break;
        }
        if (last || side < 0)
            break;
        switch (side)
        {
        case 0: --qy; break;
        case 1: ++qx; break;
        case 2: ++qy; break;
        default: --qx; break;
        }
        if (qx < 0 || qy < 0 || qx >= perRow || qy >= rows)
        {
            leftMap = true;
            break;
        }
        walkStart = walkEnd;
    }
    if (!found && clipped && !leftMap)
    {
        hit = end;
        found = true;
    }
    mLastHit = hit;
    return found;
}

bool Terrain::IntersectEyeRay(const Vector3& origin, const Vector3& direction, Vector3& hit)
{
    if (!IsFinite(origin) || !IsFinite(direction))
        return false;
    return IntersectSegment(origin, origin + direction * mFarDistance, hit);
}

bool Terrain::IntersectEyeRay(const Vector3& direction, Vector3& hit)
{
    return IntersectEyeRay(mEyePoint, direction, hit);
}
