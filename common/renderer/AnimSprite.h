// A short strip of bitmaps drawn one at a time onto the back buffer at a screen position; the timed kind
// steps to its next bitmap by the clock (the game's animated mouse cursors).
#pragma once

#include <cstdint>

#include "core/DynamicArray.h"

class Surface;

class AnimSprite
{
public:
    AnimSprite() = default;
    virtual ~AnimSprite() = default;

    // Forgets the frames (not the bitmaps, which belong to the bitmap manager); frame 0, no looping.
    void Reset();
    void SetFrames(int count, const char* const* bitmapNames);
    // The bitmap of a name, keyed on black, as the next frame; a name the bitmap manager cannot give is
    // skipped.
    void AddFrame(const char* bitmapName);
    // The next frame: wraps when looping, else stops past the last (false from then on). False without
    // frames.
    bool NextFrame();
    // Blits the current frame (the last one past the end) with its top-left corner at (x, y), cut to the
    // screen. False without frames or when nothing of it is on the screen.
    virtual bool Draw(void* unused, int x, int y);

    int GetFrameCount() const { return mFrames.GetCount(); }

    DynamicArray<Surface*> mFrames{1};
    uint32_t mCurrentFrame = 0;
    bool mbLoop = false;
};

class TimedAnimSprite : public AnimSprite
{
public:
    virtual uint32_t NextFrameTime(uint32_t now) { return now + mInterval; }
    virtual bool StepFrame() { return AnimSprite::NextFrame(); }
    // Steps one frame once the tick count has passed the next change.
    void Advance();
    bool Draw(void* unused, int x, int y) override;

    uint32_t mNextChange = 0;
    uint32_t mInterval = 0;
    bool mbRunning = true;
};
