// Log lines that another machine can cause, limited per machine so that none can fill the disk: the
// first few of each minute are written in full, the rest only counted, and the count goes out with the
// first line of a later minute or when the limiter is flushed ("dropped N more log lines about ...").
// One per connection or player; the time is the program's clock.
#pragma once

#include <cstdint>
#include <string>

#include "core/Debugger.h"

class LimitedLog
{
public:
    static constexpr uint32_t kLinesPerPeriod = 8;
    static constexpr uint32_t kPeriodMs = 60000;

    // `source` begins the count's line ("RealServer"), `about` ends it ("connection 3").
    LimitedLog(std::string source, std::string about);

    template <typename... Parts>
    void Line(const Parts&... parts)
    {
        if (Admit())
            LogLine(parts...);
    }
    // True when a line may be written now; false when it is only counted. A period that is over
    // writes its count first and a new one begins.
    bool Admit();
    // Writes the count of the lines held back, if any; the next line begins a new period.
    void Flush();
    // The machine this limiter counted for left, and the next to take its place (its slot, its connection
    // id) goes on in the same period, so coming back gives no fresh lines. The count of the lines held back
    // is written when `events` (the log of machines coming and going; null: none) admits a line, else it
    // waits for a later period.
    void TellOnLeaving(LimitedLog* events);
    uint64_t HeldBack() const { return mHeldBack; }
    // True when no period runs: none has begun, or the minute of the last is over.
    bool HasPeriodEnded() const;

private:
    void WriteCount();

    std::string mSource;
    std::string mAbout;
    bool mbInPeriod = false;
    uint32_t mPeriodStart = 0;
    uint32_t mWritten = 0;
    uint64_t mHeldBack = 0;
};

// A line through the limiter, or in full without one.
template <typename... Parts>
void LimitedLine(LimitedLog* log, const Parts&... parts)
{
    if (!log || log->Admit())
        LogLine(parts...);
}
