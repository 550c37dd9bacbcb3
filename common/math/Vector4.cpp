/*
 * Carries the 4D vector through a Matrix4 and moves it to and from binary and text streams.
 */
#include "common/math/Vector4.h"

#include "common/math/MathStream.h"
#include "common/math/Matrix4.h"

// No division by w happens here; after a projection the caller does it.
Vector4& Vector4::operator*=(const Matrix4& m)
{
    *this = m.TransformVector4(*this);
    return *this;
}

void WriteVector4(std::ostream& out, const Vector4& v)
{
    const float f[4] = {v.x, v.y, v.z, v.w};
    WriteFloats(out, f, 4);
}

bool ReadVector4(std::istream& in, Vector4& v)
{
    // v is assigned only once all four floats have arrived.
    float f[4];
    if (!ReadFloats(in, f, 4))
    {
        return false;
    }
    v = Vector4(f[0], f[1], f[2], f[3]);
    return true;
}

std::ostream& operator<<(std::ostream& out, const Vector4& v)
{
    return out << '<' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << '>';
}

std::istream& operator>>(std::istream& in, Vector4& v)
{
    ReadNumberSkippingPunctuation(in, v.x);
    ReadNumberSkippingPunctuation(in, v.y);
    ReadNumberSkippingPunctuation(in, v.z);
    ReadNumberSkippingPunctuation(in, v.w);
    // Takes the closing bracket, which would otherwise remain in the stream for the next reader.
    ExpectCloseBracket(in, '>');
    return in;
}
