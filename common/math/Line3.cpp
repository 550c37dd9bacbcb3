/*
 * Implements distances, projections and stream forms for the line, plane and segment types. The
 * geometry leans on ProjectPointOntoPlane and ClosestPointOnLine, and the stream code on the float
 * and bracket helpers of MathStream. The binary readers change their target only once all values
 * have arrived, whereas the text readers write into it as they go.
 */
#include "common/math/Line3.h"

#include "common/math/Geometry3.h"
#include "common/math/MathCore.h"
#include "common/math/MathStream.h"

float Line3::DistanceTo(const Vector3& p) const
{
    // The cross product's length is the distance times the length of mVector, hence the unit
    // check. A failure is reported but does not stop the calculation unless throwing is on.
    MATH_CHECK(mVector.IsUnit() == true);
    return (p - mPoint).Cross(mVector).Length();
}

bool Plane::SetFromPoints(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 n = (b - a).Cross(c - a);
    if (n.Length() == 0.0f)
    {
        return false;
    }
    n.Normalize();
    mNormal = n;
    // Chosen so that a satisfies n·p + d = 0: for three points at z = 2 with normal (0, 0, 1), mD
    // is −2.
    mD = -n.Dot(a);
    return true;
}

Vector3 Plane::ProjectPoint(const Vector3& p) const
{
    return ProjectPointOntoPlane(p, mNormal, mD);
}

Vector3 Plane::ProjectVector(const Vector3& v) const
{
    // Needs a unit normal, unlike ProjectPoint, whose helper divides by n·n.
    return v - mNormal * mNormal.Dot(v);
}

void WritePlane(std::ostream& out, const Plane& plane)
{
    const float f[4] = {plane.mNormal.x, plane.mNormal.y, plane.mNormal.z, plane.mD};
    WriteFloats(out, f, 4);
}

bool ReadPlane(std::istream& in, Plane& plane)
{
    float f[4];
    if (!ReadFloats(in, f, 4))
    {
        return false;
    }
    // The normal is stored as read, without the normalising done by the text form.
    plane = Plane(Vector3(f[0], f[1], f[2]), f[3]);
    return true;
}

std::ostream& operator<<(std::ostream& out, const Plane& plane)
{
    return out << '<' << plane.mNormal << ", " << plane.mD << '>';
}

std::istream& operator>>(std::istream& in, Plane& plane)
{
    in >> plane.mNormal;
    // Passes over the comma that separates the normal from d.
    ReadNumberSkippingPunctuation(in, plane.mD);
    ExpectCloseBracket(in, '>');
    plane.mNormal.Normalize();
    return in;
}

Vector3 LineSegment3::ClosestPoint(const Vector3& p) const
{
    float t;
    const Vector3 onLine = ClosestPointOnLine(p, mStart, mEnd - mStart, t);
    // onLine is already on the line, so lying between the ends in every coordinate puts it on the
    // segment. For a segment of almost no length, onLine is mStart and t stays unwritten, which is
    // why t is not used here.
    if (IsBetween(onLine.x, mStart.x, mEnd.x) && IsBetween(onLine.y, mStart.y, mEnd.y) &&
        IsBetween(onLine.z, mStart.z, mEnd.z))
    {
        return onLine;
    }
    return p.DistanceSquared(mStart) < p.DistanceSquared(mEnd) ? mStart : mEnd;
}

float LineSegment3::DistanceTo(const Vector3& p) const
{
    return p.Distance(ClosestPoint(p));
}

bool LineSegment3::operator==(const LineSegment3& o) const
{
    return (mStart.IsEqual(o.mStart) && mEnd.IsEqual(o.mEnd)) ||
           (mStart.IsEqual(o.mEnd) && mEnd.IsEqual(o.mStart));
}

void WriteLineSegment3(std::ostream& out, const LineSegment3& segment)
{
    WriteVector3(out, segment.mStart);
    WriteVector3(out, segment.mEnd);
}

bool ReadLineSegment3(std::istream& in, LineSegment3& segment)
{
    Vector3 start, end;
    if (!ReadVector3(in, start) || !ReadVector3(in, end))
    {
        return false;
    }
    segment.Set(start, end);
    return true;
}

std::ostream& operator<<(std::ostream& out, const LineSegment3& segment)
{
    return out << '[' << segment.mStart << ", " << segment.mEnd << ']';
}

std::istream& operator>>(std::istream& in, LineSegment3& segment)
{
    in >> segment.mStart >> segment.mEnd;
    ExpectCloseBracket(in, ']');
    return in;
}
