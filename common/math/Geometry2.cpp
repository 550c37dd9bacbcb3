/*
 * Answers 2D questions about segments, triangles, rectangles and circles with functions that share
 * no state. The closest-point pair rests on one projection helper, and the triangle overlap test
 * combines the segment and point-in-triangle tests. Orientation2 alone is exact; the others work
 * in floats, some with IsZero as their zero test. The two segment tests return similar codes but
 * treat end points differently, so one cannot stand in for the other.
 */
#include "common/math/Geometry2.h"

#include <cmath>

#include "common/math/MathCore.h"

namespace
{
// Step 4 of the crossing test: d must lie between 0 and f (inclusive), whichever sign f has.
bool OutsideRange(float d, float f)
{
    // With f = 0 the second branch accepts only d = 0, which is how parallel segments on different
    // lines are rejected. For f = -4, d = -1 is inside and d = 1 is outside.
    return f > 0.0f ? (d < 0.0f || d > f) : (d > 0.0f || d < f);
}

bool RangesApart(float a0, float a1, float b0, float b1)
{
    // The ends may come in either order, so each pair is sorted first. Ranges that only touch are
    // not apart.
    const float loA = a0 < a1 ? a0 : a1;
    const float hiA = a0 < a1 ? a1 : a0;
    const float loB = b0 < b1 ? b0 : b1;
    const float hiB = b0 < b1 ? b1 : b0;
    return hiA < loB || hiB < loA;
}

// The exact sign of a sum of doubles: the terms are gathered into a sum of parts that do not overlap
// (each error of a two-term sum kept exactly), whose largest part carries the sign.
int SignOfSum(const double* terms, int count)
{
    // Each term adds at most one part, so count must not exceed 8.
    double parts[8];
    int n = 0;
    for (int t = 0; t < count; ++t)
    {
        double q = terms[t];
        int kept = 0;
        for (int i = 0; i < n; ++i)
        {
            // Splits q + parts[i] into the rounded sum and the error lost by rounding. For q = 1
            // and a part of 2^-60 the sum is 1 and the error 2^-60. Floating-point options that
            // let the compiler reorder arithmetic would cancel the error to zero and break this.
            const double sum = q + parts[i];
            const double virtualPart = sum - q;
            const double error = (q - (sum - virtualPart)) + (parts[i] - virtualPart);
            // kept never passes i, so writing in place cannot overwrite a part that is still to be
            // read.
            if (error != 0.0)
                parts[kept++] = error;
            q = sum;
        }
        if (q != 0.0)
            parts[kept++] = q;
        n = kept;
    }
    // Zeros are dropped and parts are stored from small to large, so no parts means a sum of
    // exactly zero.
    return n == 0 ? 0 : (parts[n - 1] > 0.0 ? 1 : -1);
}
}  // namespace

int Orientation2(const Vector2& a, const Vector2& b, const Vector2& c)
{
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    const double left = (ax - cx) * (by - cy);
    const double right = (ay - cy) * (bx - cx);
    const double det = left - right;
    // Rounding cannot flip a result this far from zero.
    const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
    // The quick answer is taken only when det clears the rounding bound. For a = (0,0), b = (1,0),
    // c = (0,1), det is 1 and c is on the left. Points on or very near the line go on to the exact
    // sum.
    if (det > bound || -det > bound)
        return det > 0.0 ? 1 : -1;
    // Each product of two floats is exact in double.
    const double terms[6] = {bx * cy, -(bx * ay), -(ax * cy), -(by * cx), by * ax, ay * cx};
    // These terms are the determinant multiplied out, with the two cx * cy products cancelled.
    return SignOfSum(terms, 6);
}

int SegmentsIntersect2(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1)
{
    // More than a shortcut: separate segments on one line give d = e = f = 0 below and would
    // otherwise count as overlapping.
    if (RangesApart(a0.x, a1.x, b0.x, b1.x) || RangesApart(a0.y, a1.y, b0.y, b1.y))
    {
        return 0;
    }
    // b is taken backwards, from b1 to b0, so that d / f is the crossing's position along a and e
    // / f its position along b. Comparing d and e with f avoids the division. For (0,0)-(4,0) and
    // (1,-1)-(1,1), f = 8, d = 2 and e = 4: a quarter along a, halfway along b.
    const float ax = a1.x - a0.x, bx = b0.x - b1.x;
    const float ay = a1.y - a0.y, by = b0.y - b1.y;
    const float cx = a0.x - b0.x, cy = a0.y - b0.y;
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if (OutsideRange(d, f))
    {
        return 0;
    }
    const float e = ax * cy - ay * cx;
    if (OutsideRange(e, f))
    {
        return 0;
    }
    // With f = 0 both range tests passed only because d and e are 0, so the segments share a line.
    // A zero-length segment lying on the other ends here too.
    return f == 0.0f ? 2 : 1;
}

int IntersectSegments2(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1,
                       Vector2& point, float& t)
{
    const float den =
        (a0.y - a1.y) * b0.x + (a1.y - a0.y) * b1.x + (b0.y - b1.y) * a1.x + (b1.y - b0.y) * a0.x;
    if (IsZero(den))
    {
        return 2;
    }
    // s runs along a and u along b. For (0,0)-(4,0) and (1,-1)-(1,1), den is -8, s is 0.25 and u
    // is 0.5, giving the point (1,0).
    const float s = ((b0.y - a0.y) * b1.x + (a0.y - b1.y) * b0.x + (b1.y - b0.y) * a0.x) / den;
    const float u = -((a1.y - a0.y) * b0.x + (a0.y - b0.y) * a1.x + (b0.y - a1.y) * a0.x) / den;
    point = a0 + (a1 - a0) * s;
    t = s;
    return (s > 0.0f && s < 1.0f && u > 0.0f && u < 1.0f) ? 1 : 0;
}

float DistanceSquaredPointSegment2(const Vector2& p, const Vector2& a, const Vector2& b)
{
    const Vector2 d = b - a;
    const Vector2 v = p - a;
    // A zero-length segment also returns here, since its dot product is 0, which keeps the
    // division at the end from dividing by zero.
    if (v.Dot(d) <= 0.0f)
    {
        return v.LengthSquared();
    }
    if ((b - p).Dot(d) <= 0.0f)
    {
        return (b - p).LengthSquared();
    }
    // The cross product is the segment's length times p's height above it, so dividing its square
    // by the squared length needs no root. For p = (1,2) and (0,0)-(4,0) it is 64 / 16 = 4.
    const float cross = v.Cross(d);
    return cross * cross / d.Dot(d);
}

namespace
{
// Shared by the segment and line forms: false when the segment has no length (point = a, t = 0).
bool ProjectOntoLine(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& point, float& t,
                     bool& onA)
{
    const Vector2 seg = b - a;
    const Vector2 v = p - a;
    const float segmentLength = seg.Length();
    onA = false;
    if (!MATH_CHECK_AS(!IsZero(segmentLength), "!::IsZero( segmentLength )"))
    {
        point = a;
        t = 0.0f;
        return false;
    }
    const float lv = v.Length();
    // p at a has no direction to divide by. Here and on the normal path point is left unset, so
    // the caller must fill it in.
    if (IsZero(lv))
    {
        onA = true;
        t = 0.0f;
        return true;
    }
    // The projection of p as a fraction of the segment's length: p = (1,2) on (0,0)-(4,0) gives
    // 0.25.
    t = (seg / segmentLength).Dot(v / lv) * lv / segmentLength;
    return true;
}
}  // namespace

void ClosestPointOnSegment2(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& point, float& t,
                            float tMin, float tMax)
{
    bool onA;
    if (!ProjectOntoLine(p, a, b, point, t, onA))
    {
        // The helper has already set point to a, so only t remains to be clamped.
        if (t < tMin)
        {
            t = tMin;
        }
        if (t > tMax)
        {
            t = tMax;
        }
        return;
    }
    if (onA)
    {
        point = a + (b - a) * tMin;
        return;
    }
    if (t < tMin)
    {
        t = tMin;
    }
    if (t > tMax)
    {
        t = tMax;
    }
    point = a + (b - a) * t;
}

void ClosestPointOnLine2(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& point, float& t)
{
    bool onA;
    if (!ProjectOntoLine(p, a, b, point, t, onA))
    {
        return;
    }
    point = onA ? a : a + (b - a) * t;
}

bool PointInTriangle2(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c)
{
    const float u0 = p.x - a.x, v0 = p.y - a.y;
    const float u1 = b.x - a.x, v1 = b.y - a.y;
    const float u2 = c.x - a.x, v2 = c.y - a.y;
    // Stays negative when beta is out of range and alpha is never worked out, so the final test
    // fails.
    float alpha = -1.0f;
    float beta;
    // Solves p - a = alpha (b - a) + beta (c - a). When b has the same x as a, the other branch
    // would divide by zero, so beta comes from x alone and alpha from y.
    if (u1 == 0.0f)
    {
        if (!MATH_CHECK(u2 != 0.0f))
        {
            return false;
        }
        beta = u0 / u2;
        if (beta >= 0.0f && beta <= 1.0f)
        {
            if (!MATH_CHECK(v1 != 0.0f))
            {
                return false;
            }
            alpha = (v0 - beta * v2) / v1;
        }
    }
    else
    {
        // A triangle without area makes the divisor 0 and beta infinite or not a number, which the
        // check catches. For (0,0), (4,0), (0,4) and p = (1,1), beta and alpha are both 0.25, so p
        // is inside.
        beta = (v0 * u1 - u0 * v1) / (v2 * u1 - u2 * v1);
        if (!MATH_CHECK_AS(std::isfinite(beta), "::_finite( (double)beta )"))
        {
            return false;
        }
        if (beta >= 0.0f && beta <= 1.0f)
        {
            alpha = (u0 - beta * u2) / u1;
        }
    }
    return beta >= 0.0f && beta <= 1.0f && alpha >= 0.0f && alpha + beta <= 1.0f;
}

bool PointInTriangle2(const Vector2& p, const Vector2 triangle[3])
{
    return PointInTriangle2(p, triangle[0], triangle[1], triangle[2]);
}

bool PointInRectangle2(const Vector2& p, const Vector2& min, const Vector2& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
}

bool ClipSegmentToRectangle2(Vector2& a, Vector2& b, const Vector2& min, const Vector2& max)
{
    const Vector2 d = b - a;
    if (IsZero(d.x) && IsZero(d.y) && PointInRectangle2(a, min, max))
    {
        return true;
    }
    float tEnter = 0.0f, tLeave = 1.0f;
    // One entry per side: left, right, bottom, top. The part of the segment inside a side
    // satisfies p * t >= q, so a positive p raises tEnter, a negative p lowers tLeave, and a zero
    // p runs parallel and is outside if q > 0. Clipping (0,5)-(10,5) to (2,0)-(8,10) gives 0.2 and
    // 0.8, so the ends become (2,5) and (8,5).
    const float ps[4] = {d.x, -d.x, d.y, -d.y};
    const float qs[4] = {min.x - a.x, a.x - max.x, min.y - a.y, a.y - max.y};
    for (int i = 0; i < 4; ++i)
    {
        const float p = ps[i], q = qs[i];
        if (p > 0.0f)
        {
            const float r = q / p;
            if (r > tLeave)
            {
                return false;
            }
            if (r > tEnter)
            {
                tEnter = r;
            }
        }
        else if (p < 0.0f)
        {
            const float r = q / p;
            if (r < tEnter)
            {
                return false;
            }
            if (r < tLeave)
            {
                tLeave = r;
            }
        }
        else if (q > 0.0f)
        {
            return false;
        }
    }
    const Vector2 start = a;
    // An end that is already inside is not recomputed, so it keeps its exact value.
    if (tLeave < 1.0f)
    {
        b = start + d * tLeave;
    }
    if (tEnter > 0.0f)
    {
        a = start + d * tEnter;
    }
    return true;
}

bool TrianglesOverlap2(const Vector2 first[3], const Vector2 second[3])
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (SegmentsIntersect2(first[i], first[(i + 1) % 3], second[j], second[(j + 1) % 3]) != 0)
            {
                return true;
            }
        }
    }
    // With no edges in contact the triangles are either separate or one lies inside the other, and
    // then the inner one's centre is inside the outer.
    const Vector2 centreFirst = (first[0] + first[1] + first[2]) / 3.0f;
    const Vector2 centreSecond = (second[0] + second[1] + second[2]) / 3.0f;
    return PointInTriangle2(centreSecond, first) || PointInTriangle2(centreFirst, second);
}

float TwiceTriangleArea2(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return std::fabs((b - a).Cross(c - a));
}

float SignedDistanceFromLine2(const Vector2& a, const Vector2& p, const Vector2& n)
{
    // Negative on the side n points to: a = (0,0), n = (0,1) and p = (3,2) give -2.
    return -((p - a).Dot(n));
}

bool SegmentIntersectsCircle2(const Vector2& a, const Vector2& b, const Vector2& n, const Vector2& c, float r)
{
    // Distance of the centre from the line, positive on the side n points to, the opposite sign to
    // SignedDistanceFromLine2. n must have unit length for the comparison with r to hold.
    const float d = -((a - c).Dot(n));
    if (d < -r || d > r)
    {
        return false;
    }
    const Vector2 foot = c - n * d;
    const Vector2 lo(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
    const Vector2 hi(a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y);
    // If the foot of the perpendicular lies beyond the segment, the circle can still reach one of
    // its ends.
    return PointInRectangle2(foot, lo, hi) || a.DistanceSquared(c) <= r * r || b.DistanceSquared(c) <= r * r;
}

float AngleBetween2(const Vector2& first, const Vector2& second)
{
    const Vector2 v1 = first.Normalized();
    const Vector2 v2 = second.Normalized();
    MATH_CHECK(v1.IsUnit());
    MATH_CHECK(v2.IsUnit());
    float c = v1.Dot(v2);
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns not a
    // number.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return static_cast<float>(std::acos(static_cast<double>(c)));
}
