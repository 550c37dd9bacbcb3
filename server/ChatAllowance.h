// How many chat lines the host takes from one joining machine: a few at once, then one every
// kLineIntervalMs, more than anyone types. A line beyond that is refused, never kept for later.
#pragma once

#include <cstdint>

#include "server/MessageAllowance.h"

class ChatAllowance
{
public:
    static constexpr uint32_t kBurstLines = 8;
    static constexpr uint32_t kLineIntervalMs = 250;

    // True when a line of this connection may be taken at `now` (ms of the tick count); a new
    // connection starts with the whole burst.
    bool Take(uint32_t connection, uint32_t now)
    {
        return mAllowance.Take(connection, now, 1000 / kLineIntervalMs, kBurstLines);
    }

private:
    MessageAllowance mAllowance;
};
