/*
 * Checks the growing array template through its public calls, with plain integers, strings and an
 * element type that counts its own construction, assignment and destruction. Storage comes in
 * blocks of whole grow steps, and the tests keep two numbers apart: the count of elements in use
 * and the capacity of the block. Tables of cases drive most checks, and in the resizing table each
 * row starts from the array the row before it left. The counting element keeps its totals in
 * static members, so a test resets them just before the operation it measures.
 */
#include <gtest/gtest.h>

#include "core/DynamicArray.h"
#include "core/String.h"

namespace
{
// An element that counts what the array does to it.
struct Tracked
{
    static inline int sConstructed = 0;
    static inline int sDestroyed = 0;
    static inline int sAssigned = 0;
    // The totals are shared by all instances, so they carry over from one operation to the next
    // until this is called.
    static void Reset() { sConstructed = sDestroyed = sAssigned = 0; }

    Tracked() { ++sConstructed; }
    // Counted as a construction and not as an assignment, so the totals can tell a slot built by
    // copying from a slot built first and assigned afterwards.
    Tracked(const Tracked& other) : mValue(other.mValue) { ++sConstructed; }
    Tracked& operator=(const Tracked& other)
    {
        mValue = other.mValue;
        ++sAssigned;
        return *this;
    }
    ~Tracked() { ++sDestroyed; }

    // The value of a default-built element; finding -1 in a slot shows that nothing was copied
    // into it.
    int mValue = -1;
};

// Writes only the elements in use, so slot i holds 100 + i up to the count and slots beyond it
// keep whatever they had.
void Fill(DynamicArray<int>& array)
{
    for (int i = 0; i < array.GetCount(); ++i)
        array[i] = 100 + i;
}
}  // namespace

TEST(DynamicArray, StartsWithOneStep)
{
    const int steps[] = {1, 4, 16};
    for (int step : steps)
    {
        SCOPED_TRACE(step);
        DynamicArray<int> array(step);
        EXPECT_EQ(array.GetCapacity(), step);
        EXPECT_EQ(array.GetCount(), 0);
        EXPECT_EQ(array.GetGrowStep(), step);
        EXPECT_NE(array.GetData(), nullptr);
        EXPECT_FALSE(array.IsBeingModified());
    }
    // A step of zero is raised to 1, so even this array starts with a block of one slot.
    DynamicArray<int> zeroStep(0);
    EXPECT_EQ(zeroStep.GetGrowStep(), 1);
    EXPECT_EQ(zeroStep.GetCapacity(), 1);
}

TEST(DynamicArray, SetSizeMovesInWholeSteps)
{
    // Each row applies to the array left by the previous one (grow step 4).
    struct Step
    {
        int size;
        int count;
        int capacity;
        bool reallocates;
        int kept;  // leading elements that keep their values
    };
    // The capacity is the count rounded up to whole steps of 4, and never less than one step: 5
    // elements take 8 slots, 13 take 16, and 0 still keep 4. A block is replaced only when that
    // figure changes, in either direction, so going from 8 elements to 2 reallocates while going
    // from 2 to 0 does not. A negative size counts as 0.
    const Step steps[] = {
        {3, 3, 4, false, 3},  {4, 4, 4, false, 4},   {5, 5, 8, true, 4},
        {8, 8, 8, false, 4},  {2, 2, 4, true, 2},    {0, 0, 4, false, 0},
        {-5, 0, 4, false, 0}, {13, 13, 16, true, 0}, {9, 9, 12, true, 9},
    };
    DynamicArray<int> array(4);
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.size);
        // Taken before the resize, since the address is the only outward sign of a new block.
        const int* before = array.GetData();
        const int oldCount = array.GetCount();
        Fill(array);
        array.SetSize(s.size);
        EXPECT_EQ(array.GetCount(), s.count);
        EXPECT_EQ(array.GetCapacity(), s.capacity);
        EXPECT_EQ(array.GetData() != before, s.reallocates);
        // Fill wrote only the old count of elements, so the check stops there as well: the row
        // growing from 3 to 4 has 4 kept elements but compares just the first three.
        for (int i = 0; i < s.kept && i < oldCount; ++i)
            EXPECT_EQ(array[i], 100 + i);
    }
}

TEST(DynamicArray, ShrinkingWithinAStepKeepsTheOldContents)
{
    DynamicArray<int> array(4);
    array.SetSize(4);
    Fill(array);
    // One element and four both need a single step, so the block stays in place and the slots
    // given up are neither cleared nor rebuilt when they come back into use.
    array.SetSize(1);
    array.SetSize(4);
    EXPECT_EQ(array[1], 101);
    EXPECT_EQ(array[3], 103);
}

TEST(DynamicArray, ClassElementsLiveForTheWholeBlock)
{
    Tracked::Reset();
    {
        DynamicArray<Tracked> array(4);
        EXPECT_EQ(Tracked::sConstructed, 4);  // every slot of the block

        array.SetSize(4);
        for (int i = 0; i < 4; ++i)
            array[i].mValue = i;
        // Clears the four constructions of the first block, so that the totals below belong to the
        // resize alone.
        Tracked::Reset();
        array.SetSize(5);  // a block of 8: 8 built, the 4 in use copied, the old 4 destroyed
        EXPECT_EQ(Tracked::sConstructed, 8);
        EXPECT_EQ(Tracked::sAssigned, 4);
        EXPECT_EQ(Tracked::sDestroyed, 4);
        EXPECT_EQ(array[3].mValue, 3);
        EXPECT_EQ(array[4].mValue, -1);  // freshly built

        Tracked::Reset();
        // Shrinking to 2 goes back to a block of 4: all 4 slots are built, the 2 surviving
        // elements are assigned, and all 8 old slots are destroyed, including the 3 that were not
        // in use.
        array.SetSize(2);
        EXPECT_EQ(Tracked::sConstructed, 4);
        EXPECT_EQ(Tracked::sAssigned, 2);
        EXPECT_EQ(Tracked::sDestroyed, 8);
        Tracked::Reset();
    }
    // Two elements were in use, but the destructor ends the life of every slot in the block.
    EXPECT_EQ(Tracked::sDestroyed, 4);
}

TEST(DynamicArray, ElementAtGrowsAndRaisesTheCount)
{
    struct Case
    {
        int step;
        int count;  // before
        int index;
        int capacity;
        int newCount;
    };
    const Case cases[] = {
        {4, 2, 9, 12, 10},  // past the capacity: whole further steps
        {4, 2, 4, 8, 5},    // just past
        {4, 2, 3, 4, 4},    // inside the capacity, past the count
        {4, 3, 1, 4, 3},    // inside the count
        {1, 0, 0, 1, 1},   {1, 1, 1, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " index " << c.index);
        DynamicArray<int> array(c.step);
        array.SetSize(c.count);
        Fill(array);
        // The write goes through the returned reference, which has to point into the block as it
        // is after any growth. Index 9 needs 10 slots, so the capacity becomes 12 and the count
        // 10.
        array.ElementAt(c.index) = 7;
        EXPECT_EQ(array.GetCapacity(), c.capacity);
        EXPECT_EQ(array.GetCount(), c.newCount);
        EXPECT_EQ(array[c.index], 7);
        for (int i = 0; i < c.count; ++i)
        {
            // Where the index lies inside the old count, as in the row with count 3 and index 1,
            // that element now holds 7 instead of its filled value.
            if (i != c.index)
            {
                EXPECT_EQ(array[i], 100 + i);
            }
        }
    }
}

TEST(DynamicArray, AddAppendsGrowingByAStep)
{
    DynamicArray<int> array(3);
    // Add returns the index of the new element. The fourth and seventh calls find the block full,
    // taking the capacity from 3 to 6 and then to 9.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(array.Add(i * 10), i);
    EXPECT_EQ(array.GetCount(), 7);
    EXPECT_EQ(array.GetCapacity(), 9);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(array[i], i * 10);
}

TEST(DynamicArray, AddOfItsOwnElementWhileGrowing)
{
    DynamicArray<String> array(2);
    array.Add("first");
    array.Add("second");
    array.Add(array[0]);  // the block is full: the source moves away during the add
    ASSERT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array[2], "first");
}

TEST(DynamicArray, FindIsLinearAndGivesTheFirstIndex)
{
    DynamicArray<int> array(4);
    for (int v : {5, 7, 5, 9})
        array.Add(v);
    EXPECT_EQ(array.Find(5), 0);
    EXPECT_EQ(array.Find(9), 3);
    EXPECT_EQ(array.Find(6), -1);

    // Slots past the count are not searched.
    array.SetSize(2);
    // The 9 still lies in slot 3 of the same block, so this fails if the search runs to the
    // capacity.
    EXPECT_EQ(array.Find(9), -1);
}

TEST(DynamicArray, FindStringWrapsFromTheStartIndex)
{
    DynamicArray<String> names(4);
    for (const char* name : {"hill", "tree", "rock", "tree", "Hill"})
        names.Add(name);

    struct Case
    {
        int start;
        const char* text;
        int index;
    };
    // The search goes from the start index to the end and then on from the beginning: from 4 it
    // passes "Hill" and wraps round to the "tree" at 1. Comparison is case-sensitive, so "HILL"
    // matches neither spelling. A start index outside the array, such as -3 or 99, still gets the
    // list searched.
    const Case cases[] = {
        {0, "tree", 1},  {2, "tree", 3},  {4, "tree", 1},  {3, "hill", 0},  {0, "Hill", 4},
        {0, "HILL", -1}, {2, "bush", -1}, {-3, "tree", 1}, {99, "rock", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " from " << c.start);
        EXPECT_EQ(names.FindString(c.start, c.text), c.index);
    }
    // With no elements there is nothing to wrap round to, and the search must still end.
    DynamicArray<String> none(2);
    EXPECT_EQ(none.FindString(0, "tree"), -1);
}

TEST(DynamicArray, CopyIsIndependent)
{
    DynamicArray<String> array(2);
    array.Add("a");
    array.Add("b");
    array.Add("c");
    DynamicArray<String> copy(array);
    copy[0] = "changed";
    EXPECT_EQ(array[0], "a");
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetCapacity(), 4);

    DynamicArray<String> assigned(8);
    assigned = array;
    // Assignment takes over the source's capacity, 4 for three elements at step 2, and does not
    // keep the 8 slots the target began with.
    EXPECT_EQ(assigned.GetCapacity(), 4);
    EXPECT_EQ(assigned[2], "c");
}

TEST(DynamicArray, RangeForVisitsTheElementsInUse)
{
    DynamicArray<int> array(8);
    for (int v : {1, 2, 3})
        array.Add(v);
    int sum = 0;
    for (int v : array)
        sum += v;
    // Eight slots are allocated and three used; the iteration has to stop at the count, as the
    // other five were never given a value.
    EXPECT_EQ(sum, 6);
}

TEST(DynamicArray, BeingModifiedFlag)
{
    DynamicArray<int> array(4);
    array.SetBeingModified(true);
    EXPECT_TRUE(array.IsBeingModified());
    array.SetBeingModified(false);
    EXPECT_FALSE(array.IsBeingModified());
}
