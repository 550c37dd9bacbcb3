// Bytes the program holds from the heap now: what a flood of messages must not make grow.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUORRIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORRIN_ADDRESS_SANITIZER 1
#endif
#endif
#if QUORRIN_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace testsupport
{
inline size_t HeapInUse()
{
#if QUORRIN_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}
}  // namespace testsupport
