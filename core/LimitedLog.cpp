/*
 * Admit decides for each line whether it is written or counted; Flush and TellOnLeaving both
 * report the count through WriteCount, which clears it.
 */
#include "core/LimitedLog.h"

#include <utility>

#include "platform/sys/Clock.h"

LimitedLog::LimitedLog(std::string source, std::string about) : mSource(std::move(source)), mAbout(std::move(about))
{
}

bool LimitedLog::Admit()
{
    const uint32_t now = platform::ClockMs();
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps past
    // zero.
    if (mbInPeriod && now - mPeriodStart >= kPeriodMs)
        Flush();
    if (!mbInPeriod)
    {
        mbInPeriod = true;
        mPeriodStart = now;
        mWritten = 0;
    }
    if (mWritten < kLinesPerPeriod)
    {
        ++mWritten;
        return true;
    }
    ++mHeldBack;
    return false;
}

void LimitedLog::Flush()
{
    WriteCount();
    mbInPeriod = false;
}

bool LimitedLog::HasPeriodEnded() const
{
    return !mbInPeriod || platform::ClockMs() - mPeriodStart >= kPeriodMs;
}

void LimitedLog::TellOnLeaving(LimitedLog* events)
{
    // `events` is asked only when something was held back, so an empty count uses up none of its
    // lines.
    if (mHeldBack > 0 && (!events || events->Admit()))
        WriteCount();
}

void LimitedLog::WriteCount()
{
    if (mHeldBack > 0)
        LogLine(mSource, ": dropped ", mHeldBack, " more log lines about ", mAbout);
    mHeldBack = 0;
}
