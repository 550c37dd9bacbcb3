// 2D geometry on Vector2 points: the segment tests, distances and closest points that the obstacle
// outlines and path finding use, and triangle, rectangle and circle tests.
#pragma once

#include "common/math/Vector2.h"

// 0: no contact; 1: the segments cross, or one touches the other (an end point on the other
// segment counts); 2: collinear and overlapping (sharing only an end point counts too). Crossing
// counters (point-in-outline tests) count results of 1 only: a segment running along an edge
// neither enters nor leaves through it.
int SegmentsIntersect2(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1);

// 2: parallel (point and t untouched). Otherwise point = a0 + t(a1 − a0) is written and the result
// is 1 when the lines cross strictly inside both segments (0 < t < 1 and 0 < u < 1), else 0: a
// crossing at an end point of either segment is not a crossing.
int IntersectSegments2(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1,
                       Vector2& point, float& t);

// Which side of the line a-b the point c lies on: 1 to the left, -1 to the right, 0 on the line. Exact
// for any finite floats.
int Orientation2(const Vector2& a, const Vector2& b, const Vector2& c);

// Squared distance of p from the segment a-b (to the nearer end beyond either end).
float DistanceSquaredPointSegment2(const Vector2& p, const Vector2& a, const Vector2& b);

// The point a + t(b − a) nearest to p with t clamped to [tMin, tMax]. When p is at a the result
// is t = 0 and the point a + tMin(b − a). A zero-length segment is a failed check; the result is
// then a with t = 0 clamped to [tMin, tMax].
void ClosestPointOnSegment2(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& point, float& t,
                            float tMin, float tMax);
// The same on the whole line (no clamping).
void ClosestPointOnLine2(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& point, float& t);

// Edges and corners are inside; a degenerate triangle contains nothing.
bool PointInTriangle2(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c);
bool PointInTriangle2(const Vector2& p, const Vector2 triangle[3]);
// Ends included.
bool PointInRectangle2(const Vector2& p, const Vector2& min, const Vector2& max);
// Clips a-b to the rectangle (Liang-Barsky); false (a, b unchanged) when it lies wholly outside.
bool ClipSegmentToRectangle2(Vector2& a, Vector2& b, const Vector2& min, const Vector2& max);
bool TrianglesOverlap2(const Vector2 first[3], const Vector2 second[3]);
float TwiceTriangleArea2(const Vector2& a, const Vector2& b, const Vector2& c);
// −((p − a)·n) for the line through a with unit normal n.
float SignedDistanceFromLine2(const Vector2& a, const Vector2& p, const Vector2& n);
// The segment a-b (n the unit normal of its line) against the circle of radius r about c.
bool SegmentIntersectsCircle2(const Vector2& a, const Vector2& b, const Vector2& n, const Vector2& c,
                              float r);
// Angle in [0, π] between two directions.
float AngleBetween2(const Vector2& v1, const Vector2& v2);
