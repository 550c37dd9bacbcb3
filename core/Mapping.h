// A key-to-value list: pairs in insertion order, looked up by exact (case-sensitive) key through a
// hash index of the first pair holding each key. The name caches of the resource managers use it.
// Pointer values are never deleted here.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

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
    using Node = typename List::Node;

    Mapping() = default;
    Mapping(const Mapping& other) : List(other) { RebuildIndex(); }
    Mapping& operator=(const Mapping& other)
    {
        if (this != &other)
        {
            mIndex.clear();
            List::operator=(other);
            RebuildIndex();
        }
        return *this;
    }
    ~Mapping() override { RemoveAll(); }

    // The first pair whose key equals `key` byte for byte, or null.
    Pair* Find(const String& key) const
    {
        const auto found = mIndex.find(std::string_view(key.CStr()));
        return found == mIndex.end() ? nullptr : &found->second->mData;
    }

    // Appends a pair. Callers insert after a missed Find; an equal key added again stays behind the
    // first and is never found.
    void Insert(const K& key, const V& value) { AddTail(Pair{key, value}); }

    void AddTail(const Pair& pair)
    {
        List::AddTail(pair);
        Node* node = List::GetTailNode();
        if (!mIndex.try_emplace(KeyOf(node), node).second)
            ++mRepeatedKeys;
    }

    void AddHead(const Pair& pair)
    {
        List::AddHead(pair);
        Node* node = List::GetHeadNode();
        // The new head is now the first pair of its key.
        if (mIndex.erase(KeyOf(node)) != 0)
            ++mRepeatedKeys;
        mIndex.emplace(KeyOf(node), node);
    }

    // Unlinks and deletes the iterator's node (see SinglyLinkedList::Remove).
    void Remove(Iterator& it)
    {
        Node* node = it.GetNode();
        if (!node)
            return;
        const auto found = mIndex.find(KeyOf(node));
        if (found == mIndex.end() || found->second != node)
        {
            // A repeated key's later pair, or another list's node: the index does not change.
            List::Remove(it);
            return;
        }
        // The index holds a view of the node's key: drop it before the node goes.
        std::string key;
        if (mRepeatedKeys > 0)
            key = KeyOf(node);
        mIndex.erase(found);
        List::Remove(it);
        if (mRepeatedKeys > 0)
            IndexFirstWithKey(key);
    }

    void RemoveHead()
    {
        Iterator it(*this);
        Remove(it);
    }

    void RemoveAll()
    {
        mIndex.clear();
        mRepeatedKeys = 0;
        List::RemoveAll();
    }

    // Removes the first pair with an equal key; false when there is none.
    bool RemoveKey(const String& key)
    {
        const Pair* pair = Find(key);
        if (!pair)
            return false;
        for (Iterator it(*this); it.Value(); it.Next())
        {
            if (it.Value() == pair)
            {
                Remove(it);
                return true;
            }
        }
        return false;
    }

private:
    static std::string_view KeyOf(const Node* node) { return std::string_view(node->mData.mKey.CStr()); }

    void RebuildIndex()
    {
        mIndex.clear();
        mRepeatedKeys = 0;
        for (Node* node = List::GetHeadNode(); node; node = node->mNext)
        {
            if (!mIndex.try_emplace(KeyOf(node), node).second)
                ++mRepeatedKeys;
        }
    }

    void IndexFirstWithKey(const std::string& key)
    {
        for (Node* node = List::GetHeadNode(); node; node = node->mNext)
        {
            if (KeyOf(node) == key)
            {
                mIndex.emplace(KeyOf(node), node);
                return;
            }
        }
    }

    // Views of the nodes' own keys, which never change while their node lives.
    std::unordered_map<std::string_view, Node*> mIndex;
    // Pairs added whose key was already held (kept until the list is emptied).
    int mRepeatedKeys = 0;
};
