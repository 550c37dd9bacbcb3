/*
 * Replaces the program's global new and delete to count allocations between
 * StartCountingAllocations and StopCountingAllocations. The new operators go through Allocate,
 * which counts while the flag is set and takes the memory from malloc; the deletes hand it to
 * free. Flag and counter are global, so allocations of other threads count too.
 */
#include "tests/support/allocations/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};

void* Allocate(std::size_t size) noexcept
{
    // Counted before malloc runs, so a failed request counts as well. Relaxed order is enough, as
    // the counter guards no other data.
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which AllocateOrThrow would take for exhausted memory; one byte
    // avoids that.
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

namespace testsupport
{
void StartCountingAllocations()
{
    // Zeroed before the flag goes up, so no counted allocation is wiped.
    gAllocations = 0;
    gCounting = true;
}

int StopCountingAllocations()
{
    gCounting = false;
    return gAllocations.load();
}
}  // namespace testsupport

// Every form of new and delete, so that all of them pair malloc with free.
void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
