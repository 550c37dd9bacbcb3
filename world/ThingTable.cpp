#include "world/ThingTable.h"

#include <cstdlib>
#include <new>

#include "world/GameThing.h"

ThingTable::ThingTable() : mBuckets{}
{
    mSentinel.mNext = &mSentinel;
    mSentinel.mPrevious = &mSentinel;
}

ThingTable::~ThingTable()
{
    Clear();
}

int ThingTable::BucketOf(int32_t id)
{
    const int64_t magnitude = std::llabs(static_cast<int64_t>(id));
    return static_cast<int>(magnitude % kBucketCount);
}

bool ThingTable::Insert(GameThing* thing)
{
    if (!thing)
        return false;
    ListNode* listNode = new (std::nothrow) ListNode;
    if (!listNode)
        return false;
    const int bucket = BucketOf(thing->s.mId);
    ChainNode* chainNode = new (std::nothrow) ChainNode{thing, mBuckets[bucket], listNode};
    if (!chainNode)
    {
        delete listNode;
        return false;
    }
    mBuckets[bucket] = chainNode;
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
    if (id == 0)
        return nullptr;
    for (const ChainNode* node = mBuckets[BucketOf(id)]; node; node = node->mNext)
    {
        if (node->mThing->s.mId == id)
            return node->mThing;
    }
    return nullptr;
}

void ThingTable::Unlink(ChainNode** link)
{
    ChainNode* node = *link;
    *link = node->mNext;
    ListNode* listNode = node->mListNode;
    listNode->mPrevious->mNext = listNode->mNext;
    listNode->mNext->mPrevious = listNode->mPrevious;
    delete listNode;
    delete node;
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
    for (ChainNode** link = &mBuckets[home]; *link; link = &(*link)->mNext)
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
        for (ChainNode** link = &mBuckets[bucket]; *link; link = &(*link)->mNext)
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
    for (ChainNode*& head : mBuckets)
    {
        while (head)
        {
            ChainNode* next = head->mNext;
            delete head;
            head = next;
        }
    }
    ListNode* node = mSentinel.mNext;
    while (node != &mSentinel)
    {
        ListNode* next = node->mNext;
        delete node;
        node = next;
    }
    mSentinel.mNext = &mSentinel;
    mSentinel.mPrevious = &mSentinel;
    mCount = 0;
}
