// The program's millisecond clock: a u32 count that wraps like a system tick count. Real time from
// the monotonic clock, or, under QUORRIN_CLOCK=fixed:<ms>, a clock that moves only when the main
// loop calls AdvanceFrame, by the same step each frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform
{
struct ClockSetting
{
    bool mbFixed = false;
    uint32_t mStepMs = 0;
};

// "" or "real": the real clock; "fixed:<ms>" with 1 <= ms: the fixed step. Anything else: nullopt.
std::optional<ClockSetting> ParseClockSetting(std::string_view text);

// Takes the clock setting from QUORRIN_CLOCK. A malformed value leaves the real clock and gives
// false so the caller can report it. The clock does this by itself on first use, silently.
bool ConfigureClockFromEnvironment();

void UseRealClock();
// The fixed clock restarts at `startMs`.
void UseFixedClock(uint32_t stepMs, uint32_t startMs = 0);
bool IsClockFixed();
// The fixed step in milliseconds; 0 for the real clock.
uint32_t ClockStepMs();

// Milliseconds now. Reading never moves the fixed clock.
uint32_t ClockMs();
// The two classic reads, both the same clock.
inline uint32_t TimeGetTime()
{
    return ClockMs();
}
inline uint32_t GetTickCount()
{
    return ClockMs();
}

// Called once per frame by the main loop: the fixed clock moves on by its step (wrapping at 2^32);
// the real clock is unaffected.
void AdvanceFrame();
}  // namespace platform
