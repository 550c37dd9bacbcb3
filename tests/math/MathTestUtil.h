// Comparison helpers for the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/math/Quat.h"
#include "common/math/Vector2.h"
#include "common/math/Vector3.h"

// Compares each component on its own against an absolute tolerance, not the distance between the
// points. A NaN component makes its comparison false, so the result is a failure.
inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    text << a << " differs from " << b;
    return ::testing::AssertionFailure() << text.str();
}

inline ::testing::AssertionResult Near(const Vector2& a, const Vector2& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    text << a << " differs from " << b;
    return ::testing::AssertionFailure() << text.str();
}

// The sign counts here: (0, 0, 0, 1) and (0, 0, 0, −1) differ by 2 in w and fail, although they
// turn vectors alike. Use SameRotation where either sign will do.
inline ::testing::AssertionResult Near(const Quat& a, const Quat& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    text << a << " differs from " << b;
    return ::testing::AssertionFailure() << text.str();
}

// The same rotation: q or −q.
inline ::testing::AssertionResult SameRotation(const Quat& a, const Quat& b, float tolerance = 1e-5f)
{
    if (Near(a, b, tolerance) || Near(a, Quat(-b.x, -b.y, -b.z, -b.w), tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    text << a << " is not the rotation " << b;
    return ::testing::AssertionFailure() << text.str();
}

// Little-endian bytes of a sequence of floats, as the binary forms should write them.
inline std::string LittleEndianFloats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float f : values)
    {
        uint32_t bits;
        // Copying the bytes reads the bit pattern without breaking the aliasing rules.
        std::memcpy(&bits, &f, 4);
        // Shifting takes the lowest byte first whatever the host's byte order: 1.0f has the bits
        // 0x3F800000 and yields 00 00 80 3F.
        for (int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
        }
    }
    return bytes;
}

// Goes through the type's own stream operator, so comparing the result with a literal pins down
// the exact text form.
template <typename T>
std::string TextOf(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
