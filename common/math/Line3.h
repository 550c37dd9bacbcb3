// The 3D line (a point and a unit direction), the plane n·p + d = 0 and the segment: the shapes
// the intersection tests work with.
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Vector3.h"

class Line3
{
public:
    Line3() : mPoint(0.0f, 0.0f, 0.0f), mVector(1.0f, 0.0f, 0.0f) {}
    Line3(const Vector3& point, const Vector3& direction) : mPoint(point), mVector(direction) {}

    // Distance of p from the line; the direction must be of unit length.
    float DistanceTo(const Vector3& p) const;

    Vector3 mPoint;
    Vector3 mVector;
};

class Plane
{
public:
    Plane() : mNormal(0.0f, 0.0f, 1.0f), mD(0.0f) {}
    Plane(const Vector3& normal, float d) : mNormal(normal), mD(d) {}

    // Through three points, normal (b − a) × (c − a) made unit; false (d untouched) for collinear points.
    bool SetFromPoints(const Vector3& a, const Vector3& b, const Vector3& c);

    float SignedDistance(const Vector3& p) const { return mNormal.Dot(p) + mD; }
    Vector3 ProjectPoint(const Vector3& p) const;
    Vector3 ProjectVector(const Vector3& v) const;

    Vector3 mNormal;
    float mD;
};

void WritePlane(std::ostream& out, const Plane& plane);
bool ReadPlane(std::istream& in, Plane& plane);
// "<<nx, ny, nz>, d>"; input normalises the normal.
std::ostream& operator<<(std::ostream& out, const Plane& plane);
std::istream& operator>>(std::istream& in, Plane& plane);

class LineSegment3
{
public:
    LineSegment3() : mStart(0.0f, 0.0f, 0.0f), mEnd(0.0f, 0.0f, 0.0f) {}
    LineSegment3(const Vector3& start, const Vector3& end) : mStart(start), mEnd(end) {}

    void Set(const Vector3& start, const Vector3& end)
    {
        mStart = start;
        mEnd = end;
    }
    const Vector3& GetStart() const { return mStart; }
    const Vector3& GetEnd() const { return mEnd; }

    // The nearest point of the segment to p, and its distance.
    Vector3 ClosestPoint(const Vector3& p) const;
    float DistanceTo(const Vector3& p) const;

    // Both ends equal within the tolerance, in either order.
    bool operator==(const LineSegment3& o) const;
    bool operator!=(const LineSegment3& o) const { return !(*this == o); }

    Vector3 mStart;
    Vector3 mEnd;
};

void WriteLineSegment3(std::ostream& out, const LineSegment3& segment);
bool ReadLineSegment3(std::istream& in, LineSegment3& segment);
// "[<start>, <end>]"
std::ostream& operator<<(std::ostream& out, const LineSegment3& segment);
std::istream& operator>>(std::istream& in, LineSegment3& segment);
