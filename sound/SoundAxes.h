// Game axes (x, y, z with z up) to the mixer's (x right, y up, z forward) and back. With the axis
// flag a game vector (x, y, z) becomes (-y, z, x); without it vectors pass unchanged.
#pragma once

#include "common/math/Vector3.h"
#include "platform/audio/AudioTypes.h"

inline platform::AudioVector ToMixerAxes(const Vector3& v, bool axisFlag)
{
    if (!axisFlag)
        return {v.x, v.y, v.z};
    return {-v.y, v.z, v.x};
}

inline Vector3 FromMixerAxes(const platform::AudioVector& v, bool axisFlag)
{
    if (!axisFlag)
        return Vector3(v.x, v.y, v.z);
    return Vector3(v.z, -v.x, v.y);
}
