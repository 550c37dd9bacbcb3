// The updates of a thing that a later one of the same thing replaces (its movement, message 80; its
// heading, message 77 with ThingMsgSetHeading), held for a joining machine that is behind: only the
// latest of each is kept, and they go out in the order in which their things first waited.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

class LatestUpdates
{
public:
    // The longest such update; both kinds are shorter.
    static constexpr uint16_t kMostBytes = 32;

    struct Update
    {
        uint64_t key = 0;
        uint16_t length = 0;
        std::array<uint8_t, kMostBytes> bytes{};
    };

    // The key of such an update (its kind and its thing), or 0 for a message that no later one replaces.
    static uint64_t KeyOf(const uint8_t* bytes, uint16_t length);

    bool Holds(uint64_t key) const { return mIndex.count(key) != 0; }
    // Keeps the update in the place of the one of its key, or behind the others; `key` is KeyOf's.
    void Hold(uint64_t key, const uint8_t* bytes, uint16_t length);
    bool IsEmpty() const { return mOrder.empty(); }
    std::size_t Count() const { return mOrder.size(); }
    // The update that has waited longest; only while not empty.
    const Update& Oldest() const { return mOrder.front(); }
    void DropOldest();
    void Clear();

private:
    std::list<Update> mOrder;
    std::unordered_map<uint64_t, std::list<Update>::iterator> mIndex;
};
