// A counted singly linked list with head and tail, also used as a stack (AddHead, GetHead,
// RemoveHead). Nodes hold their payload by value; a pointer payload's object is never deleted here.
#pragma once

template <typename T>
class SinglyLinkedListNode
{
public:
    explicit SinglyLinkedListNode(const T& data) : mData(data) {}
    virtual ~SinglyLinkedListNode() = default;

    T mData;
    SinglyLinkedListNode* mNext = nullptr;
};

template <typename T>
class SinglyLinkedList
{
public:
    using Node = SinglyLinkedListNode<T>;

    // Stands on one node (null past the end). Removing its node nulls it; iterators standing on
    // other nodes stay valid, so a walk that removes keeps a copy moved on before the removal.
    class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(const SinglyLinkedList& list) : mNode(list.mHead) {}

        void Assign(const Iterator& other)
        {
            if (this != &other)
                mNode = other.mNode;
        }
        void Next()
        {
            if (mNode)
                mNode = mNode->mNext;
        }
        // The payload of the node, or null past the end.
        T* Value() const { return mNode ? &mNode->mData : nullptr; }
        Node* GetNode() const { return mNode; }

    private:
        friend class SinglyLinkedList;
        Node* mNode = nullptr;
    };

    SinglyLinkedList() = default;

    SinglyLinkedList(const SinglyLinkedList& other)
    {
        for (Node* node = other.mHead; node; node = node->mNext)
            AddTail(node->mData);
    }

    SinglyLinkedList& operator=(const SinglyLinkedList& other)
    {
        if (this != &other)
        {
            RemoveAll();
            for (Node* node = other.mHead; node; node = node->mNext)
                AddTail(node->mData);
        }
        return *this;
    }

    virtual ~SinglyLinkedList() { RemoveAll(); }

    void AddHead(const T& value)
    {
        Node* node = new Node(value);
        node->mNext = mHead;
        mHead = node;
        if (!mTail)
            mTail = node;
        ++mCount;
    }

    void AddTail(const T& value)
    {
        Node* node = new Node(value);
        if (mTail)
            mTail->mNext = node;
        else
            mHead = node;
        mTail = node;
        ++mCount;
    }

    // The first payload, or null when the list is empty.
    T* GetHead() const { return mHead ? &mHead->mData : nullptr; }

    void Begin(Iterator& it) const { it.mNode = mHead; }

    // Unlinks and deletes the iterator's node and nulls the iterator. An iterator past the end or
    // standing on another list's node changes nothing.
    void Remove(Iterator& it)
    {
        if (!it.mNode)
            return;
        Node* previous = nullptr;
        Node* node = mHead;
        while (node && node != it.mNode)
        {
            previous = node;
            node = node->mNext;
        }
        if (!node)
            return;
        if (!node->mNext)
            mTail = previous;
        if (previous)
            previous->mNext = node->mNext;
        else
            mHead = node->mNext;
        delete node;
        --mCount;
        it.mNode = nullptr;
    }

    void RemoveHead()
    {
        Iterator it(*this);
        Remove(it);
    }

    void RemoveAll()
    {
        while (mCount != 0 && mHead)
            RemoveHead();
        mCount = 0;
        mHead = nullptr;
        mTail = nullptr;
    }

    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    Node* GetHeadNode() const { return mHead; }
    Node* GetTailNode() const { return mTail; }

private:
    int mCount = 0;
    Node* mHead = nullptr;
    Node* mTail = nullptr;
};
