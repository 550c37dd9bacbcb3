/*
 * Shows frames in an SDL window through one streaming texture. Present picks an SDL format for the
 * frame, expanding palettised pixels to 32 bits, uploads the result, and draws it centred on
 * black. The texture is kept between calls and rebuilt only when the frame's size or format
 * changes. The window belongs to the caller; the renderer is destroyed here only if Create made
 * it.
 */
#include "platform/gfx/SdlPresenter.h"

#include <SDL.h>

#include <algorithm>

#include "platform/gfx/PixelOps.h"

namespace platform::gfx
{
std::unique_ptr<SdlPresenter> SdlPresenter::Create(WindowHandle handle)
{
    SDL_Window* window = static_cast<SDL_Window*>(handle.native);
    if (!window)
        return nullptr;
    // An SDL window has at most one renderer, so an existing one is borrowed.
    if (SDL_Renderer* existing = SDL_GetRenderer(window))
        return std::unique_ptr<SdlPresenter>(new SdlPresenter(window, existing, false));
    // Index -1 takes the first driver that works; the software renderer is the second attempt.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer)
        return nullptr;
    return std::unique_ptr<SdlPresenter>(new SdlPresenter(window, renderer, true));
}

SdlPresenter::~SdlPresenter()
{
    // The texture goes first, since destroying a renderer also frees its textures. With a borrowed
    // renderer nothing else here would free it.
    if (mTexture)
        SDL_DestroyTexture(mTexture);
    if (mbOwnsRenderer)
        SDL_DestroyRenderer(mRenderer);
}

bool SdlPresenter::PrepareTexture(const PixelView& frame, uint32_t sdlFormat)
{
    if (mTexture && mTextureWidth == frame.width && mTextureHeight == frame.height &&
        mTextureFormat == sdlFormat)
        return true;
    if (mTexture)
        SDL_DestroyTexture(mTexture);
    mTexture =
        SDL_CreateTexture(mRenderer, sdlFormat, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    // mTexture is null after a failure, so the next frame tries again.
    if (!mTexture)
        return false;
    SDL_SetTextureScaleMode(mTexture, SDL_ScaleModeNearest);
    mTextureWidth = frame.width;
    mTextureHeight = frame.height;
    mTextureFormat = sdlFormat;
    return true;
}

void SdlPresenter::Present(const PixelView& frame)
{
    // Also keeps the aspect divisions below from dividing by zero.
    if (frame.width <= 0 || frame.height <= 0)
        return;
    const void* pixels = frame.pixels;
    int pitch = frame.pitch;
    uint32_t format = SDL_PIXELFORMAT_RGB565;
    switch (frame.format)
    {
    case PixelFormat::Rgb565: format = SDL_PIXELFORMAT_RGB565; break;
    // Alpha bits have no meaning on screen, so both 1555 layouts use the format without alpha, as
    // 4444 does below.
    case PixelFormat::Xrgb1555:
    case PixelFormat::Argb1555: format = SDL_PIXELFORMAT_RGB555; break;
    case PixelFormat::Argb4444: format = SDL_PIXELFORMAT_RGB444; break;
    case PixelFormat::Palette8:
    case PixelFormat::Palette4:
    {
        // SDL's RGB888 is a 32-bit pixel with an unused top byte, which matches the 0x00RRGGBB
        // words built below and the pitch of width * 4.
        format = SDL_PIXELFORMAT_RGB888;
        mConverted.resize(static_cast<std::size_t>(frame.width) * frame.height);
        const int bits = BitsPerPixel(frame.format);
        for (int y = 0; y < frame.height; ++y)
        {
            for (int x = 0; x < frame.width; ++x)
            {
                const uint32_t index = detail::ReadPixel(frame.Row(y), x, bits);
                uint32_t rgb = 0;
                // Indices beyond the palette, or all of them when none is attached, show as black.
                if (index < frame.palette.size())
                {
                    const PaletteEntry& e = frame.palette[index];
                    rgb = (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
                }
                mConverted[static_cast<std::size_t>(y) * frame.width + x] = rgb;
            }
        }
        pixels = mConverted.data();
        pitch = frame.width * 4;
        break;
    }
    }
    if (!PrepareTexture(frame, format))
        return;
    SDL_UpdateTexture(mTexture, nullptr, pixels, pitch);

    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(mRenderer, &outWidth, &outHeight);
    // Largest size of the frame's aspect that fits the output, centred.
    SDL_Rect target{0, 0, outWidth, outHeight};
    // Compares aspects by cross-multiplying, without fractions. A 640x480 frame on 1920x1080 gives
    // 921600 > 691200, so the width becomes 1080 * 640 / 480 = 1440 and x is 240.
    if (static_cast<int64_t>(outWidth) * frame.height > static_cast<int64_t>(outHeight) * frame.width)
        target.w = static_cast<int>(static_cast<int64_t>(outHeight) * frame.width / frame.height);
    else
        target.h = static_cast<int>(static_cast<int64_t>(outWidth) * frame.height / frame.width);
    target.x = (outWidth - target.w) / 2;
    target.y = (outHeight - target.h) / 2;

    // The clear paints the bars that the picture leaves uncovered.
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderCopy(mRenderer, mTexture, nullptr, &target);
    SDL_RenderPresent(mRenderer);
}

Size SdlPresenter::ClientSize() const
{
    Size size;
    SDL_GetWindowSize(mWindow, &size.width, &size.height);
    return size;
}

Size SdlPresenter::DesktopSize() const
{
    SDL_DisplayMode mode;
    // A failed lookup returns a negative index, which becomes display 0.
    const int index = std::max(0, SDL_GetWindowDisplayIndex(mWindow));
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0)
        return Size{1024, 768};
    return Size{mode.w, mode.h};
}

void SdlPresenter::SetFullscreen(bool fullscreen)
{
    const Uint32 flags = SDL_GetWindowFlags(mWindow);
    // The desktop full-screen flag has several bits, one shared with exclusive full screen, so the
    // whole mask is compared. If the state already matches, the window is left alone.
    if (fullscreen == ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP))
        return;
    if (fullscreen)
    {
        // Over the whole display first: where no window manager places it, the window keeps its
        // place when it grows.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(mWindow)), &bounds) == 0)
        {
            SDL_SetWindowPosition(mWindow, bounds.x, bounds.y);
            SDL_SetWindowSize(mWindow, bounds.w, bounds.h);
        }
    }
    SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
}  // namespace platform::gfx
