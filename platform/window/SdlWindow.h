// The SDL window backend: a real window, full screen as a desktop-sized window with the logical
// screen scaled into it, or a window whose client area is exactly the logical screen.
#pragma once

#include <memory>
#include <string>

#include "platform/window/Window.h"

struct SDL_Window;

namespace platform
{
// Null (with `error` saying why) when SDL's video cannot start or the window cannot be made.
std::unique_ptr<Window> OpenSdlWindow(const WindowDesc& desc, std::string& error);

// The SDL window behind a window of the SDL backend (null for other backends), for the
// presentation of frames.
SDL_Window* GetSdlWindow(Window& window);

// True when SDL's video can start here (a display exists).
bool DisplayAvailable();
}  // namespace platform
