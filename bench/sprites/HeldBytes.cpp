/*
 * Replaces the program's unaligned new and delete to keep a running total of the bytes now held,
 * which HeldBytes returns. Allocate writes the size in front of each block, and Release steps back
 * to read it, so a block from one must be freed by the other. The total has the sizes asked for,
 * without headers, and leaves out direct calls of malloc.
 */
#include "bench/sprites/HeldBytes.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Initialised at compile time, so it is ready for allocations made by static constructors.
std::atomic<int64_t> gHeld{0};

// Each block begins with its size, a whole alignment unit ahead of what the caller gets.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// For 100 bytes and a 16-byte header it takes 116, counts 100 and returns the address 16 bytes in,
// which keeps malloc's alignment. On failure the count is unchanged.
void* Allocate(std::size_t size) noexcept
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    // Relaxed order is enough, as no other data depends on the counter.
    gHeld.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    return block + kHeader;
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    gHeld.fetch_sub(static_cast<int64_t>(*reinterpret_cast<std::size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}
}  // namespace

namespace benchsupport
{
int64_t HeldBytes()
{
    return gHeld.load(std::memory_order_relaxed);
}
}  // namespace benchsupport

// Every unaligned form of new and delete, so that all of them pair with each other.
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
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
// The size passed in is ignored; the header holds it.
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
