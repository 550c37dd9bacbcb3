// The main window of the program: making and destroying it, the window procedure that hands each
// message to the renderer, the application or the input, and the message pump.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window/Window.h"

class Input;

// What the window procedure reaches of the application.
class WindowClient
{
public:
    virtual ~WindowClient() = default;
    // The renderer sees every message first: true when it handled the message; `failed` when it
    // failed (the renderer is then shut down and the program quits).
    virtual bool FilterMessage(const platform::WindowMessage& message, bool& failed) = 0;
    virtual void ShutDownRenderer() = 0;
    virtual void OnActivateApp(bool active) = 0;
    // The music device finished a track (status 1: successfully).
    virtual void OnTrackEnded(uint32_t device, int32_t status) = 0;
    // The window was closed, by the player or the window manager: the program must end.
    virtual void RequestQuit() = 0;
    virtual Input* GetInput() = 0;
};

// Classes of windows are a Win32 notion: there is nothing to register; always succeeds.
bool RegisterWindowClass();

// The main window "Kestrune": full screen over the desktop, or a window whose client area is the
// screen size (640x480, or 320x240 at low resolution). Null after the log line on failure. The
// window takes over the event journal of the window a restart destroyed.
std::unique_ptr<platform::Window> CreateMainWindow(bool fullScreen, bool lowResolution);
// Removes the key filter and destroys the window; for a restart its event journal is kept for the
// next window.
void DestroyMainWindow(std::unique_ptr<platform::Window>& window, bool restarting = false);

void WindowProc(WindowClient& client, platform::Window& window, const platform::WindowMessage& message);
// Hands every waiting message to the window procedure; never waits.
void PumpMessages(WindowClient& client, platform::Window& window);
// Drops every queued mouse and keyboard message.
void FlushInputMessages(platform::Window& window);
// The system-key filter is on while the program is active.
void SetKeyboardHook(platform::Window& window, bool install);
void CaptureMouse(platform::Window& window);

// The window's part of a change of activation: in full screen the window is restored when the
// program becomes active and minimised when it stops being active.
void ActivateMainWindow(platform::Window& window, bool fullScreen, bool active);
