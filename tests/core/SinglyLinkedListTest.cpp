/*
 * Exercises SinglyLinkedList at the places where its links can go wrong: the first node, the last
 * node and the only node. Changes go through the list and are then read back in two ways, by
 * iterator in Contents and by raw node links in ExpectConsistent, which also holds the tail and
 * the count against what the walk found. Further tests cover which iterators survive a removal,
 * who owns the payload and whether copies are independent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/SinglyLinkedList.h"
#include "core/String.h"

namespace
{
using IntList = SinglyLinkedList<int>;

std::vector<int> Contents(const IntList& list)
{
    std::vector<int> values;
    for (IntList::Iterator it(list); it.Value(); it.Next())
        values.push_back(*it.Value());
    return values;
}

// Head, tail, count and links agree.
void ExpectConsistent(const IntList& list)
{
    int visited = 0;
    // Stays null for an empty list, so the tail is then required to be null too.
    IntList::Node* last = nullptr;
    for (IntList::Node* node = list.GetHeadNode(); node; node = node->mNext)
    {
        last = node;
        ++visited;
    }
    EXPECT_EQ(visited, list.GetCount());
    EXPECT_EQ(last, list.GetTailNode());
    EXPECT_EQ(list.GetCount() == 0, list.GetHeadNode() == nullptr);
}

// A position equal to the count gives a finished iterator, which the test of ignored removals
// relies on.
IntList::Iterator At(const IntList& list, int position)
{
    IntList::Iterator it(list);
    for (int i = 0; i < position; ++i)
        it.Next();
    return it;
}

// Counts payloads alive, to show removal destroys them.
struct Payload
{
    static inline int sAlive = 0;
    Payload() { ++sAlive; }
    Payload(const Payload&) { ++sAlive; }
    ~Payload() { --sAlive; }
};
}  // namespace

TEST(SinglyLinkedList, AddHeadAndRemoveHeadWorkAsAStack)
{
    IntList list;
    EXPECT_EQ(list.GetHead(), nullptr);
    list.AddHead(1);
    // A single node is both ends; AddHead must set the tail as well when the list was empty.
    EXPECT_EQ(list.GetHeadNode(), list.GetTailNode());
    list.AddHead(2);
    list.AddHead(3);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(*list.GetHead(), 3);
    // The first value pushed stays last, since AddHead moves the tail only on an empty list.
    EXPECT_EQ(list.GetTailNode()->mData, 1);
    ExpectConsistent(list);

    for (int top : {3, 2, 1})
    {
        ASSERT_NE(list.GetHead(), nullptr);
        EXPECT_EQ(*list.GetHead(), top);
        list.RemoveHead();
        ExpectConsistent(list);
    }
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeadNode(), nullptr);
    EXPECT_EQ(list.GetTailNode(), nullptr);
    list.RemoveHead();  // on an empty list: nothing
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(SinglyLinkedList, AddTailKeepsOrder)
{
    IntList list;
    list.AddTail(1);
    EXPECT_EQ(list.GetHeadNode(), list.GetTailNode());
    list.AddTail(2);
    // Mixing both ends shows that adding at the head leaves the tail link usable for the next
    // AddTail.
    list.AddHead(0);
    list.AddTail(3);
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 3}));
    ExpectConsistent(list);
}

TEST(SinglyLinkedList, RemoveByIterator)
{
    struct Case
    {
        const char* name;
        int position;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"head", 0, {2, 3, 4}},
        {"middle", 2, {1, 2, 4}},
        {"tail: the previous node becomes the tail", 3, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntList list;
        // Each case starts from a new list of 1 to 4, so positions 0, 2 and 3 are head, middle and
        // tail.
        for (int v : {1, 2, 3, 4})
            list.AddTail(v);
        IntList::Iterator it = At(list, c.position);
        list.Remove(it);
        EXPECT_EQ(it.Value(), nullptr);  // the caller must take a fresh iterator
        EXPECT_EQ(Contents(list), c.left);
        EXPECT_EQ(list.GetTailNode()->mData, c.left.back());
        ExpectConsistent(list);
        // With a stale tail, 9 would hang on the removed node and never show up in a walk from the
        // head.
        list.AddTail(9);  // the tail link is sound
        EXPECT_EQ(Contents(list).back(), 9);
    }
}

TEST(SinglyLinkedList, RemoveOfTheOnlyNodeEmptiesTheList)
{
    IntList list;
    list.AddTail(5);
    IntList::Iterator it(list);
    list.Remove(it);
    EXPECT_EQ(list.GetHeadNode(), nullptr);
    EXPECT_EQ(list.GetTailNode(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    // Works only if both ends were cleared: a leftover tail would take the new node while the head
    // stayed null.
    list.AddTail(6);
    EXPECT_EQ(Contents(list), (std::vector<int>{6}));
}

TEST(SinglyLinkedList, RemoveIgnoresForeignAndFinishedIterators)
{
    IntList list;
    IntList other;
    for (int v : {1, 2})
    {
        list.AddTail(v);
        // Both lists hold equal values, so only the identity of the node can tell the foreign
        // iterator from one of this list.
        other.AddTail(v);
    }
    IntList::Iterator foreign(other);
    list.Remove(foreign);
    EXPECT_EQ(foreign.Value(), other.GetHead());  // left as it was
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(other.GetCount(), 2);

    IntList::Iterator finished = At(list, 2);
    EXPECT_EQ(finished.Value(), nullptr);
    list.Remove(finished);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2}));
}

TEST(SinglyLinkedList, RemovingWhileWalking)
{
    IntList list;
    for (int v = 1; v <= 8; ++v)
        list.AddTail(v);
    // Move a copy on before removing: iterators on other nodes stay valid.
    IntList::Iterator it(list);
    while (it.Value())
    {
        IntList::Iterator next = it;
        next.Next();
        // Takes out 1 and 2, two heads in a row, then 4 and 6 from the middle and 8 from the tail.
        if (*it.Value() % 2 == 0 || *it.Value() == 1)
            list.Remove(it);
        // Remove has emptied `it`, so the walk can go on only from the copy that was moved ahead.
        it.Assign(next);
    }
    EXPECT_EQ(Contents(list), (std::vector<int>{3, 5, 7}));
    ExpectConsistent(list);
}

TEST(SinglyLinkedList, IteratorBasics)
{
    IntList list;
    IntList::Iterator empty(list);
    EXPECT_EQ(empty.Value(), nullptr);
    empty.Next();  // stays past the end
    EXPECT_EQ(empty.Value(), nullptr);

    list.AddTail(4);
    // An iterator made without a list becomes usable through Begin, which puts it on the head.
    IntList::Iterator it;
    list.Begin(it);
    ASSERT_NE(it.Value(), nullptr);
    *it.Value() = 40;  // the payload is reachable through the iterator
    EXPECT_EQ(*list.GetHead(), 40);
    // Assigning an iterator to itself must not lose its place.
    it.Assign(it);
    EXPECT_EQ(*it.Value(), 40);
}

TEST(SinglyLinkedList, NodesOwnTheirPayloadButNotWhatPointersReach)
{
    {
        SinglyLinkedList<Payload> list;
        list.AddTail(Payload());
        list.AddHead(Payload());
        // The temporaries are gone by now, so the count is that of the nodes' own payloads.
        EXPECT_EQ(Payload::sAlive, 2);
        list.RemoveHead();
        EXPECT_EQ(Payload::sAlive, 1);
    }
    // The list has left its scope with one node in it, and its destructor must have destroyed that
    // one too.
    EXPECT_EQ(Payload::sAlive, 0);

    Payload* owned = new Payload();
    {
        SinglyLinkedList<Payload*> pointers;
        pointers.AddTail(owned);
        pointers.RemoveAll();
        EXPECT_EQ(pointers.GetCount(), 0);
    }
    // RemoveAll destroyed the node and the pointer in it but not the object, which the caller
    // still has to delete.
    EXPECT_EQ(Payload::sAlive, 1);
    delete owned;
}

TEST(SinglyLinkedList, CopyIsDeep)
{
    SinglyLinkedList<String> names;
    names.AddTail("a");
    names.AddTail("b");
    SinglyLinkedList<String> copy(names);
    *copy.GetHead() = "changed";
    EXPECT_EQ(*names.GetHead(), "a");
    EXPECT_EQ(copy.GetCount(), 2);
    // The copy needs a tail of its own; one taken over from the source would make later additions
    // land in the wrong list.
    EXPECT_EQ(copy.GetTailNode()->mData, "b");

    SinglyLinkedList<String> assigned;
    // Assignment must drop this element, not append after it.
    assigned.AddTail("old");
    assigned = names;
    EXPECT_EQ(assigned.GetCount(), 2);
    EXPECT_EQ(*assigned.GetHead(), "a");
}
