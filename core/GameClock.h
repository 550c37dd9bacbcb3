// The game clock: real milliseconds from the tick count turned into scaled game time, stopped
// while the game is paused; and the two game messages that announce the rate and the pause.
#pragma once

#include <array>
#include <cstdint>

class GameClock
{
public:
    static constexpr float kMaxRate = 2.0f;

    // Starts again from `nowMs` at rate 1.0 with no game time.
    void Reset(uint32_t nowMs);
    // The scaled step in seconds since the last step (0 while paused; the real time still passes,
    // so none is made up afterwards).
    float Step(uint32_t nowMs, bool paused);
    // Stores the rate clamped to 0..2.0 and gives it.
    float SetRate(float rate);

    float GetRate() const { return mClockRate; }
    uint32_t GetElapsedMs() const { return mElapsedMs; }
    void SetElapsedMs(uint32_t elapsedMs) { mElapsedMs = elapsedMs; }
    uint32_t GetStartMs() const { return mClockStart; }

    // The number shown with a rate: floor((rate - 1) x 10 + 0.05).
    static int ShownTimeScale(float rate);

private:
    uint32_t mClockStart = 0;
    uint32_t mElapsedMs = 0;
    uint32_t mClockLast = 0;
    float mClockRate = 1.0f;
};

constexpr uint8_t kTimeScaleMessage = 92;
constexpr uint8_t kPauseMessage = 95;

// Game message 92: the type byte and the rate as a little-endian f32.
std::array<uint8_t, 5> MakeTimeScaleMessage(float rate);
// Game message 95: the type byte and 1 when paused, else 0.
std::array<uint8_t, 2> MakePauseMessage(bool paused);
