// Keeps blits into a surface (the windowed primary) inside the window's client area: with a clipper
// attached, a destination rectangle may leave the surface and only its visible part is written.
#pragma once

#include "platform/gfx/Result.h"
#include "platform/gfx/WindowHandle.h"

namespace platform::gfx
{
class Clipper
{
public:
    // The window whose client area bounds the blits; the display's presenter reports its size.
    Result SetWindow(WindowHandle window)
    {
        if (!window)
            return Result::InvalidParams;
        mWindow = window;
        return Result::Ok;
    }
    WindowHandle Window() const { return mWindow; }

private:
    WindowHandle mWindow;
};
}  // namespace platform::gfx
