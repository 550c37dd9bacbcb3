/*
 * Opens an SDL window and serves the pump from SDL's event queue. One event can become several
 * messages, so they wait in a small buffer that PollSystem hands out one by one and refills only
 * once it is used up; FlushSystemInput therefore has to clear that buffer as well as SDL's queue.
 * Mouse positions and warps go through a mapping built anew from the current window size. Opening
 * takes one count of SDL's video subsystem, which the window's destructor gives back.
 */
#include "platform/window/SdlWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/window/SdlTranslate.h"

namespace platform
{
namespace
{
class SdlWindow : public Window
{
public:
    SdlWindow(const WindowDesc& desc, SDL_Window* window) : Window(desc), mWindow(window) {}

    ~SdlWindow() override
    {
        SDL_CaptureMouse(SDL_FALSE);
        // The window has to go before the video subsystem it belongs to.
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SDL_Window* Native() const { return mWindow; }

    bool HasDisplay() const override { return true; }
    void GetClientSize(int& width, int& height) const override
    {
        SDL_GetWindowSize(mWindow, &width, &height);
    }
    void Show() override
    {
        SDL_ShowWindow(mWindow);
        SDL_RaiseWindow(mWindow);
    }
    void Minimize() override { SDL_MinimizeWindow(mWindow); }
    void Restore() override { SDL_RestoreWindow(mWindow); }
    void SetMouseCapture(bool capture) override { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }
    void WarpMouse(int x, int y) override
    {
        int windowX = 0, windowY = 0;
        Mapping().ToWindow(x, y, windowX, windowY);
        SDL_WarpMouseInWindow(mWindow, windowX, windowY);
    }
    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

protected:
    bool PollSystem(WindowMessage& out) override
    {
        // Some events translate to no message, so this reads on until one does or SDL's queue is
        // empty.
        while (mPendingNext >= mPendingCount)
        {
            SDL_Event event;
            if (!SDL_PollEvent(&event))
                return false;
            mPendingNext = 0;
            mPendingCount = TranslateSdlEvent(event, Mapping(), mTranslate, mPending);
        }
        out = mPending[mPendingNext++];
        return true;
    }

    void FlushSystemInput() override
    {
        // Translated messages not yet taken go first, in order.
        for (int i = mPendingNext; i < mPendingCount; ++i)
        {
            if (IsKeyboardMessage(mPending[i].mType))
                NoteFlushed(mPending[i]);
        }
        // The rest is packed to the front in place; `kept` never passes `i`, so no entry is
        // overwritten before it is read.
        int kept = 0;
        for (int i = mPendingNext; i < mPendingCount; ++i)
        {
            if (!IsMouseMessage(mPending[i].mType) && !IsKeyboardMessage(mPending[i].mType))
                mPending[kept++] = mPending[i];
        }
        mPendingNext = 0;
        mPendingCount = kept;

        // SDL_PeepEvents does not gather new events itself, so without this the latest input would
        // survive the flush.
        SDL_PumpEvents();
        SDL_Event event;
        WindowMessage flushed[kMaxMessagesPerEvent];
        // By SDL's event numbers this range also takes in key-up and text editing. Events are
        // taken out singly because each key has to reach NoteFlushed.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) > 0)
        {
            const int count = TranslateSdlEvent(event, Mapping(), mTranslate, flushed);
            for (int i = 0; i < count; ++i)
                NoteFlushed(flushed[i]);
        }
        // Mouse events leave the key state alone, so they are dropped untranslated.
        SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    }

private:
    ScreenMapping Mapping() const
    {
        ScreenMapping mapping;
        SDL_GetWindowSize(mWindow, &mapping.mWindowWidth, &mapping.mWindowHeight);
        mapping.mLogicalWidth = Desc().mWidth;
        mapping.mLogicalHeight = Desc().mHeight;
        return mapping;
    }

    SDL_Window* mWindow;
    TranslateState mTranslate;
    WindowMessage mPending[kMaxMessagesPerEvent];
    int mPendingCount = 0;
    int mPendingNext = 0;
};

bool StartVideo(std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = std::string("SDL video could not start: ") + SDL_GetError();
        return false;
    }
    return true;
}
}  // namespace

std::unique_ptr<Window> OpenSdlWindow(const WindowDesc& desc, std::string& error)
{
    // Activation decides minimising; SDL must not do it on its own.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!StartVideo(error))
        return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    int x = 100, y = 100, width = desc.mWidth, height = desc.mHeight;
    if (desc.mbFullScreen)
    {
        // Made at the size and place of the whole display: where no window manager moves it, a
        // window made smaller and centred keeps its first position when it grows.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0)
        {
            x = bounds.x, y = bounds.y, width = bounds.w, height = bounds.h;
        }
        else
        {
            // Without the bounds SDL chooses the place, and the size stays the logical one.
            x = y = SDL_WINDOWPOS_UNDEFINED;
        }
    }
    SDL_Window* window = SDL_CreateWindow(desc.mTitle.c_str(), x, y, width, height, flags);
    if (!window)
    {
        error = std::string("SDL_CreateWindow failed: ") + SDL_GetError();
        // No SdlWindow exists yet to give back the video subsystem, so it is done here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_DisableScreenSaver();
    // Printable characters reach the pump through text events; key events give only the control
    // characters.
    SDL_StartTextInput();
    return std::make_unique<SdlWindow>(desc, window);
}

SDL_Window* GetSdlWindow(Window& window)
{
    SdlWindow* sdl = dynamic_cast<SdlWindow*>(&window);
    return sdl ? sdl->Native() : nullptr;
}

bool DisplayAvailable()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // SDL counts its starts, so this undoes just the one above and leaves an open window's video
    // running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}
}  // namespace platform
