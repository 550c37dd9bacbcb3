/*
 * Runs the platform's thread, auto-reset event and critical section against each other with real
 * threads. Thread bodies report through atomics, and the tests read the final values after a join
 * or after entering the section the body held. Events serve as handshakes where the order of two
 * threads matters, with long limits such as 5000 ms that only a failure uses up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sys/CriticalSection.h"
#include "platform/sys/Event.h"
#include "platform/sys/Thread.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The cast drops fractions, so 39.9 ms counts as 39 and a wait that returns early fails its check.
long MsSince(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}
}  // namespace

TEST(Thread, RunsItsBodyAndJoins)
{
    std::atomic<int> ran{0};
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([&] { ++ran; }));
    EXPECT_TRUE(thread.IsStarted());
    // A started thread refuses a second body until it is joined, even if the first body has
    // already returned; the count of 1 below proves the second never ran.
    EXPECT_FALSE(thread.Start([&] { ++ran; }));
    thread.Join();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(thread.Start(nullptr));
}

TEST(AutoResetEvent, WaitConsumesTheSignal)
{
    platform::AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // Signals don't add up: two calls to Set before a wait leave one signal, so the second wait
    // below fails.
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(AutoResetEvent, WaitTimesOut)
{
    platform::AutoResetEvent event;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(event.Wait(40));
    EXPECT_GE(MsSince(start), 40);
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread)
{
    platform::AutoResetEvent ready, go;
    std::atomic<bool> woke{false};
    platform::Thread thread;
    ASSERT_TRUE(thread.Start(
        [&]
        {
            ready.Set();
            woke = go.Wait();
        }));
    ASSERT_TRUE(ready.Wait(5000));
    // It doesn't matter whether the worker is already waiting here, because the event keeps its
    // signal until a wait takes it.
    go.Set();
    thread.Join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(go.Wait(0));
}

TEST(AutoResetEvent, OneSetWakesOneOfTwoWaiters)
{
    platform::AutoResetEvent event;
    std::atomic<int> woken{0};
    platform::Thread a, b;
    ASSERT_TRUE(a.Start([&] { woken += event.Wait(300) ? 1 : 0; }));
    ASSERT_TRUE(b.Start([&] { woken += event.Wait(300) ? 1 : 0; }));
    // One waiter takes the signal and adds 1; the other runs out its 300 ms and adds 0.
    event.Set();
    a.Join();
    b.Join();
    EXPECT_EQ(woken, 1);
}

TEST(AutoResetEvent, WaitForEitherNamesTheEventAndClearsOnlyIt)
{
    platform::AutoResetEvent section, stop;
    EXPECT_EQ(platform::WaitForEither(section, stop, 0), -1);
    stop.Set();
    EXPECT_EQ(platform::WaitForEither(section, stop, 0), 1);
    EXPECT_EQ(platform::WaitForEither(section, stop, 0), -1);

    section.Set();
    stop.Set();
    // With both set, the first argument wins and the second keeps its signal for the next call.
    EXPECT_EQ(platform::WaitForEither(section, stop, 0), 0);
    EXPECT_EQ(platform::WaitForEither(section, stop, 0), 1);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(platform::WaitForEither(section, stop, 30), -1);
    EXPECT_GE(MsSince(start), 30);
}

// The refill-thread pattern: a worker holds the critical section for its whole life and serves
// section events until told to stop; the owner's entry waits for it to end.
TEST(CriticalSection, WorkerHoldsItUntilStopped)
{
    platform::CriticalSection lock;
    platform::AutoResetEvent section, stop, started;
    std::atomic<int> served{0};
    std::atomic<bool> ended{false};
    platform::Thread worker;
    // Entering before the worker starts holds it at its own lock, so it can't signal that it has
    // started.
    lock.Enter();
    ASSERT_TRUE(worker.Start(
        [&]
        {
            platform::CriticalSectionLock hold(lock);
            started.Set();
            for (;;)
            {
                const int which = platform::WaitForEither(section, stop);
                if (which != 0)
                    break;
                ++served;
            }
            ended = true;
        }));
    // The worker cannot start serving while the owner still sets up.
    EXPECT_FALSE(started.Wait(30));
    lock.Leave();
    ASSERT_TRUE(started.Wait(5000));
    EXPECT_FALSE(lock.TryEnter());

    for (int i = 0; i < 3; ++i)
    {
        section.Set();
        // Waits for each signal to be served before the next Set, since two unserved signals would
        // merge into one and the count would fall short of 3.
        for (int spin = 0; served != i + 1 && spin < 5000; ++spin)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(served, 3);
    stop.Set();
    {
        // Blocks until the worker's lock is released, which happens after it sets the ended flag,
        // so the flag must be true once this entry succeeds.
        platform::CriticalSectionLock release(lock);
        EXPECT_TRUE(ended);
    }
    worker.Join();
}

TEST(CriticalSection, TheHolderMayEnterAgain)
{
    platform::CriticalSection lock;
    lock.Enter();
    EXPECT_TRUE(lock.TryEnter());
    // Entries are counted: this undoes one of two, so the other thread is still refused until the
    // second Leave.
    lock.Leave();
    std::atomic<bool> other{true};
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([&] { other = lock.TryEnter(); }));
    thread.Join();
    EXPECT_FALSE(other);
    lock.Leave();
    ASSERT_TRUE(thread.Start(
        [&]
        {
            // The flag is false from the first run, so true can only come from this attempt.
            other = lock.TryEnter();
            if (other)
                lock.Leave();
        }));
    thread.Join();
    EXPECT_TRUE(other);
}
