// 3D intersection and distance tests: lines against spheres, vertical cylinders and placed boxes
// (picking and hit tests), and the projections, planes and segment tests they are built from.
// Line parameters are in units of the given direction: the point is p + t·d.
#pragma once

#include "common/math/Boundbox.h"
#include "common/math/Line3.h"
#include "common/math/Quat.h"
#include "common/math/Vector3.h"

// False when the line misses the sphere or the sphere lies wholly behind p (both roots negative)
// or d is zero. On success t1 is the first non-negative root (the nearer one when both are) and t2
// the other one: from inside the sphere t1 is the exit ahead and t2 < 0 the entry behind.
bool IntersectLineSphere(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t1,
                         float& t2);

// The infinite vertical cylinder of radius r about centre; only the horizontal parts count. On a
// hit t1 is the root (−b + √disc)/2a and t2 the other, unordered and of any sign. A vertical line
// hits only when it starts inside (or on) the circle, with t1 = FLT_MAX and t2 = −FLT_MAX.
bool IntersectLineCylinder(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t1,
                           float& t2);

// The box's corners scaled per axis, turned by orientation (need not be unit) and moved to
// position; slab test in box space. tMin..tMax is the line's stretch inside, not clipped to t >= 0.
// An empty box is never hit; a zero direction never hits.
bool IntersectLineOrientedBox(const Vector3& p, const Vector3& d, const Boundbox& box,
                              const Vector3& position, const Quat& orientation, const Vector3& scale,
                              float& tMin, float& tMax);

// p − n·((n·p + d)/(n·n))
Vector3 ProjectPointOntoPlane(const Vector3& p, const Vector3& n, float d);
// The point of the line A + t·D nearest to p; with a zero D the result is A and t is not written.
Vector3 ClosestPointOnLine(const Vector3& p, const Vector3& lineA, const Vector3& lineD, float& t);
// The line A + t·D cut with the plane N·x + e = 0; parallel: A, t not written.
Vector3 IntersectLinePlane(const Vector3& lineA, const Vector3& lineD, const Vector3& normal, float e,
                           float& t);
bool IntersectLinePlane(const Line3& line, const Plane& plane, Vector3& point, float& t);
// a·(b × c)
float TripleProduct(const Vector3& a, const Vector3& b, const Vector3& c);

// Closest approach of the lines p1 + s(p2 − p1) and q1 + t(q2 − q1); false (s = t = 0) when they
// are nearly parallel (squared sine of the angle below the threshold).
bool ClosestApproach(const Vector3& p1, const Vector3& p2, const Vector3& q1, const Vector3& q2, float& s,
                     float& t, float threshold = 0.001f);
bool ClosestApproach(const LineSegment3& a, const LineSegment3& b, float& s, float& t, float threshold);
// Parameters in units of the unit directions.
bool ClosestApproach(const Line3& line1, const Line3& line2, float& s, float& t, float threshold);

// The line against the circle of radius r about centre in the horizontal plane: the smaller root.
bool IntersectLineCircle(const Vector3& p, const Vector3& d, const Vector3& centre, float radius, float& t);

// Projects onto the coordinate plane the triangle faces most and applies the 2D test (edges inside).
bool PointInTriangle3(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c,
                      const Vector3& triangleNormal);
// Area of a planar polygon; 0 for fewer than three vertices.
float PolygonArea(int numVerts, const Vector3* vertices);
// Angle in [0, π]; the dot is clamped, zero vectors give π/2.
float AngleBetween(const Vector3& v1, const Vector3& v2);
float AngleBetweenUnit(const Vector3& v1, const Vector3& v2);
// The one point on three planes; false when the normals are (nearly) dependent.
bool IntersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vector3& point);

// View-volume tests: false when the shape lies wholly outside one of the six planes.
bool BoxInViewVolume(const Vector3 corners[8], const Plane planes[6]);
bool SphereInViewVolume(const Vector3& centre, float radius, const Plane planes[6]);

// Separating-axis test of two placed boxes.
bool OrientedBoxesOverlap(const Boundbox& box1, const Vector3& position1, const Quat& orientation1,
                          const Boundbox& box2, const Vector3& position2, const Quat& orientation2);
// The stretch of the planes' common line that lies in both triangles.
bool IntersectTriangles(const Vector3 a[3], const Vector3 b[3], LineSegment3& out);

// Distance between the nearest points of two segments.
float SegmentDistance(const LineSegment3& a, const LineSegment3& b);
bool SegmentsNearlyCollinear(const LineSegment3& a, const LineSegment3& b, float distanceTolerance,
                             float angleTolerance);
// The union of two overlapping segments along a's direction; false when they do not meet.
bool MergeSegments(const LineSegment3& a, const LineSegment3& b, LineSegment3& out);
