/*
 * Wraps the SDL window behind a Window, without owning it.
 */
#include "platform/gfx/WindowHandle.h"

#include "platform/window/SdlWindow.h"

namespace platform::gfx
{
WindowHandle HandleOf(Window& window)
{
    return WindowHandle{GetSdlWindow(window)};
}
}  // namespace platform::gfx
