// The device's sounds by lower-cased file name: open addressing over a fixed number of slots,
// hash = (length x sum of the name's bytes as signed values) mod slots, taken non-negative.
// A name may be held by several sounds (each in its own slot).
#pragma once

#include <vector>

#include "core/String.h"

class Sound;

class SoundCache
{
public:
    explicit SoundCache(int capacity);

    int GetCapacity() const { return static_cast<int>(mKeys.size()); }
    int Hash(const String& key) const;
    // The first slot from `start` on (wrapping) whose key equals `key`; -1 when none.
    int FindKey(int start, const String& key) const;
    // Stores the pair in the first free slot from the key's home slot; -1 when the cache is full.
    int Insert(const String& key, Sound* sound);
    void Free(int slot);
    bool IsFree(int slot) const { return mKeys[slot].IsEmpty(); }
    const String& GetKey(int slot) const { return mKeys[slot]; }
    Sound* GetSound(int slot) const { return mValues[slot]; }

private:
    std::vector<String> mKeys;
    std::vector<Sound*> mValues;
};
