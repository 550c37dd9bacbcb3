// Every live thing of the world by id (8191 hash buckets), and one circular list of them that is the
// world's walking order: the newest thing first. A thing has one node, in its bucket's chain and in the
// list; nodes come from blocks the table keeps, so a walk of the list reads memory close together.
#pragma once

#include <cstdint>

class GameThing;

class ThingTable
{
public:
    static constexpr int kBucketCount = 8191;

    // A node of the circular list of live things.
    struct ListNode
    {
        ListNode* mNext = nullptr;
        ListNode* mPrevious = nullptr;
        GameThing* mThing = nullptr;
        // The next node of its id's bucket.
        ListNode* mBucketNext = nullptr;
    };

    ThingTable();
    ~ThingTable();
    ThingTable(const ThingTable&) = delete;
    ThingTable& operator=(const ThingTable&) = delete;

    // Puts the thing at the front of the list and the head of its id's bucket; false only when memory runs
    // out.
    bool Insert(GameThing* thing);
    // The first thing of the id's bucket with that id; null for id 0.
    GameThing* Find(int32_t id) const;
    GameThing* Find(uint32_t id) const { return Find(static_cast<int32_t>(id)); }
    // Takes the thing found for the id out of its bucket and the list; false when no thing has the id.
    bool Remove(int32_t id);
    // Takes exactly this thing out (also when another thing shares its id); false when it is not in.
    bool Remove(const GameThing* thing);
    // Empties every bucket and the list; the things themselves are not deleted.
    void Clear();

    int GetCount() const { return mCount; }
    static int BucketOf(int32_t id);

    // Walking in list order: for (GameThing* thing : table). Take the next step before a thing
    // can leave the table.
    class Iterator
    {
    public:
        explicit Iterator(const ListNode* node) : mNode(node) {}
        GameThing* operator*() const { return mNode->mThing; }
        Iterator& operator++()
        {
            mNode = mNode->mNext;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }

    private:
        const ListNode* mNode;
    };
    Iterator begin() const { return Iterator(mSentinel.mNext); }
    Iterator end() const { return Iterator(&mSentinel); }

    // The first list node (the sentinel itself when empty), for walks that step before they act.
    const ListNode* First() const { return mSentinel.mNext; }
    const ListNode* Sentinel() const { return &mSentinel; }

private:
    // Nodes a block holds; its first node links the blocks and is never handed out.
    static constexpr int kBlockNodes = 256;

    // A free node (a new block when none is left); null only when memory runs out.
    ListNode* TakeNode();
    void Unlink(ListNode** link);

    ListNode* mBuckets[kBucketCount];
    ListNode mSentinel;
    ListNode* mFreeNodes = nullptr;
    ListNode* mBlocks = nullptr;
    int mCount = 0;
};
