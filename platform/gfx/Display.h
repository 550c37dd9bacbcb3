// The display device: its modes, full screen or windowed use, and the factory of surfaces and
// palettes, with the video-memory figures and the surface-loss test hook.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/Palette.h"
#include "platform/gfx/Presenter.h"
#include "platform/gfx/Result.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/SurfaceDesc.h"

namespace platform::gfx
{
namespace detail
{
struct DisplayCore;
}

struct DisplayMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    PixelFormat format = PixelFormat::Rgb565;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

struct DisplayDevice
{
    std::string description;
    bool isPrimary = false;
};

class Display
{
public:
    static constexpr uint32_t kDefaultVideoMemory = 64u << 20;

    explicit Display(std::unique_ptr<Presenter> presenter);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The display for the game window, with the presenter that QUORRIN_VIDEO and the window call for.
    static std::unique_ptr<Display> Create(WindowHandle window);
    // The display devices there are: the primary only.
    static std::vector<DisplayDevice> EnumerateDevices();

    // 320x240, 640x480, 800x600 and 1024x768, each 16 bits 5-6-5.
    std::span<const DisplayMode> Modes() const;
    // The desktop: its real size, reported as 16 bits 5-6-5.
    DisplayMode DesktopMode() const;
    // The mode set in full screen, else the desktop.
    DisplayMode CurrentMode() const;

    Result SetCooperativeLevel(bool fullscreen);
    bool IsFullscreen() const;
    // Full screen only; the mode must be one of Modes().
    Result SetDisplayMode(int width, int height, int bitsPerPixel);
    Result RestoreDisplayMode();

    // A surface from its description; a flipping primary comes with its back buffer attached, a mip
    // chain with its levels. Video memory asked for is counted and may run out; without a placement
    // the surface goes to video memory while it fits.
    Result CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out);
    Result CreateClipper(std::shared_ptr<Clipper>& out);
    Result CreatePalette(uint32_t caps, std::span<const PaletteEntry> entries, std::shared_ptr<Palette>& out);

    // Video memory for surfaces with `caps`: total and free bytes; non-local (AGP) memory is 0.
    Result GetAvailableVideoMemory(uint32_t caps, uint32_t& total, uint32_t& free) const;

    Presenter* GetPresenter() const;

    // Test hooks: every surface in video memory becomes lost; a smaller video memory.
    void LoseSurfaces();
    void SetVideoMemoryTotal(uint32_t bytes);

private:
    std::shared_ptr<detail::DisplayCore> mCore;
};
}  // namespace platform::gfx
