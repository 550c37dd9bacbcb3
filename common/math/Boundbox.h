// Axis-aligned bounding box of models, model parts and things. The extend and reset operations are
// virtual so that derived boxes see every point that goes in.
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"

class Boundbox
{
public:
    // The empty box: min at +FLT_MAX, max at −FLT_MAX, so the first point sets both corners.
    Boundbox();
    explicit Boundbox(const Vector3& p);
    Boundbox(const Vector3& a, const Vector3& b);
    Boundbox(const Boundbox& other);
    Boundbox& operator=(const Boundbox& other);
    virtual ~Boundbox();

    // Extends by the other box's min, then its max, through the point form.
    virtual void Extend(const Boundbox& other);
    virtual void Extend(const Vector3& p);
    // min and max of the two points per axis.
    virtual void Set(const Vector3& a, const Vector3& b);
    virtual void Reset();
    virtual void Inflate(const Vector3& d);
    // Keeps the size, centred on the origin.
    virtual void Recenter();

    const Vector3& GetMin() const { return mMin; }
    const Vector3& GetMax() const { return mMax; }
    void GetMinMax(Vector3& min, Vector3& max) const;
    Vector3 GetSize() const { return mMax - mMin; }
    Vector3 GetCenter() const { return (mMin + mMax) * 0.5f; }
    void GetBoundingSphere(Vector3& center, float& radius) const;
    // The capsule along the longest side that fills the box.
    void GetCapsule(Vector3& pt0, Vector3& pt1, float& radius) const;
    // The box around this one's corners turned by q.
    void GetRotatedBounds(const Quat& q, Boundbox& out) const;

    // Multiplies both corners per axis (a negative factor leaves min > max on that axis).
    void Scale(const Vector3& v);

    // Touching boxes intersect.
    bool Intersects(const Boundbox& other) const;
    bool Contains(const Vector3& p) const;
    // x and z only.
    bool ContainsXZ(const Vector3& p) const;
    // True when no point was ever put in (or min > max on some axis).
    bool IsEmpty() const;

    bool operator==(const Boundbox& other) const;
    bool operator!=(const Boundbox& other) const { return !(*this == other); }

protected:
    friend bool ReadBoundbox(std::istream& in, Boundbox& box);

    Vector3 mMin;
    Vector3 mMax;
};

// Binary form: min then max, six raw little-endian floats.
void WriteBoundbox(std::ostream& out, const Boundbox& box);
bool ReadBoundbox(std::istream& in, Boundbox& box);

// "Min: <...>  Max: <...>" and an end of line.
std::ostream& operator<<(std::ostream& out, const Boundbox& box);
