// Scalar helpers of the math library: the tolerance test, the handedness flag, rounding, and the
// checked assertion that logs a failed check and lets the caller go on with its fallback.
#pragma once

#include <cstdint>

// The bound of IsZero (0.0001 unless changed).
double GetTolerance();
void SetTolerance(double tolerance);

// True when |f| <= tolerance, compared in double.
bool IsZero(float f);

// Picks the order of the cross product in Transform::LookAt (on by default).
bool GetHandedness();
void SetHandedness(bool on);

// True when x lies in [a, b] or [b, a], ends included.
inline bool IsBetween(float x, float a, float b)
{
    return (a <= x && x <= b) || (b <= x && x <= a);
}

// 1, -1 or 0 by the sign of a - b.
inline int SignOfDifference(float a, float b)
{
    const float d = a - b;
    return d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
}

// The second when it is <= the first, else the first.
inline float MinOf(float first, float second)
{
    return second <= first ? second : first;
}

// Nearest integer in the current rounding mode (ties to even by default). Values beyond the int32
// range saturate and a NaN gives 0, so a bad float never becomes a wild index.
int32_t RoundFloatToInt(float f);
// The same toward zero, as a cast truncates: saturating, and 0 for a NaN.
int32_t TruncateFloatToInt(float f);

// Thrown by a failed check only while the throw switch is on (it never is in the game).
struct AssertException
{
    AssertException(const char* file, int line, const char* expression)
        : mLine(line), mFile(file), mExpression(expression)
    {
    }
    int mLine;
    const char* mFile;
    const char* mExpression;
};

void SetAssertThrows(bool on);
bool GetAssertThrows();

// Logs "File: <file>\tLine#: <line> : Assertion Failed: <expression>" (and throws when switched on).
void ReportFailedCheck(const char* file, int line, const char* expression);

// Evaluates a check; a failure is logged and the caller goes on. Yields the check's value.
#define MATH_CHECK(expression) \
    ((expression) ? true : (ReportFailedCheck(__FILE__, __LINE__, #expression), false))

// The same with the logged text given separately (where the check is written differently here).
#define MATH_CHECK_AS(value, text) ((value) ? true : (ReportFailedCheck(__FILE__, __LINE__, text), false))
