// How many chat lines the host takes from one joining machine: a few at once, then one every
// kLineIntervalMs, more than anyone types. A line beyond that is refused, never kept for later.
#pragma once

#include <algorithm>
#include <cstdint>

class ChatAllowance
{
public:
    static constexpr uint32_t kBurstLines = 8;
    static constexpr uint32_t kLineIntervalMs = 250;

    // True when a line of this connection may be taken at `now` (ms of the tick count); a new
    // connection starts with the whole burst.
    bool Take(uint32_t connection, uint32_t now)
    {
        constexpr uint32_t kMostCredit = kBurstLines * kLineIntervalMs;
        if (connection != mConnection)
        {
            mConnection = connection;
            mCreditMs = kMostCredit;
        }
        else
        {
            mCreditMs = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{mCreditMs} + (now - mAt), kMostCredit));
        }
        mAt = now;
        if (mCreditMs < kLineIntervalMs)
            return false;
        mCreditMs -= kLineIntervalMs;
        return true;
    }

private:
    uint32_t mConnection = 0;
    uint32_t mAt = 0;
    uint32_t mCreditMs = 0;
};
