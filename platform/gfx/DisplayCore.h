// State shared by a display and its surfaces (private to the graphics layer): the presenter, the
// live surfaces, video-memory use and the mode. Surfaces keep it alive; the display owns the presenter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Presenter.h"

namespace platform::gfx
{
class Surface;

namespace detail
{
struct DisplayCore
{
    std::unique_ptr<Presenter> presenter;
    std::vector<Surface*> surfaces;
    Surface* primary = nullptr;
    uint64_t videoTotal = 0;
    uint64_t videoUsed = 0;
    bool fullscreen = false;
    bool modeSet = false;
    int modeWidth = 0;
    int modeHeight = 0;

    // Shows the visible part of the primary: all of it in full screen, the client area in a window.
    void ShowPrimary(const Surface& primary);
};
}  // namespace detail
}  // namespace platform::gfx
