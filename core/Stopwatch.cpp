/*
 * Samples the platform clock at Start and Stop; Start resets both, so Report gives 0 until Stop.
 */
#include "core/Stopwatch.h"

#include "core/Debugger.h"
#include "platform/sys/Clock.h"

void Stopwatch::Start()
{
    mStart = platform::TimeGetTime();
    mStop = mStart;
}

void Stopwatch::Stop()
{
    mStop = platform::TimeGetTime();
}

void Stopwatch::Report(const char* label) const
{
    LogLine(label ? label : "", " took ", GetElapsed(), " msec.");
}
