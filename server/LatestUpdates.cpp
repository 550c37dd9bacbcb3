/*
 * Keeps the waiting updates in a list, with a map from each key to its list node. A newer update
 * overwrites the node where it stands, so its thing keeps its turn. List and map must change
 * together; list iterators stay valid while other nodes come and go.
 */
#include "server/LatestUpdates.h"

#include <cstring>

#include "world/ThingMessage.h"

namespace
{
constexpr uint8_t kMoveUpdate = 80;
constexpr uint8_t kThingMessage = 77;

uint32_t Word(const uint8_t* bytes)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}
}  // namespace

uint64_t LatestUpdates::KeyOf(const uint8_t* bytes, uint16_t length)
{
    if (!bytes || length < 5 || length > kMostBytes)
        return 0;
    const bool move = bytes[0] == kMoveUpdate;
    // Bytes 5 to 8 hold the thing message, after the type and the thing's id.
    const bool heading = bytes[0] == kThingMessage && length >= 9 && Word(bytes + 5) == ThingMsgSetHeading;
    if (!move && !heading)
        return 0;
    // Type 80 for thing 5 gives 0x5000000005; the type is 77 or 80 here, so no real key is 0.
    return uint64_t{bytes[0]} << 32 | Word(bytes + 1);
}

void LatestUpdates::Hold(uint64_t key, const uint8_t* bytes, uint16_t length)
{
    if (key == 0 || length > kMostBytes)
        return;
    auto found = mIndex.find(key);
    if (found == mIndex.end())
    {
        mOrder.emplace_back();
        found = mIndex.emplace(key, std::prev(mOrder.end())).first;
    }
    Update& update = *found->second;
    update.key = key;
    update.length = length;
    std::memcpy(update.bytes.data(), bytes, length);
}

void LatestUpdates::DropOldest()
{
    if (mOrder.empty())
        return;
    mIndex.erase(mOrder.front().key);
    mOrder.pop_front();
}

void LatestUpdates::Clear()
{
    mOrder.clear();
    mIndex.clear();
}
