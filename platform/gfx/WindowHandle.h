// The game window as the graphics layer sees it: an opaque handle that the window layer hands over
// (for the SDL backend, the SDL_Window*). A null handle means no window.
#pragma once

namespace platform
{
class Window;
}

namespace platform::gfx
{
struct WindowHandle
{
    void* native = nullptr;

    explicit operator bool() const { return native != nullptr; }
};

// The handle of the game window: its SDL window for the SDL backend, null for the headless one.
WindowHandle HandleOf(Window& window);
}  // namespace platform::gfx
