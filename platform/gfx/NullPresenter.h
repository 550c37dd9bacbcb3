// The headless presenter: no window; keeps a copy of the last presented frame for tests to read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Palette.h"
#include "platform/gfx/Presenter.h"

namespace platform::gfx
{
class NullPresenter : public Presenter
{
public:
    explicit NullPresenter(Size client = {640, 480}, Size desktop = {1024, 768});

    void Present(const PixelView& frame) override;
    Size ClientSize() const override { return mClient; }
    Size DesktopSize() const override { return mDesktop; }
    void SetFullscreen(bool fullscreen) override { mbFullscreen = fullscreen; }

    void SetClientSize(Size client) { mClient = client; }
    bool IsFullscreen() const { return mbFullscreen; }
    int PresentCount() const { return mPresentCount; }
    // The last frame, rows packed (pitch = width x bytes per pixel; 4-bit rows rounded up to a byte).
    // Empty before the first present.
    PixelView LastFrame();

private:
    Size mClient;
    Size mDesktop;
    bool mbFullscreen = false;
    int mPresentCount = 0;
    std::vector<uint8_t> mPixels;
    std::vector<PaletteEntry> mPalette;
    PixelView mFrame;
};
}  // namespace platform::gfx
