/*
 * Holds the math library's process-wide settings and the scalar conversions and check reporting
 * that go with them. The settings are plain globals without locking, so a change affects all later
 * callers, and changing one while another thread reads it is a data race.
 */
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

namespace
{
// A whole number held to the int32 range; in double every float is exact, so the bounds are too.
int32_t SaturatedInt(double whole)
{
    // Casting a double outside the int32 range is undefined, so both limits are handled before the
    // cast. NaN would pass both comparisons, so callers filter it out first.
    if (whole >= 2147483647.0)
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (whole <= -2147483648.0)
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(whole);
}
}  // namespace

int32_t RoundFloatToInt(float f)
{
    return std::isnan(f) ? 0 : SaturatedInt(std::nearbyint(static_cast<double>(f)));
}

int32_t TruncateFloatToInt(float f)
{
    return std::isnan(f) ? 0 : SaturatedInt(std::trunc(static_cast<double>(f)));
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
    // Logging comes first, so the message is recorded even when the exception follows.
    LogLine("File: ", file, "\tLine#: ", line, " : ", "Assertion Failed: ", expression);
    if (gbAssertThrows)
    {
        throw AssertException(file, line, expression);
    }
}
