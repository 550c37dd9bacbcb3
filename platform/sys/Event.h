// Auto-reset events: Set wakes one waiter (or the next one to wait), and a successful wait clears
// the event again. A thread can wait for one event or for either of two, with a time-out.
#pragma once

#include <cstdint>

namespace platform
{
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within `timeoutMs` (kWaitForever: no time-out); it is cleared.
    bool Wait(uint32_t timeoutMs = kWaitForever);

private:
    friend int WaitForEither(AutoResetEvent&, AutoResetEvent&, uint32_t);
    bool mbSignalled = false;
};

// Waits for the first of two events: 0 or 1 for the one that woke the wait (the first when both
// are set; only that one is cleared), -1 on time-out.
int WaitForEither(AutoResetEvent& first, AutoResetEvent& second, uint32_t timeoutMs = kWaitForever);
}  // namespace platform
