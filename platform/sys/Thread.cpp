#include "platform/sys/Thread.h"

#include <system_error>

namespace platform
{
Thread::~Thread()
{
    Join();
}

bool Thread::Start(std::function<void()> body)
{
    if (mThread.joinable() || !body)
        return false;
    try
    {
        mThread = std::thread(std::move(body));
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void Thread::Join()
{
    if (!mThread.joinable())
        return;
    // A thread cannot wait for itself: let it run to its end on its own.
    if (mThread.get_id() == std::this_thread::get_id())
        mThread.detach();
    else
        mThread.join();
}
}  // namespace platform
