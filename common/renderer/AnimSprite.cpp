/*
 * Keeps a strip of bitmap pointers, steps an index through it and blits the chosen frame onto the
 * back buffer, clipped by hand. The timed kind checks the clock inside Draw, so its animation
 * moves on only when it is drawn or Advance is called.
 */
#include "common/renderer/AnimSprite.h"

#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "platform/sys/Clock.h"

namespace gfx = platform::gfx;

void AnimSprite::Reset()
{
    mFrames.SetSize(0);
    mCurrentFrame = 0;
    mbLoop = false;
}

void AnimSprite::SetFrames(int count, const char* const* bitmapNames)
{
    Reset();
    // A null name array leaves the strip empty, since the condition tests it too.
    for (int i = 0; i < count && bitmapNames; ++i)
    {
        AddFrame(bitmapNames[i]);
    }
}

void AnimSprite::AddFrame(const char* bitmapName)
{
    // The bitmap manager keeps an empty surface for a bitmap it could not load: no frame either.
    Surface* bitmap = TheRenderer().GetBitmap(bitmapName);
    if (!bitmap || !bitmap->mSurface)
    {
        return;
    }
    bitmap->SetColorKeyColor(0, 0, 0, 0);
    mFrames.Add(bitmap);
}

// Without looping the index may reach count, one past the end, which marks the strip as finished:
// three frames return true, true, then false.
bool AnimSprite::NextFrame()
{
    const auto count = static_cast<uint32_t>(mFrames.GetCount());
    if (count == 0)
    {
        return false;
    }
    if (mbLoop)
    {
        mCurrentFrame = (mCurrentFrame + 1) % count;
        return true;
    }
    if (mCurrentFrame < count)
    {
        ++mCurrentFrame;
    }
    return mCurrentFrame != count;
}

bool AnimSprite::Draw(void*, int x, int y)
{
    const auto count = static_cast<uint32_t>(mFrames.GetCount());
    Renderer& renderer = TheRenderer();
    Surface* target = renderer.GetBackBufferSurface();
    if (count == 0 || !target)
    {
        return false;
    }
    // A finished strip keeps showing its last frame.
    Surface* frame = mFrames[static_cast<int>(mCurrentFrame < count ? mCurrentFrame : count - 1)];
    if (!frame)
    {
        return false;
    }
    gfx::Rect source{0, 0, frame->mWidth, frame->mHeight};
    gfx::Rect dest{x, y, x + frame->mWidth, y + frame->mHeight};
    // The screen is the back buffer.
    const int screenWidth = target->mWidth;
    const int screenHeight = target->mHeight;
    if (dest.left < 0)
    {
        // Moves the source edge by the amount cut off, so the picture is cropped and not squeezed:
        // x = -5 starts the source at column 5.
        source.left -= dest.left;
        dest.left = 0;
    }
    if (dest.top < 0)
    {
        source.top -= dest.top;
        dest.top = 0;
    }
    if (dest.right > screenWidth)
    {
        source.right -= dest.right - screenWidth;
        dest.right = screenWidth;
    }
    if (dest.bottom > screenHeight)
    {
        source.bottom -= dest.bottom - screenHeight;
        dest.bottom = screenHeight;
    }
    // A frame wholly off the screen comes out of the clipping with an empty or inverted rectangle.
    if (dest.right <= dest.left || dest.bottom <= dest.top)
    {
        return false;
    }
    return frame->BlitFromRectToRect(source, *target, dest, Surface::kBlitPlain);
}

void TimedAnimSprite::Advance()
{
    const uint32_t now = platform::GetTickCount();
    // Compared as a signed difference, so that the tick count may wrap.
    if (mbRunning && static_cast<int32_t>(now - mNextChange) > 0)
    {
        // Steps before asking for the next time, so an overridden NextFrameTime sees the new
        // frame.
        StepFrame();
        // Counted from now, so a long pause costs one step and no burst of catching up.
        mNextChange = NextFrameTime(now);
    }
}

bool TimedAnimSprite::Draw(void* unused, int x, int y)
{
    Advance();
    return AnimSprite::Draw(unused, x, y);
}
