// What the machine has in memory, and what the program holds of it.
#pragma once

#include <cstdint>

namespace platform
{
// Total physical memory in bytes; 0 when the system does not say.
uint64_t TotalPhysicalMemory();
// The bytes the program holds from the heap now (what the sanitizers' allocator holds, under them).
uint64_t HeapBytesInUse();
}  // namespace platform
