// The SDL2 presenter: shows frames in the game window through an SDL renderer, scaled to the window
// with the aspect kept (black bars), nearest sampling. It must go before the window does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform::gfx
{
class SdlPresenter : public Presenter
{
public:
    // Null when the window has no usable renderer.
    static std::unique_ptr<SdlPresenter> Create(WindowHandle window);
    ~SdlPresenter() override;

    void Present(const PixelView& frame) override;
    Size ClientSize() const override;
    Size DesktopSize() const override;
    void SetFullscreen(bool fullscreen) override;

private:
    SdlPresenter(SDL_Window* window, SDL_Renderer* renderer, bool ownsRenderer)
        : mWindow(window), mRenderer(renderer), mbOwnsRenderer(ownsRenderer)
    {
    }
    bool PrepareTexture(const PixelView& frame, uint32_t sdlFormat);

    SDL_Window* mWindow;
    SDL_Renderer* mRenderer;
    bool mbOwnsRenderer;
    SDL_Texture* mTexture = nullptr;
    int mTextureWidth = 0;
    int mTextureHeight = 0;
    uint32_t mTextureFormat = 0;
    std::vector<uint32_t> mConverted;  // palettised frames expanded to 32 bits
};
}  // namespace platform::gfx
