// A fixed-size open-addressing table from String keys to pointers: hash = (length x sum of the
// characters as signed bytes) mod slots, linear probing with wrap-around, no removal, no rehashing.
// An equal key inserted twice takes a further slot; lookups find the first in probe order.
#pragma once

#include <cstdint>

#include "core/Debugger.h"
#include "core/String.h"

template <typename K, typename V>
class HashTable;

template <typename T>
class HashTable<String, T*>
{
public:
    // Every slot starts as (emptyKey, emptyValue). A slot count below 1 gives a table without slots.
    HashTable(const String& emptyKey, T* emptyValue, int slotCount)
        : mSlotCount(slotCount > 0 ? slotCount : 0), mEmptyKey(emptyKey), mEmptyValue(emptyValue)
    {
        if (mSlotCount == 0)
            return;
        mKeys = new String[mSlotCount];
        mValues = new T*[mSlotCount];
        for (int i = 0; i < mSlotCount; ++i)
        {
            mKeys[i] = mEmptyKey;
            mValues[i] = mEmptyValue;
        }
    }

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    virtual ~HashTable()
    {
        delete[] mKeys;
        delete[] mValues;
    }

    // The key's home slot. The product wraps in 32 bits; a negative remainder (bytes above 127) is
    // brought into range by adding the slot count.
    int Hash(const String& key) const
    {
        if (mSlotCount == 0)
            return 0;
        const char* text = key.GetBuffer();
        uint32_t sum = 0;
        int length = 0;
        for (const char* c = text; c && *c; ++c, ++length)
            sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*c)));
        const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(length) * sum);
        const int32_t slot = product % mSlotCount;
        return slot < 0 ? slot + mSlotCount : slot;
    }

    // The first slot holding `key`, probing from `start` to the last slot and then from 0; -1 when
    // no slot holds it.
    int Find(int start, const String& key) const
    {
        if (mSlotCount == 0)
            return -1;
        start %= mSlotCount;
        if (start < 0)
            start += mSlotCount;
        for (int i = start; i < mSlotCount; ++i)
        {
            if (mKeys[i] == key)
                return i;
        }
        for (int i = 0; i < start; ++i)
        {
            if (mKeys[i] == key)
                return i;
        }
        return -1;
    }

    // The value stored under the key, or the empty value.
    T* Lookup(const String& key) const
    {
        const int i = Find(Hash(key), key);
        return i < 0 ? mEmptyValue : mValues[i];
    }

    // Stores the pair in the first free slot from the key's home slot. A full table refuses (log
    // line, false) and changes nothing.
    bool Insert(const String& key, T* value)
    {
        const int i = Find(Hash(key), mEmptyKey);
        if (i < 0)
        {
            LogLine("HashTable: no free slot for [", key, "] in a table of ", mSlotCount, " slots");
            return false;
        }
        mKeys[i] = key;
        mValues[i] = value;
        return true;
    }

    int GetSlotCount() const { return mSlotCount; }
    const String& GetKey(int slot) const { return mKeys[slot]; }
    T* GetValue(int slot) const { return mValues[slot]; }

private:
    int mSlotCount;
    String* mKeys = nullptr;
    T** mValues = nullptr;
    String mEmptyKey;
    T* mEmptyValue;
};
