/*
 * Each event is just a flag, guarded by a lock and a condition that all events share. Set raises
 * the flag and wakes every waiter; each checks its own flags again, and the first to get the lock
 * clears the one it takes.
 */
#include "platform/sys/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform
{
namespace
{
// All events share one lock and one condition: few events exist and they are rarely set, and it
// makes waiting for either of two events simple.
std::mutex& Lock()
{
    static std::mutex sLock;
    return sLock;
}

std::condition_variable& Changed()
{
    static std::condition_variable sChanged;
    return sChanged;
}

// Call with the lock held; it is held again on return. A time-out of 0 only tests the flags.
template <typename Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Ready ready)
{
    if (timeoutMs == kWaitForever)
    {
        Changed().wait(lock, ready);
        return true;
    }
    return Changed().wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}
}  // namespace

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(Lock());
        mbSignalled = true;
    }
    // Wakes all, since waking one might pick a thread that waits for another event.
    Changed().notify_all();
}

void AutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(Lock());
    mbSignalled = false;
}

bool AutoResetEvent::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(Lock());
    if (!WaitUntil(lock, timeoutMs, [this] { return mbSignalled; }))
        return false;
    mbSignalled = false;
    return true;
}

int WaitForEither(AutoResetEvent& first, AutoResetEvent& second, uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(Lock());
    if (!WaitUntil(lock, timeoutMs, [&] { return first.mbSignalled || second.mbSignalled; }))
        return -1;
    // If both are set, the second stays signalled for a later wait.
    AutoResetEvent& woken = first.mbSignalled ? first : second;
    woken.mbSignalled = false;
    return &woken == &first ? 0 : 1;
}
}  // namespace platform
