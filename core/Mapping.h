// A key-to-value list: pairs in insertion order, looked up linearly by exact (case-sensitive) key.
// The small name caches of the resource managers use it. Pointer values are never deleted here.
#pragma once

#include "core/SinglyLinkedList.h"
#include "core/String.h"

template <typename K, typename V>
struct MappingPair
{
    K mKey;
    V mValue;
};

template <typename K, typename V>
class Mapping : public SinglyLinkedList<MappingPair<K, V>>
{
public:
    using Pair = MappingPair<K, V>;
    using List = SinglyLinkedList<Pair>;
    using Iterator = typename List::Iterator;

    Mapping() = default;
    Mapping(const Mapping&) = default;
    Mapping& operator=(const Mapping&) = default;
    ~Mapping() override { List::RemoveAll(); }

    // The first pair whose key equals `key` byte for byte, or null.
    Pair* Find(const String& key) const
    {
        for (Iterator it(*this); it.Value(); it.Next())
        {
            if (it.Value()->mKey == key)
                return it.Value();
        }
        return nullptr;
    }

    // Appends a pair. Callers insert after a missed Find; an equal key added again stays behind the
    // first and is never found.
    void Insert(const K& key, const V& value) { List::AddTail(Pair{key, value}); }

    // Removes the first pair with an equal key; false when there is none.
    bool RemoveKey(const String& key)
    {
        for (Iterator it(*this); it.Value(); it.Next())
        {
            if (it.Value()->mKey == key)
            {
                List::Remove(it);
                return true;
            }
        }
        return false;
    }
};
