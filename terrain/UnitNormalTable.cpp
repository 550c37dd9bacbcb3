/*
 * Fills a table of unit direction vectors once, during static initialization, so that a lookup is
 * a range check and an array read.
 */
#include "terrain/UnitNormalTable.h"

#include <cmath>
#include <numbers>

namespace
{
struct UnitNormalTable
{
    Vector3 mEntries[kUnitNormalCount];

    UnitNormalTable()
    {
        mEntries[0] = Vector3(0.0f, 0.0f, 1.0f);
        const double step = std::numbers::pi / 64.0;
        for (int a = 0; a < 128; ++a)
        {
            for (int e = 0; e < 32; ++e)
            {
                const double azimuth = a * step;
                const double elevation = e * step;
                // Code 2065 has a = 64 and e = 16, about (-0.707, 0, 0.707). The last pair, 127
                // and 31, fills entry 4096.
                mEntries[1 + 32 * a + e] = Vector3(static_cast<float>(std::cos(elevation) * std::cos(azimuth)),
                                                   static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
                                                   static_cast<float>(std::sin(elevation)));
            }
        }
    }
};

const UnitNormalTable gTable;
}  // namespace

const Vector3& GetUnitNormal(int code)
{
    if (code < 0 || code >= kUnitNormalCount)
        return gTable.mEntries[0];
    return gTable.mEntries[code];
}
