/*
 * Keeps sounds in two parallel arrays, where an empty key marks a free slot, and resolves
 * collisions by stepping to the next slot. It does not own the sounds: freeing a slot deletes
 * nothing.
 */
#include "sound/SoundCache.h"

#include <cstdint>

SoundCache::SoundCache(int capacity)
    : mKeys(static_cast<std::size_t>(capacity > 0 ? capacity : 1)),
      mValues(static_cast<std::size_t>(capacity > 0 ? capacity : 1), nullptr)
{
}

int SoundCache::Hash(const String& key) const
{
    const char* text = key.CStr();
    int32_t sum = 0;
    int32_t length = 0;
    // Bytes above 127 count as negative, so the product can be too: the single byte 0xE9 gives
    // -23, which with 257 slots becomes 234.
    for (const char* c = text; *c; ++c, ++length)
        sum += static_cast<int8_t>(*c);
    const int64_t product = static_cast<int64_t>(length) * sum;
    const int64_t slot = product % GetCapacity();
    return static_cast<int>(slot < 0 ? slot + GetCapacity() : slot);
}

int SoundCache::FindKey(int start, const String& key) const
{
    const int capacity = GetCapacity();
    // Free slots do not end the search, because Free leaves gaps in front of later entries.
    for (int i = 0; i < capacity; ++i)
    {
        const int slot = (start + i) % capacity;
        if (mKeys[slot] == key)
            return slot;
    }
    return -1;
}

int SoundCache::Insert(const String& key, Sound* sound)
{
    const int capacity = GetCapacity();
    const int start = Hash(key);
    for (int i = 0; i < capacity; ++i)
    {
        const int slot = (start + i) % capacity;
        if (IsFree(slot))
        {
            mKeys[slot] = key;
            mValues[slot] = sound;
            return slot;
        }
    }
    return -1;
}

void SoundCache::Free(int slot)
{
    mKeys[slot] = "";
    mValues[slot] = nullptr;
}
