/*
 * Opens and destroys the platform window and routes its messages. PumpMessages drains the queue
 * into WindowProc, which offers each message to the client's filter first, handles activation,
 * finished tracks and closing itself, and leaves the rest to the input. Two variables outlive a
 * single window: the flag of a failed renderer, and the journal that passes from a window
 * destroyed for a restart to the next one opened.
 */
#include "app/MainWindow.h"

#include <optional>

#include "core/Debugger.h"
#include "core/Input.h"

using platform::WindowMessage;
using platform::WindowMessageType;

namespace
{
// Never cleared, so the shutdown and the quit request happen once however many later messages
// fail.
bool gRendererFailed = false;
// The journal between the window a restart destroys and the next one.
std::optional<platform::JournalCarry> gRestartJournal;
}  // namespace

bool RegisterWindowClass()
{
    return true;
}

std::unique_ptr<platform::Window> CreateMainWindow(bool fullScreen, bool lowResolution)
{
    platform::WindowDesc desc;
    desc.mTitle = "Kestrune";
    desc.mWidth = lowResolution ? 320 : 640;
    desc.mHeight = lowResolution ? 240 : 480;
    desc.mbFullScreen = fullScreen;
    std::string error;
    std::unique_ptr<platform::Window> window =
        platform::Window::Open(desc, error, gRestartJournal ? &*gRestartJournal : nullptr);
    // Dropped whether or not the window opened, so a journal is offered to one attempt only. Open
    // has returned by now and the pointer into it is no longer passed on.
    gRestartJournal.reset();
    if (!error.empty())
        LogLine(error);
    if (!window)
    {
        LogLine("CreateWindow() failed with error = 0(0x0)");
        return nullptr;
    }
    // A window (not full screen) is visible as soon as it is made.
    if (!fullScreen)
        window->Show();
    return window;
}

void DestroyMainWindow(std::unique_ptr<platform::Window>& window, bool restarting)
{
    if (!window)
        return;
    // The journal must be taken while the window still exists; emplace replaces any journal left
    // from before.
    if (restarting)
        window->HandOverJournal(gRestartJournal.emplace());
    SetKeyboardHook(*window, false);
    // Also nulls the caller's pointer, so a second call returns at the top.
    window.reset();
}

void WindowProc(WindowClient& client, platform::Window& window, const WindowMessage& message)
{
    bool failed = false;
    const bool handled = client.FilterMessage(message, failed);
    if (failed)
    {
        if (!gRendererFailed)
        {
            gRendererFailed = true;
            client.ShutDownRenderer();
            client.RequestQuit();
        }
        // A failed message goes no further, whatever the filter returned, and this holds for later
        // failures too.
        return;
    }
    if (handled)
        return;
    switch (message.mType)
    {
    case WindowMessageType::Activate:
        SetKeyboardHook(window, message.mCode != 0);
        client.OnActivateApp(message.mCode != 0);
        return;
    // For this message mCode carries the device and mX the status.
    case WindowMessageType::TrackEnded: client.OnTrackEnded(message.mCode, message.mX); return;
    case WindowMessageType::Close: client.RequestQuit(); return;
    default:
        // Without an input object the message is simply dropped.
        if (Input* input = client.GetInput())
            input->HandleMessage(message);
        return;
    }
}

void PumpMessages(WindowClient& client, platform::Window& window)
{
    window.BeginFrame();
    WindowMessage message;
    // Messages handled here may request a quit, yet the loop still runs until the queue is empty.
    while (window.PeekMessage(message))
        WindowProc(client, window, message);
}

void FlushInputMessages(platform::Window& window)
{
    window.FlushInput();
}

void SetKeyboardHook(platform::Window& window, bool install)
{
    window.SetKeyFilter(install);
}

void CaptureMouse(platform::Window& window)
{
    window.SetMouseCapture(true);
}

void ActivateMainWindow(platform::Window& window, bool fullScreen, bool active)
{
    // A windowed program keeps its window as it is when activation changes.
    if (!fullScreen)
        return;
    if (active)
        window.Restore();
    else
        window.Minimize();
}
