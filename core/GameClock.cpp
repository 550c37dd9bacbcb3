#include "core/GameClock.h"

#include <algorithm>
#include <bit>
#include <cmath>

void GameClock::Reset(uint32_t nowMs)
{
    mClockStart = nowMs;
    mClockLast = nowMs;
    mElapsedMs = 0;
    mClockRate = 1.0f;
}

float GameClock::Step(uint32_t nowMs, bool paused)
{
    // Unsigned difference: right across the wrap of the tick count.
    const uint32_t realMs = nowMs - mClockLast;
    mClockLast = nowMs;
    if (paused)
        return 0.0f;
    // Game milliseconds straight from the real ones, so that at rate 1 no float rounding loses a
    // millisecond a frame.
    mElapsedMs += static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(mClockRate) * realMs));
    return mClockRate * (static_cast<float>(realMs) * 0.001f);
}

float GameClock::SetRate(float rate)
{
    if (std::isnan(rate))
        rate = 1.0f;
    mClockRate = std::clamp(rate, 0.0f, kMaxRate);
    return mClockRate;
}

int GameClock::ShownTimeScale(float rate)
{
    return static_cast<int>(std::floor((rate - 1.0f) * 10.0f + 0.05f));
}

std::array<uint8_t, 5> MakeTimeScaleMessage(float rate)
{
    const uint32_t bits = std::bit_cast<uint32_t>(rate);
    return {kTimeScaleMessage, static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>((bits >> 8) & 0xFF),
            static_cast<uint8_t>((bits >> 16) & 0xFF), static_cast<uint8_t>(bits >> 24)};
}

std::array<uint8_t, 2> MakePauseMessage(bool paused)
{
    return {kPauseMessage, static_cast<uint8_t>(paused ? 1 : 0)};
}
