/*
 * Keeps one process-wide clock state that ClockMs reads: either the system's monotonic time or a
 * counter moved by AdvanceFrame. The first use of any function that needs the state sets it from
 * the environment; the Use and Configure calls replace that setting later and restart the counter.
 */
#include "platform/sys/Clock.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace platform
{
namespace
{
struct ClockState
{
    std::atomic<bool> mbFixed{false};
    std::atomic<uint32_t> mStepMs{0};
    std::atomic<uint32_t> mFixedNow{0};
};

// The fixed flag goes off first and is set last, so a reader in between gets real time, not a
// half-changed step and count.
void Apply(ClockState& state, const ClockSetting& setting)
{
    state.mbFixed = false;
    state.mStepMs = setting.mbFixed ? setting.mStepMs : 0;
    state.mFixedNow = 0;
    state.mbFixed = setting.mbFixed;
}

std::optional<ClockSetting> SettingFromEnvironment()
{
    const char* text = std::getenv("QUORRIN_CLOCK");
    return ParseClockSetting(text ? text : "");
}

ClockState& State()
{
    static ClockState sState;
    static const bool sbConfigured = (Apply(sState, SettingFromEnvironment().value_or(ClockSetting{})), true);
    (void)sbConfigured;
    return sState;
}

uint32_t RealMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Worked out in 64 bits and then cut to 32: 5,000,000 seconds give 5,000,000,000 ms, read as
    // 705,032,704. Unsigned differences stay right across the wrap.
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}
}  // namespace

std::optional<ClockSetting> ParseClockSetting(std::string_view text)
{
    if (text.empty() || text == "real")
        return ClockSetting{};
    constexpr std::string_view kFixed = "fixed:";
    if (text.substr(0, kFixed.size()) != kFixed)
        return std::nullopt;
    const std::string_view digits = text.substr(kFixed.size());
    // Nine digits at most, so the sum below stays under 2^32 and cannot overflow.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    uint32_t step = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        step = step * 10 + static_cast<uint32_t>(c - '0');
    }
    if (step == 0)
        return std::nullopt;
    return ClockSetting{true, step};
}

bool ConfigureClockFromEnvironment()
{
    const std::optional<ClockSetting> setting = SettingFromEnvironment();
    Apply(State(), setting.value_or(ClockSetting{}));
    return setting.has_value();
}

void UseRealClock()
{
    Apply(State(), ClockSetting{});
}

void UseFixedClock(uint32_t stepMs, uint32_t startMs)
{
    ClockState& state = State();
    Apply(state, ClockSetting{true, stepMs});
    // Has to follow Apply, which sets the count to 0.
    state.mFixedNow = startMs;
}

bool IsClockFixed()
{
    return State().mbFixed;
}

uint32_t ClockStepMs()
{
    return State().mStepMs;
}

uint32_t ClockMs()
{
    const ClockState& state = State();
    return state.mbFixed ? state.mFixedNow.load() : RealMs();
}

void AdvanceFrame()
{
    ClockState& state = State();
    if (state.mbFixed)
        state.mFixedNow += state.mStepMs.load();
}
}  // namespace platform
