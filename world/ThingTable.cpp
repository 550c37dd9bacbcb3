/*
 * Holds the things in two structures that share their nodes: hash buckets for lookup by id, and a
 * circular list around a sentinel that runs from the newest to the oldest. Nodes come from blocks
 * and go back to a free list; the blocks themselves are released only by the destructor. The
 * things are not owned: removing one or clearing the table recycles nodes and deletes no thing.
 */
#include "world/ThingTable.h"

#include <cstdlib>
#include <new>

#include "world/GameThing.h"

ThingTable::ThingTable() : mBuckets{}
{
    // An empty list is the sentinel linked to itself, which spares Insert and Unlink a special
    // case for the first or last node.
    mSentinel.mNext = &mSentinel;
    mSentinel.mPrevious = &mSentinel;
}

ThingTable::~ThingTable()
{
    Clear();
    while (mBlocks)
    {
        ListNode* next = mBlocks->mNext;
        delete[] mBlocks;
        mBlocks = next;
    }
}

ThingTable::ListNode* ThingTable::TakeNode()
{
    if (!mFreeNodes)
    {
        ListNode* block = new (std::nothrow) ListNode[kBlockNodes];
        if (!block)
            return nullptr;
        // Node 0 of each block only links the blocks for the destructor and is never handed out,
        // so a block yields kBlockNodes - 1 usable nodes.
        block->mNext = mBlocks;
        mBlocks = block;
        // Handed out from the block's end: the list, newest first, runs up through the block.
        for (int i = 1; i < kBlockNodes; ++i)
        {
            block[i].mNext = mFreeNodes;
            mFreeNodes = &block[i];
        }
    }
    ListNode* node = mFreeNodes;
    mFreeNodes = node->mNext;
    return node;
}

int ThingTable::BucketOf(int32_t id)
{
    // Widened first, because the magnitude of the lowest int32 does not fit an int32. Ids 5 and -5
    // share a bucket.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(id));
    return static_cast<int>(magnitude % kBucketCount);
}

bool ThingTable::Insert(GameThing* thing)
{
    if (!thing)
        return false;
    ListNode* listNode = TakeNode();
    if (!listNode)
        return false;
    const int bucket = BucketOf(thing->s.mId);
    // Duplicate ids are not refused; the later thing goes in front, so Find meets it first.
    listNode->mBucketNext = mBuckets[bucket];
    mBuckets[bucket] = listNode;
    listNode->mThing = thing;
    listNode->mNext = mSentinel.mNext;
    listNode->mPrevious = &mSentinel;
    mSentinel.mNext->mPrevious = listNode;
    mSentinel.mNext = listNode;
    ++mCount;
    return true;
}

GameThing* ThingTable::Find(int32_t id) const
{
    // Id 0 means no thing here; one that carries it can still be removed by pointer.
    if (id == 0)
        return nullptr;
    for (const ListNode* node = mBuckets[BucketOf(id)]; node; node = node->mBucketNext)
    {
        if (node->mThing->s.mId == id)
            return node->mThing;
    }
    return nullptr;
}

void ThingTable::Unlink(ListNode** link)
{
    // The link is whichever pointer leads to the node, the bucket's head or the previous node's
    // mBucketNext, so both cases are cut out alike.
    ListNode* node = *link;
    *link = node->mBucketNext;
    // The neighbours are joined before the node is wiped, since wiping loses its links.
    node->mPrevious->mNext = node->mNext;
    node->mNext->mPrevious = node->mPrevious;
    *node = ListNode{};
    node->mNext = mFreeNodes;
    mFreeNodes = node;
    --mCount;
}

bool ThingTable::Remove(int32_t id)
{
    GameThing* thing = Find(id);
    return thing && Remove(thing);
}

bool ThingTable::Remove(const GameThing* thing)
{
    if (!thing)
        return false;
    // Its bucket by the id it has now; a thing whose id changed after it went in is looked for everywhere.
    const int home = BucketOf(thing->s.mId);
    for (ListNode** link = &mBuckets[home]; *link; link = &(*link)->mBucketNext)
    {
        if ((*link)->mThing == thing)
        {
            Unlink(link);
            return true;
        }
    }
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        if (bucket == home)
            continue;
        for (ListNode** link = &mBuckets[bucket]; *link; link = &(*link)->mBucketNext)
        {
            if ((*link)->mThing == thing)
            {
                Unlink(link);
                return true;
            }
        }
    }
    return false;
}

void ThingTable::Clear()
{
    for (ListNode*& head : mBuckets)
        head = nullptr;
    // Every node in a bucket is also on this list, so one walk recovers them all after the heads
    // are dropped.
    ListNode* node = mSentinel.mNext;
    while (node != &mSentinel)
    {
        ListNode* next = node->mNext;
        *node = ListNode{};
        node->mNext = mFreeNodes;
        mFreeNodes = node;
        node = next;
    }
    mSentinel.mNext = &mSentinel;
    mSentinel.mPrevious = &mSentinel;
    mCount = 0;
}
