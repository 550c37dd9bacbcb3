/*
 * Turns a window's contents into 8-bit RGB triples. GrabWindow asks SDL for the X display and
 * window and has the server send an image, and Channel unpacks each pixel by that image's own
 * colour masks, so callers need not know the display's depth or channel order.
 */
#include "tests/gfx/XScreenshot.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gfxtest
{
namespace
{
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    // An empty mask has shift 0 and leaves max at 0, which must not reach the division.
    const unsigned long max = mask >> ShiftOf(mask);
    if (max == 0)
        return 0;
    // Scales to 0..255 and truncates: 16 in a 5-bit channel gives 16 * 255 / 31 = 131.
    return static_cast<uint8_t>(((pixel & mask) >> ShiftOf(mask)) * 255 / max);
}
}  // namespace

bool GrabWindow(SDL_Window* window, int width, int height, std::vector<Rgb>& out)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    // Waits until the server has handled what this connection sent, so that drawing is in the
    // image.
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    out.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            out[static_cast<std::size_t>(y) * width + x] =
                Rgb{Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                    Channel(pixel, image->blue_mask)};
        }
    XDestroyImage(image);
    return true;
}
}  // namespace gfxtest
