// Times a piece of work in milliseconds of the program clock and logs "<label> took <ms> msec.".
#pragma once

#include <cstdint>

class Stopwatch
{
public:
    void Start();
    void Stop();
    // Milliseconds from Start to Stop (the clock wraps at 2^32; the difference does too).
    uint32_t GetElapsed() const { return mStop - mStart; }
    void Report(const char* label) const;

private:
    uint32_t mStart = 0;
    uint32_t mStop = 0;
};
