// Keys made of the exact bits of floats, for work that is done again only when its inputs change.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Stores the bits of `values` in `key`; true when they are the bits it held.
template <std::size_t N>
bool SameBits(uint32_t (&key)[N], const float (&values)[N])
{
    bool same = true;
    for (std::size_t i = 0; i < N; ++i)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
        same = same && key[i] == bits;
        key[i] = bits;
    }
    return same;
}
