// The window backend without a display: system messages come only from InjectSystemMessage, and, where
// asked for, from TERM and INT, and window operations are remembered for the caller to inspect.
#pragma once

#include <deque>
#include <optional>

#include "platform/sys/QuitSignals.h"
#include "platform/window/Window.h"

namespace platform
{
class NullWindow : public Window
{
public:
    enum class Signals
    {
        Ignored,
        // TERM and INT are caught while the window lives, and each is a close message, as the close of a
        // system window is: the program quits as from its menu.
        Close,
    };

    explicit NullWindow(const WindowDesc& desc, Signals signals = Signals::Ignored);

    // Queues a message as if the system had sent it.
    void InjectSystemMessage(const WindowMessage& message) { mQueue.push_back(message); }

    bool HasDisplay() const override { return false; }
    void GetClientSize(int& width, int& height) const override
    {
        width = Desc().mWidth;
        height = Desc().mHeight;
    }
    // The first show activates the program, as a shown window would be.
    void Show() override;
    void Minimize() override { mbMinimized = true; }
    void Restore() override { mbMinimized = false; }
    void SetMouseCapture(bool capture) override { mbCaptured = capture; }
    void WarpMouse(int x, int y) override;
    void ShowCursor(bool show) override { mbCursorShown = show; }

    bool IsShown() const { return mbShown; }
    bool IsMinimized() const { return mbMinimized; }
    bool IsCaptured() const { return mbCaptured; }
    bool IsCursorShown() const { return mbCursorShown; }
    int WarpX() const { return mWarpX; }
    int WarpY() const { return mWarpY; }

protected:
    bool PollSystem(WindowMessage& out) override;
    void FlushSystemInput() override;

private:
    std::deque<WindowMessage> mQueue;
    std::optional<QuitSignalCatch> mQuitSignals;
    bool mbShown = false;
    bool mbMinimized = false;
    bool mbCaptured = false;
    bool mbCursorShown = true;
    int mWarpX = 0;
    int mWarpY = 0;
};
}  // namespace platform
