// A worker thread running one function. The owner joins it; destroying a running Thread waits for it.
#pragma once

#include <functional>
#include <thread>

namespace platform
{
class Thread
{
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread; false when the thread cannot be made or one is already held.
    bool Start(std::function<void()> body);
    // Waits for the thread to end; nothing when none was started.
    void Join();
    bool IsStarted() const { return mThread.joinable(); }

private:
    std::thread mThread;
};
}  // namespace platform
