#include "platform/sys/QuitSignals.h"

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <mutex>

namespace platform
{
namespace
{
constexpr int kCaught[] = {SIGTERM, SIGINT};

// The handler touches nothing else: a lock-free flag is all a signal handler may set.
std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::mutex gCatchLock;
int gCatches = 0;
struct sigaction gFound[std::size(kCaught)];

void MarkQuitRequest(int)
{
    gQuitRequested.store(true, std::memory_order_relaxed);
}
}  // namespace

QuitSignalCatch::QuitSignalCatch()
{
    std::lock_guard<std::mutex> lock(gCatchLock);
    if (gCatches++ > 0)
        return;
    struct sigaction action = {};
    action.sa_handler = MarkQuitRequest;
    sigemptyset(&action.sa_mask);
    // Calls under way go on after the handler; a second signal meets the default and ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kCaught); ++i)
        ::sigaction(kCaught[i], &action, &gFound[i]);
}

QuitSignalCatch::~QuitSignalCatch()
{
    std::lock_guard<std::mutex> lock(gCatchLock);
    if (--gCatches > 0)
        return;
    for (std::size_t i = 0; i < std::size(kCaught); ++i)
        ::sigaction(kCaught[i], &gFound[i], nullptr);
}

bool TakeQuitRequest()
{
    // A plain load first: the loop asks every frame, and a request is rare.
    return gQuitRequested.load(std::memory_order_relaxed) && gQuitRequested.exchange(false);
}
}  // namespace platform
