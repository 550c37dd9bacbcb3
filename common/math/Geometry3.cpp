/*
 * Finds hits, closest points, projections and overlaps of 3D shapes by solving for parameters
 * along lines and comparing signed distances. The functions keep no state, but the near-zero tests
 * read the tolerance shared through MathCore. Larger tests build on smaller ones:
 * IntersectTriangles makes two planes, finds their common line with IntersectThreePlanes, cuts the
 * edges with ClosestApproach and intersects the resulting intervals. Several failure paths leave
 * the reference outputs unwritten, so the return value decides whether they can be read.
 */
#include "common/math/Geometry3.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "common/math/Geometry2.h"
#include "common/math/MathCore.h"

namespace
{
// Roots of a·t² + b·t + k in the library's order: first the "+" root, then the "−" one.
bool SolveQuadratic(float a, float b, float k, float& plusRoot, float& minusRoot)
{
    // a must not be zero, since it divides both roots; the callers rule that out first. They pass
    // a sum of squares, so a is positive and plusRoot is the larger root. A disc of 0 is a tangent
    // line with two equal roots.
    const float disc = b * b - 4.0f * a * k;
    if (disc < 0.0f)
    {
        return false;
    }
    const float root = static_cast<float>(std::sqrt(static_cast<double>(disc)));
    plusRoot = (-b + root) / (2.0f * a);
    minusRoot = (-b - root) / (2.0f * a);
    return true;
}

// Rounding can push the dot product of two unit vectors slightly past 1, where acos yields NaN;
// the clamp turns that into an angle of 0.
float ClampedAcos(float c)
{
    if (c > 1.0f)
    {
        c = 1.0f;
    }
    else if (c < -1.0f)
    {
        c = -1.0f;
    }
    return static_cast<float>(std::acos(static_cast<double>(c)));
}

// The horizontal quadratic shared by the cylinder and circle tests. A vertical line (no
// horizontal part) is inside for its whole length when it starts within the circle.
bool HorizontalRoots(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t1,
                     float& t2)
{
    const Vector3 w(p.x - centre.x, p.y - centre.y, 0.0f);
    const Vector3 flat(d.x, d.y, 0.0f);
    const float a = flat.Dot(flat);
    const float k = w.Dot(w) - radius * radius;
    // Without horizontal movement the quadratic would divide by zero, so k alone decides. A start
    // 3 away from the centre of a circle of radius 2 gives k = 9 − 4 = 5 and misses.
    if (a == 0.0f)
    {
        if (k > 0.0f)
        {
            return false;
        }
        t1 = FLT_MAX;
        t2 = -FLT_MAX;
        return true;
    }
    return SolveQuadratic(a, 2.0f * w.Dot(flat), k, t1, t2);
}
}  // namespace

bool IntersectLineSphere(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t1,
                         float& t2)
{
    const Vector3 w = p - centre;
    const float a = d.Dot(d);
    if (a == 0.0f)
    {
        return false;
    }
    float plusRoot, minusRoot;
    // With the centre 5 ahead, radius 1 and unit d: b = −10, k = 24, disc = 4 and the roots are 6
    // and 4, so t1 = 4 and t2 = 6.
    if (!SolveQuadratic(a, 2.0f * w.Dot(d), w.Dot(w) - radius * radius, plusRoot, minusRoot))
    {
        return false;
    }
    if (plusRoot < 0.0f && minusRoot < 0.0f)
    {
        return false;
    }
    if (plusRoot >= 0.0f && minusRoot >= 0.0f)
    {
        t1 = plusRoot < minusRoot ? plusRoot : minusRoot;
        t2 = plusRoot < minusRoot ? minusRoot : plusRoot;
    }
    else if (plusRoot >= 0.0f)
    {
        t1 = plusRoot;
        t2 = minusRoot;
    }
    else
    {
        t1 = minusRoot;
        t2 = plusRoot;
    }
    return true;
}

bool IntersectLineCylinder(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t1,
                           float& t2)
{
    return HorizontalRoots(p, d, centre, radius, t1, t2);
}

bool IntersectLineCircle(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t)
{
    float t1, t2;
    if (!HorizontalRoots(p, d, centre, radius, t1, t2))
    {
        return false;
    }
    // For a vertical line that starts inside the circle this gives −FLT_MAX, which is no usable
    // position. Otherwise t may still be negative, meaning behind p.
    t = t1 < t2 ? t1 : t2;
    return true;
}

bool IntersectLineOrientedBox(const Vector3& p, const Vector3& d, const Boundbox& box,
                              const Vector3& position, const Quat& orientation, const Vector3& scale,
                              float& tMin, float& tMax)
{
    if (box.IsEmpty())
    {
        return false;
    }
    // Moving the line into box space leaves the box aligned with the axes, so the axes can be
    // tested one by one. t keeps its meaning because start and direction get the same rotation.
    const Quat toBox = orientation.Conjugate();
    const Vector3 lp = toBox.Rotate(p - position);
    const Vector3 ld = toBox.Rotate(d);
    const Vector3& min = box.GetMin();
    const Vector3& max = box.GetMax();
    const float start[3] = {lp.x, lp.y, lp.z};
    const float dir[3] = {ld.x, ld.y, ld.z};
    const float lows[3] = {min.x * scale.x, min.y * scale.y, min.z * scale.z};
    const float highs[3] = {max.x * scale.x, max.y * scale.y, max.z * scale.z};
    bool haveSlab = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A negative scale mirrors the box; the slab is the same.
        const float lo = lows[axis] <= highs[axis] ? lows[axis] : highs[axis];
        const float hi = lows[axis] <= highs[axis] ? highs[axis] : lows[axis];
        // A line parallel to this pair of faces misses if it starts outside them; otherwise the
        // axis puts no limit on t. Testing this first also avoids a division by zero.
        if (dir[axis] == 0.0f)
        {
            if (start[axis] < lo || start[axis] > hi)
            {
                return false;
            }
            continue;
        }
        float t0 = (lo - start[axis]) / dir[axis];
        float t1 = (hi - start[axis]) / dir[axis];
        if (t0 > t1)
        {
            std::swap(t0, t1);
        }
        // The first usable axis seeds the interval and later ones narrow it: 1..3 and then 2..4
        // leave 2..3, while 4..5 would be a miss. A miss on a later axis leaves partial values in
        // tMin and tMax.
        if (!haveSlab)
        {
            tMin = t0;
            tMax = t1;
            haveSlab = true;
            continue;
        }
        if (t1 < tMin || t0 > tMax)
        {
            return false;
        }
        if (t0 > tMin)
        {
            tMin = t0;
        }
        if (t1 < tMax)
        {
            tMax = t1;
        }
    }
    return haveSlab;
}

Vector3 ProjectPointOntoPlane(const Vector3& p, const Vector3& n, float d)
{
    const float nn = n.Dot(n);
    if (nn == 0.0f)
    {
        return p;
    }
    // Dividing by n·n allows a normal of any non-zero length: n = (0, 0, 2), d = −4 and p = (1, 1,
    // 5) give the factor 6 / 4 = 1.5 and the result (1, 1, 2).
    return p - n * ((n.Dot(p) + d) / nn);
}

Vector3 ClosestPointOnLine(const Vector3& p, const Vector3& lineA, const Vector3& lineD, float& t)
{
    const Vector3 unit = lineD.Normalized();
    // The dot product is the length of lineD, so a direction no longer than the tolerance counts
    // as zero.
    if (IsZero(lineD.Dot(unit)))
    {
        return lineA;
    }
    // The dot product is a distance; dividing by the length turns it into units of lineD. From the
    // origin with lineD = (4, 0, 0) and p = (2, 3, 0), t = 2 / 4 = 0.5.
    t = (p - lineA).Dot(unit) / lineD.Length();
    return lineA + lineD * t;
}

Vector3 IntersectLinePlane(const Vector3& lineA, const Vector3& lineD, const Vector3& normal, float e,
                           float& t)
{
    const float dn = lineD.Dot(normal);
    if (IsZero(dn))
    {
        return lineA;
    }
    // From (0, 0, 5) along (0, 0, −1) to the plane z = 0, t = −5 / −1 = 5.
    t = -(lineA.Dot(normal) + e) / dn;
    return lineA + lineD * t;
}

bool IntersectLinePlane(const Line3& line, const Plane& plane, Vector3& point, float& t)
{
    const float dn = line.mVector.Dot(plane.mNormal);
    // Unlike the overload above, this one reports a parallel line through its return value; point
    // and t stay as they were.
    if (IsZero(dn))
    {
        return false;
    }
    t = -(line.mPoint.Dot(plane.mNormal) + plane.mD) / dn;
    point = line.mPoint + line.mVector * t;
    return true;
}

float TripleProduct(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return a.Dot(b.Cross(c));
}

bool ClosestApproach(const Vector3& p1, const Vector3& p2, const Vector3& q1, const Vector3& q2, float& s,
                     float& t, float threshold)
{
    const Vector3 u1 = (p2 - p1).Normalized();
    const Vector3 u2 = (q2 - q1).Normalized();
    const float l1 = (p2 - p1).Length();
    const float l2 = (q2 - q1).Length();
    const Vector3 n = u1.Cross(u2);
    const float m = n.Dot(n);
    // This test also guards the divisions below: an input of zero length gives m = 0 and stops
    // here as long as the threshold is positive.
    if (m < threshold)
    {
        s = t = 0.0f;
        return false;
    }
    const Vector3 w = q1 - p1;
    // w combines u1, u2 and n. The dot with u2 × n keeps only the u1 part, and the dot with u1 × n
    // only the u2 part, each times m. Dividing by m gives a distance, and dividing by the length
    // gives a fraction of the input vector.
    s = w.Dot(u2.Cross(n)) / m / l1;
    t = w.Dot(u1.Cross(n)) / m / l2;
    return true;
}

bool ClosestApproach(const LineSegment3& a, const LineSegment3& b, float& s, float& t, float threshold)
{
    return ClosestApproach(a.mStart, a.mEnd, b.mStart, b.mEnd, s, t, threshold);
}

bool ClosestApproach(const Line3& line1, const Line3& line2, float& s, float& t, float threshold)
{
    // Each vector becomes the step to a second point, so s and t are distances only when it has
    // unit length. A failed check is reported, and unless it throws the calculation goes on.
    MATH_CHECK(line1.mVector.IsUnit() == true);
    MATH_CHECK(line2.mVector.IsUnit() == true);
    return ClosestApproach(line1.mPoint, line1.mPoint + line1.mVector, line2.mPoint,
                           line2.mPoint + line2.mVector, s, t, threshold);
}

bool PointInTriangle3(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c,
                      const Vector3& triangleNormal)
{
    // A unit normal has some component of at least 0.577, so one of the three cases applies. The
    // first component to reach 0.5 is dropped, even if another is larger, which keeps the
    // projected triangle at half its area or more. The distance of p from the triangle's plane is
    // not tested.
    if (std::fabs(triangleNormal.x) >= 0.5f)
    {
        return PointInTriangle2(Vector2(p.y, p.z), Vector2(a.y, a.z), Vector2(b.y, b.z), Vector2(c.y, c.z));
    }
    if (std::fabs(triangleNormal.y) >= 0.5f)
    {
        return PointInTriangle2(Vector2(p.x, p.z), Vector2(a.x, a.z), Vector2(b.x, b.z), Vector2(c.x, c.z));
    }
    MATH_CHECK(triangleNormal.z >= 0.5f || triangleNormal.z <= -0.5f);
    return PointInTriangle2(Vector2(p.x, p.y), Vector2(a.x, a.y), Vector2(b.x, b.y), Vector2(c.x, c.y));
}

float PolygonArea(int numVerts, const Vector3* vertices)
{
    // Both checks run before the test, so a null pointer and a low count are each logged.
    const bool haveVertices = MATH_CHECK(vertices);
    const bool enough = MATH_CHECK(numVerts >= 3);
    if (!haveVertices || !enough)
    {
        return 0.0f;
    }
    // The sum starts with the closing edge from the last vertex to the first. For the unit square
    // at the origin the cross products add up to length 2, and half of that is the area 1.
    Vector3 sum = vertices[numVerts - 1].Cross(vertices[0]);
    for (int i = 0; i < numVerts - 1; ++i)
    {
        sum += vertices[i].Cross(vertices[i + 1]);
    }
    return 0.5f * sum.Length();
}

float AngleBetween(const Vector3& v1, const Vector3& v2)
{
    return ClampedAcos(v1.Normalized().Dot(v2.Normalized()));
}

float AngleBetweenUnit(const Vector3& v1, const Vector3& v2)
{
    // The dot product equals the cosine only for unit vectors; nothing here checks that, so the
    // caller must ensure it.
    return ClampedAcos(v1.Dot(v2));
}

bool IntersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vector3& point)
{
    const float det = TripleProduct(a.mNormal, b.mNormal, c.mNormal);
    if (IsZero(det))
    {
        return false;
    }
    // Each normal is perpendicular to two of the three cross products, so the dot of the result
    // with a.mNormal reduces to −a.mD, as plane a requires. The same holds for b and c.
    point = (b.mNormal.Cross(c.mNormal) * -a.mD + c.mNormal.Cross(a.mNormal) * -b.mD +
             a.mNormal.Cross(b.mNormal) * -c.mD) /
            det;
    return true;
}

bool BoxInViewVolume(const Vector3 corners[8], const Plane planes[6])
{
    // The normals point into the volume. A corner less than the tolerance behind a plane still
    // counts as inside.
    const float limit = static_cast<float>(-GetTolerance());
    for (int i = 0; i < 6; ++i)
    {
        bool anyInside = false;
        for (int k = 0; k < 8 && !anyInside; ++k)
        {
            anyInside = planes[i].SignedDistance(corners[k]) > limit;
        }
        // Rejection needs all eight corners behind the same plane, so a box outside the volume
        // that straddles several planes still passes.
        if (!anyInside)
        {
            return false;
        }
    }
    return true;
}

bool SphereInViewVolume(const Vector3& centre, float radius, const Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
    {
        // The comparison needs unit normals. With radius 2, a centre at −2 just touches the plane
        // and passes, while −2.5 is rejected.
        if (planes[i].SignedDistance(centre) < -radius)
        {
            return false;
        }
    }
    return true;
}

bool OrientedBoxesOverlap(const Boundbox& box1, const Vector3& position1, const Quat& orientation1,
                          const Boundbox& box2, const Vector3& position2, const Quat& orientation2)
{
    // A box need not be centred on its local origin, so its centre is rotated before the position
    // is added.
    const Vector3 c1 = orientation1.Rotate(box1.GetCenter()) + position1;
    const Vector3 c2 = orientation2.Rotate(box2.GetCenter()) + position2;
    const Vector3 half1 = box1.GetSize() * 0.5f;
    const Vector3 half2 = box2.GetSize() * 0.5f;
    const float h1[3] = {half1.x, half1.y, half1.z};
    const float h2[3] = {half2.x, half2.y, half2.z};
    const Vector3 a1[3] = {orientation1.Rotate(Vector3::UnitX), orientation1.Rotate(Vector3::UnitY),
                           orientation1.Rotate(Vector3::UnitZ)};
    const Vector3 a2[3] = {orientation2.Rotate(Vector3::UnitX), orientation2.Rotate(Vector3::UnitY),
                           orientation2.Rotate(Vector3::UnitZ)};
    Vector3 axes[15];
    for (int i = 0; i < 3; ++i)
    {
        axes[i] = a1[i];
        axes[3 + i] = a2[i];
        for (int j = 0; j < 3; ++j)
        {
            // The nine edge pairs fill slots 6 to 14. A zero axis from parallel edges compares 0
            // with 0 and so cannot separate the boxes.
            axes[6 + 3 * i + j] = a1[i].Cross(a2[j]).Normalized();
        }
    }
    const Vector3 between = c2 - c1;
    for (const Vector3& axis : axes)
    {
        float reach = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            // Adds up half the extent of both boxes along the axis. Two aligned cubes of half size
            // 1 reach 2, so centres 3 apart along x are separate, while centres 2 apart touch and
            // count as overlapping.
            reach += std::fabs(h1[i] * a1[i].Dot(axis)) + std::fabs(h2[i] * a2[i].Dot(axis));
        }
        if (std::fabs(between.Dot(axis)) > reach)
        {
            return false;
        }
    }
    return true;
}

namespace
{
// The parameters along the line (point, point + dir) where a triangle's edges meet it.
int CutTriangleWithLine(const Vector3 v[3], const Vector3& point, const Vector3& dir, float cuts[2])
{
    int count = 0;
    for (int e = 0; e < 3 && count < 2; ++e)
    {
        float s, t;
        if (!ClosestApproach(point, point + dir, v[e], v[(e + 1) % 3], s, t, 0.001f))
        {
            continue;
        }
        // The edge itself spans t from 0 to 1; the slack of 0.07 also accepts a line that passes
        // just beyond a corner.
        if (t >= -0.07f && t <= 1.07f)
        {
            cuts[count++] = s;
        }
    }
    return count;
}
}  // namespace

bool IntersectTriangles(const Vector3 a[3], const Vector3 b[3], LineSegment3& out)
{
    Plane planeA, planeB;
    if (!planeA.SetFromPoints(a[0], a[1], a[2]) || !planeB.SetFromPoints(b[0], b[1], b[2]))
    {
        return false;
    }
    const float angle = AngleBetween(planeA.mNormal, planeB.mNormal);
    // Nearly parallel planes have a poorly determined common line. 3.0616 is about π − 0.08, the
    // same limit for normals that face opposite ways.
    if (angle <= 0.08f || angle >= 3.0616f)
    {
        return false;
    }
    const Vector3 dir = planeA.mNormal.Cross(planeB.mNormal).Normalized();
    Vector3 point;
    // The third plane passes through the origin at right angles to dir, which picks the point of
    // the common line nearest the origin.
    if (!IntersectThreePlanes(planeA, planeB, Plane(dir, 0.0f), point))
    {
        return false;
    }
    float cutsA[2], cutsB[2];
    if (CutTriangleWithLine(a, point, dir, cutsA) < 2 || CutTriangleWithLine(b, point, dir, cutsB) < 2)
    {
        return false;
    }
    const float loA = cutsA[0] < cutsA[1] ? cutsA[0] : cutsA[1];
    const float hiA = cutsA[0] < cutsA[1] ? cutsA[1] : cutsA[0];
    const float loB = cutsB[0] < cutsB[1] ? cutsB[0] : cutsB[1];
    const float hiB = cutsB[0] < cutsB[1] ? cutsB[1] : cutsB[0];
    // All cuts are measured from the same point along the same dir, so the intervals compare
    // directly: 1..4 and 2..6 give 2..4. Equal bounds pass and yield a segment of zero length.
    const float lo = loA > loB ? loA : loB;
    const float hi = hiA < hiB ? hiA : hiB;
    if (lo > hi)
    {
        return false;
    }
    out.Set(point + dir * lo, point + dir * hi);
    return true;
}

float SegmentDistance(const LineSegment3& a, const LineSegment3& b)
{
    float s, t;
    ClosestApproach(a.mStart, a.mEnd, b.mStart, b.mEnd, s, t);
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // A parameter beyond an end is pulled back to it: 1.4 becomes 1, which makes pa equal to
    // a.mEnd.
    s = clamp01(s);
    t = clamp01(t);
    const Vector3 pa = a.mStart + (a.mEnd - a.mStart) * s;
    const Vector3 pb = b.mStart + (b.mEnd - b.mStart) * t;
    return pa.Distance(pb);
}

bool SegmentsNearlyCollinear(const LineSegment3& a, const LineSegment3& b, float distanceTolerance,
                             float angleTolerance)
{
    float s, t;
    ClosestApproach(a.mStart, a.mEnd, b.mStart, b.mEnd, s, t);
    const Vector3 pa = a.mStart + (a.mEnd - a.mStart) * s;
    const Vector3 pb = b.mStart + (b.mEnd - b.mStart) * t;
    const float squared = pa.DistanceSquared(pb);
    // distanceTolerance bounds the squared distance, so 0.01 admits a gap of 0.1.
    if (squared < -distanceTolerance || squared > distanceTolerance)
    {
        return false;
    }
    const float angle = AngleBetween(a.mEnd - a.mStart, b.mEnd - b.mStart);
    constexpr float kPi = 3.1415927f;
    // Segments that run opposite ways also count as aligned: an angle of 3.10 is about 0.04 short
    // of π.
    return angle <= angleTolerance || std::fabs(kPi - angle) <= angleTolerance;
}

bool MergeSegments(const LineSegment3& a, const LineSegment3& b, LineSegment3& out)
{
    const Vector3 dir = (a.mEnd - a.mStart).Normalized();
    const float length = (a.mEnd - a.mStart).Dot(dir);
    const Vector3 ends[4] = {a.mStart, a.mEnd, b.mStart, b.mEnd};
    float pos[4];
    for (int i = 0; i < 4; ++i)
    {
        // Only the position along a's direction is measured; a sideways offset of b has no effect
        // on the result.
        pos[i] = (ends[i] - a.mStart).Dot(dir);
    }
    if ((pos[2] < 0.0f && pos[3] < 0.0f) || (pos[2] > length && pos[3] > length))
    {
        return false;
    }
    int lowest = 0, highest = 0;
    for (int i = 1; i < 4; ++i)
    {
        // With a at 0..4 and b at 3..6, pos is 0, 4, 3, 6, so the result runs from a.mStart to
        // b.mEnd. Strict comparisons keep the earlier entry on a tie.
        if (pos[i] < pos[lowest])
        {
            lowest = i;
        }
        if (pos[i] > pos[highest])
        {
            highest = i;
        }
    }
    // The ends are local copies, so out may be the same object as a or b.
    out.Set(ends[lowest], ends[highest]);
    return true;
}
