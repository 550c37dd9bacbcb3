/*
 * Keeps an axis-aligned box as two corners and derives spheres, capsules and rotated bounds from
 * them. An empty box is an inverted one, so points can be folded in without a special case for the
 * first, and Reset returns a box to that state. Set sorts its two points, but Inflate, Scale and
 * the stream reader store corners unsorted, so a box can become inverted later too, and IsEmpty
 * then reports it as empty.
 */
#include "common/math/Boundbox.h"

#include <cfloat>

#include "common/math/MathCore.h"

Boundbox::Boundbox() : mMin(FLT_MAX, FLT_MAX, FLT_MAX), mMax(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}

Boundbox::Boundbox(const Vector3& p) : mMin(p), mMax(p) {}

Boundbox::Boundbox(const Vector3& a, const Vector3& b)
{
    // The qualified name makes this a direct call: while the base is being built, an override in a
    // derived box could not run anyway.
    Boundbox::Set(a, b);
}

Boundbox::Boundbox(const Boundbox& other) : mMin(other.mMin), mMax(other.mMax) {}

Boundbox& Boundbox::operator=(const Boundbox& other)
{
    if (this != &other)
    {
        mMin = other.mMin;
        mMax = other.mMax;
    }
    return *this;
}

Boundbox::~Boundbox() = default;

// Expects a box that holds at least one point, since both corners go in as ordinary points.
void Boundbox::Extend(const Boundbox& other)
{
    Extend(other.mMin);
    Extend(other.mMax);
}

void Boundbox::Extend(const Vector3& p)
{
    // The min and max tests are independent, not else-if, because the first point must pass both:
    // with x = 5, 5 < FLT_MAX sets the min and 5 > -FLT_MAX sets the max.
    if (p.x < mMin.x)
    {
        mMin.x = p.x;
    }
    if (p.y < mMin.y)
    {
        mMin.y = p.y;
    }
    if (p.z < mMin.z)
    {
        mMin.z = p.z;
    }
    if (p.x > mMax.x)
    {
        mMax.x = p.x;
    }
    if (p.y > mMax.y)
    {
        mMax.y = p.y;
    }
    if (p.z > mMax.z)
    {
        mMax.z = p.z;
    }
}

void Boundbox::Set(const Vector3& a, const Vector3& b)
{
    auto maxOf = [](float first, float second) { return first <= second ? second : first; };
    mMin.Set(MinOf(a.x, b.x), MinOf(a.y, b.y), MinOf(a.z, b.z));
    mMax.Set(maxOf(a.x, b.x), maxOf(a.y, b.y), maxOf(a.z, b.z));
}

void Boundbox::Reset()
{
    mMin.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    mMax.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// Moves every face out by d, so each side grows by twice d. A negative d shrinks the box and can
// invert it.
void Boundbox::Inflate(const Vector3& d)
{
    mMin -= d;
    mMax += d;
}

void Boundbox::Recenter()
{
    // The centre is taken before either corner moves. Corners 2 and 6 give 4 and become -2 and 2;
    // on an empty box they cancel to 0 and it stays empty.
    const Vector3 c = (mMin + mMax) / 2.0f;
    mMin -= c;
    mMax -= c;
}

void Boundbox::GetMinMax(Vector3& min, Vector3& max) const
{
    min = mMin;
    max = mMax;
}

void Boundbox::GetBoundingSphere(Vector3& center, float& radius) const
{
    center = mMin + (mMax - mMin) / 2.0f;
    // Half the diagonal, so the sphere passes through the corners: a 2 x 4 x 4 box gives radius 3.
    radius = center.Distance(mMin);
}

void Boundbox::GetCapsule(Vector3& pt0, Vector3& pt1, float& radius) const
{
    const Vector3 size = mMax - mMin;
    const Vector3 centre = mMin + size / 2.0f;
    pt0 = pt1 = centre;
    auto larger = [](float a, float b) { return a >= b ? a : b; };
    // The capsule runs along the axis, as wide as the larger of the other two sides.
    auto alongAxis = [&](float Vector3::*axis, float width, const char* check)
    {
        // The ends are pulled in by the radius so that the round caps stop at the box's faces. A
        // 10 x 4 x 2 box from the origin gives radius 2 and ends at x = 2 and x = 8, and sticks
        // out past the shortest side.
        radius = width / 2.0f;
        pt0.*axis = mMin.*axis + radius;
        pt1.*axis = mMax.*axis - radius;
        if (!MATH_CHECK_AS(pt0.*axis <= pt1.*axis, check))
        {
            // On a cube the two ends meet, and rounding may carry them past each other; both then
            // go to the middle.
            pt0.*axis = pt1.*axis = (mMin.*axis + mMax.*axis) / 2.0f;
        }
    };
    if (size.x >= size.y && size.x >= size.z)
    {
        alongAxis(&Vector3::x, larger(size.y, size.z), "pt0.x <= pt1.x");
    }
    else if (size.y >= size.x && size.y >= size.z)
    {
        alongAxis(&Vector3::y, larger(size.x, size.z), "pt0.y <= pt1.y");
    }
    else if (size.z >= size.x && size.z >= size.y)
    {
        alongAxis(&Vector3::z, larger(size.x, size.y), "pt0.z <= pt1.z");
    }
    else
    {
        // A size that is not a number: a point capsule rather than an unset radius.
        MATH_CHECK(false);
        radius = 0.0f;
    }
}

void Boundbox::GetRotatedBounds(const Quat& q, Boundbox& out) const
{
    // The corners are copied before out is reset, so out may be this same box. They turn about the
    // origin, not about the box's centre.
    const Vector3 corners[8] = {mMax,
                                mMin,
                                Vector3(mMax.x, mMax.y, mMin.z),
                                Vector3(mMax.x, mMin.y, mMax.z),
                                Vector3(mMax.x, mMin.y, mMin.z),
                                Vector3(mMin.x, mMax.y, mMax.z),
                                Vector3(mMin.x, mMax.y, mMin.z),
                                Vector3(mMin.x, mMin.y, mMax.z)};
    out.Reset();
    for (const Vector3& c : corners)
    {
        out.Extend(q.Rotate(c));
    }
}

void Boundbox::Scale(const Vector3& v)
{
    mMin.Set(mMin.x * v.x, mMin.y * v.y, mMin.z * v.z);
    mMax.Set(mMax.x * v.x, mMax.y * v.y, mMax.z * v.z);
}

bool Boundbox::Intersects(const Boundbox& o) const
{
    // An empty box fails these tests against any box with finite corners.
    return mMin.x <= o.mMax.x && mMax.x >= o.mMin.x && mMin.y <= o.mMax.y && mMax.y >= o.mMin.y &&
           mMin.z <= o.mMax.z && mMax.z >= o.mMin.z;
}

bool Boundbox::Contains(const Vector3& p) const
{
    return mMin.x <= p.x && p.x <= mMax.x && mMin.y <= p.y && p.y <= mMax.y && mMin.z <= p.z && p.z <= mMax.z;
}

bool Boundbox::ContainsXZ(const Vector3& p) const
{
    return mMin.x <= p.x && p.x <= mMax.x && mMin.z <= p.z && p.z <= mMax.z;
}

bool Boundbox::IsEmpty() const
{
    // Strict comparisons: a box around a single point has no size but is not empty.
    return mMin.x > mMax.x || mMin.y > mMax.y || mMin.z > mMax.z;
}

bool Boundbox::operator==(const Boundbox& other) const
{
    return mMin.IsEqual(other.mMin) && mMax.IsEqual(other.mMax);
}

void WriteBoundbox(std::ostream& out, const Boundbox& box)
{
    WriteVector3(out, box.GetMin());
    WriteVector3(out, box.GetMax());
}

bool ReadBoundbox(std::istream& in, Boundbox& box)
{
    // Read into locals first, so a failed read leaves box as it was.
    Vector3 min, max;
    if (!ReadVector3(in, min) || !ReadVector3(in, max))
    {
        return false;
    }
    // Stored as read, even with min > max.
    box.mMin = min;
    box.mMax = max;
    return true;
}

std::ostream& operator<<(std::ostream& out, const Boundbox& box)
{
    return out << "Min: " << box.GetMin() << "  "
               << "Max: " << box.GetMax() << std::endl;
}
