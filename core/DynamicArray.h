// A growable array that allocates in whole grow steps. The capacity is always a non-zero multiple of
// the step, and it changes only when a resize crosses a step boundary, so slots between the count and
// the capacity keep whatever they held before.
#pragma once

#include <cassert>

#include "core/String.h"

template <typename T>
class DynamicArray
{
public:
    // Allocates one step at once. A step below 1 counts as 1.
    explicit DynamicArray(int growStep = 1)
        : mData(new T[growStep < 1 ? 1 : growStep]),
          mCapacity(growStep < 1 ? 1 : growStep),
          mCount(0),
          mGrowStep(growStep < 1 ? 1 : growStep)
    {
    }

    DynamicArray(const DynamicArray& other)
        : mData(new T[other.mCapacity]),
          mCapacity(other.mCapacity),
          mCount(other.mCount),
          mGrowStep(other.mGrowStep)
    {
        for (int i = 0; i < mCount; ++i)
            mData[i] = other.mData[i];
    }

    DynamicArray& operator=(const DynamicArray& other)
    {
        if (this != &other)
        {
            T* fresh = new T[other.mCapacity];
            for (int i = 0; i < other.mCount; ++i)
                fresh[i] = other.mData[i];
            delete[] mData;
            mData = fresh;
            mCapacity = other.mCapacity;
            mCount = other.mCount;
            mGrowStep = other.mGrowStep;
        }
        return *this;
    }

    virtual ~DynamicArray() { delete[] mData; }

    // Sets the count; a negative count is 0. Reallocates only when the step-rounded capacity changes,
    // keeping the first min(n, count) elements.
    void SetSize(int n)
    {
        if (n < 0)
            n = 0;
        const int blocks = n == 0 ? 1 : (n - 1) / mGrowStep + 1;
        const int capacity = mGrowStep * blocks;
        if (capacity != mCapacity)
            Reallocate(capacity, n < mCount ? n : mCount);
        mCount = n;
    }

    // Element i, growing by whole steps when i lies beyond the capacity and raising the count to
    // i + 1 when i lies beyond it. Elements skipped over are not initialised.
    T& ElementAt(int i)
    {
        assert(i >= 0);
        if (i >= mCapacity)
            Reallocate(mCapacity + ((i - mCapacity) / mGrowStep + 1) * mGrowStep, mCount);
        if (i + 1 > mCount)
            mCount = i + 1;
        return mData[i];
    }

    // Appends a copy of the value (growing by one step when full); returns its index.
    int Add(const T& value)
    {
        if (mCount < mCapacity)
        {
            mData[mCount] = value;
            return mCount++;
        }
        const T copy(value);  // the value may live in the block about to be replaced
        ElementAt(mCount) = copy;
        return mCount - 1;
    }

    // Index of the first element equal to the value, or -1.
    int Find(const T& value) const
    {
        for (int i = 0; i < mCount; ++i)
        {
            if (mData[i] == value)
                return i;
        }
        return -1;
    }

    // Index of the text, searching from `start` to the end and then from 0 up to `start`; -1 when
    // absent. A start outside the elements in use counts as 0.
    int FindString(int start, const String& text) const
    {
        if (start < 0 || start >= mCount)
            start = 0;
        for (int i = start; i < mCount; ++i)
        {
            if (mData[i] == text)
                return i;
        }
        for (int i = 0; i < start; ++i)
        {
            if (mData[i] == text)
                return i;
        }
        return -1;
    }

    // Unchecked: callers index below the count themselves.
    T& operator[](int i) { return mData[i]; }
    const T& operator[](int i) const { return mData[i]; }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    int GetGrowStep() const { return mGrowStep; }

    // Set by owners while they rebuild the contents.
    bool IsBeingModified() const { return mbBeingModified; }
    void SetBeingModified(bool modified) { mbBeingModified = modified; }

private:
    void Reallocate(int capacity, int keep)
    {
        T* fresh = new T[capacity];
        for (int i = 0; i < keep; ++i)
            fresh[i] = mData[i];
        delete[] mData;
        mData = fresh;
        mCapacity = capacity;
    }

    T* mData;
    int mCapacity;
    int mCount;
    int mGrowStep;
    bool mbBeingModified = false;
};
