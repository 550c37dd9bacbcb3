// Shows finished frames in the game window. The display hands every change of the visible picture to
// its presenter; backends: SDL2 (a window) and null (keeps the last frame in memory).
#pragma once

#include <memory>

#include "platform/gfx/PixelView.h"
#include "platform/gfx/WindowHandle.h"

namespace platform::gfx
{
struct Size
{
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

class Presenter
{
public:
    virtual ~Presenter() = default;

    // Shows `frame` scaled to the window, aspect kept. The frame is only read during the call.
    virtual void Present(const PixelView& frame) = 0;
    // Size of the window's client area; what a windowed primary surface shows of itself.
    virtual Size ClientSize() const = 0;
    // Size of the desktop the window lives on.
    virtual Size DesktopSize() const = 0;
    // Full screen (the frame scaled over the whole screen) or a plain window.
    virtual void SetFullscreen(bool fullscreen) = 0;
};

// The SDL presenter for a real window; the null presenter when QUORRIN_VIDEO=null or there is no window.
std::unique_ptr<Presenter> CreatePresenter(WindowHandle window);
}  // namespace platform::gfx
