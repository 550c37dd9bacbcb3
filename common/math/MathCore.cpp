#include "common/math/MathCore.h"

#include <cmath>
#include <limits>

#include "core/Debugger.h"

namespace
{
double gTolerance = 0.0001;
bool gbRightHanded = true;
bool gbAssertThrows = false;
}  // namespace

double GetTolerance()
{
    return gTolerance;
}

void SetTolerance(double tolerance)
{
    gTolerance = tolerance;
}

bool IsZero(float f)
{
    return std::fabs(static_cast<double>(f)) <= gTolerance;
}

bool GetHandedness()
{
    return gbRightHanded;
}

void SetHandedness(bool on)
{
    gbRightHanded = on;
}

int32_t RoundFloatToInt(float f)
{
    if (std::isnan(f))
    {
        return 0;
    }
    // Rounding in double keeps every float exact, so the saturation bounds are exact too.
    const double rounded = std::nearbyint(static_cast<double>(f));
    if (rounded >= 2147483647.0)
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded <= -2147483648.0)
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

int32_t TruncateFloatToInt(float f)
{
    if (std::isnan(f))
    {
        return 0;
    }
    const double truncated = std::trunc(static_cast<double>(f));
    if (truncated >= 2147483647.0)
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (truncated <= -2147483648.0)
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(truncated);
}

void SetAssertThrows(bool on)
{
    gbAssertThrows = on;
}

bool GetAssertThrows()
{
    return gbAssertThrows;
}

void ReportFailedCheck(const char* file, int line, const char* expression)
{
    LogLine("File: ", file, "\tLine#: ", line, " : ", "Assertion Failed: ", expression);
    if (gbAssertThrows)
    {
        throw AssertException(file, line, expression);
    }
}
