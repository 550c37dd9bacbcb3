// The renderer's silent trace: draws that the device refuses are noted here, never printed, so that a frame
// goes on without a log line per failed draw. Holds the count and the last text (a literal, so that noting
// allocates nothing).
#pragma once

#include <cstdint>

class RendererTrace
{
public:
    void Note(const char* text)
    {
        ++mCount;
        mLast = text;
    }
    uint32_t GetCount() const { return mCount; }
    // The last text noted; empty before any.
    const char* GetLast() const { return mLast; }
    void Clear()
    {
        mCount = 0;
        mLast = "";
    }

private:
    uint32_t mCount = 0;
    const char* mLast = "";
};
