/*
 * Tests values against inclusive ranges and remembers a failure, so that checks can be chained and
 * judged once at the end.
 */
#include "world/ThingLimits.h"

#include "core/Debugger.h"

template <typename T>
void RangeCheck::Fail(const char* field, T value)
{
    if (mPassed)
        LogLine(mWhat, " ", mThing.CStr(), ": ", field, " ", value, " out of range");
    mPassed = false;
}

RangeCheck& RangeCheck::Check(const char* field, float value, float lowest, float highest)
{
    // Negated because comparisons with a NaN are false, which makes a NaN fail.
    if (!(value >= lowest && value <= highest))
        Fail(field, value);
    return *this;
}

RangeCheck& RangeCheck::Check(const char* field, int32_t value, int32_t lowest, int32_t highest)
{
    if (value < lowest || value > highest)
        Fail(field, value);
    return *this;
}
