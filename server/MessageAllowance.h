// How much of one kind the host takes from one joining machine (messages, or their bytes): some at once,
// then a steady rate. What goes beyond that is refused, never kept for later.
#pragma once

#include <algorithm>
#include <cstdint>

class MessageAllowance
{
public:
    // True when `amount` more of this connection may be taken at `now` (ms of the tick count), at
    // `perSecond` a second and at most `most` at once; a new connection starts with `most`. Takes it.
    bool Take(uint32_t connection, uint32_t now, uint32_t perSecond, uint32_t most, uint32_t amount = 1)
    {
        if (!Has(connection, now, perSecond, most, amount))
            return false;
        mCredit -= uint64_t{amount} * kWhole;
        return true;
    }

    // Take's answer, without taking.
    bool Has(uint32_t connection, uint32_t now, uint32_t perSecond, uint32_t most, uint32_t amount = 1)
    {
        // In thousandths: each millisecond earns `perSecond` of them.
        const uint64_t mostCredit = uint64_t{most} * kWhole;
        if (connection != mConnection)
        {
            mConnection = connection;
            mCredit = mostCredit;
        }
        else
        {
            mCredit = std::min(mCredit + uint64_t{now - mAt} * perSecond, mostCredit);
        }
        mAt = now;
        return mCredit >= uint64_t{amount} * kWhole;
    }

private:
    static constexpr uint64_t kWhole = 1000;

    uint32_t mConnection = 0;
    uint32_t mAt = 0;
    uint64_t mCredit = 0;
};
