// Keys made of the exact bits of floats, for work that is done again only when its inputs change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Stores the bits of `values` in `key`; true when they are the bits it held.
template <std::size_t N>
bool SameBits(uint32_t (&key)[N], const float (&values)[N])
{
    static_assert(sizeof(key) == sizeof(values));
    // Compared whole, and written only when they differ: a key that stands is only read.
    if (std::memcmp(key, values, sizeof(key)) == 0)
        return true;
    std::memcpy(key, values, sizeof(key));
    return false;
}
