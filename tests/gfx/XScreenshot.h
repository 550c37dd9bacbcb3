// Reads a window's pixels back through the X server, as a screenshot would.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace gfxtest
{
struct Rgb
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// The top-left width x height pixels of an SDL window on an X display, rows top first. False when the
// window is not on X or cannot be read.
bool GrabWindow(SDL_Window* window, int width, int height, std::vector<Rgb>& out);
}  // namespace gfxtest
