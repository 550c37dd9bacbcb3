/*
 * Feeds the pump from a queue in memory instead of a display, and gives a caught quit signal as a
 * close message ahead of anything queued.
 */
#include "platform/window/NullWindow.h"

#include <algorithm>

namespace platform
{
NullWindow::NullWindow(const WindowDesc& desc, Signals signals) : Window(desc)
{
    if (signals == Signals::Close)
        mQuitSignals.emplace();
}

void NullWindow::Show()
{
    if (mbShown)
        return;
    mbShown = true;
    InjectSystemMessage({WindowMessageType::Activate, 0, 0, 1, 0});
}

void NullWindow::WarpMouse(int x, int y)
{
    mWarpX = x;
    mWarpY = y;
}

bool NullWindow::PollSystem(WindowMessage& out)
{
    if (mQuitSignals && TakeQuitRequest())
    {
        out = {};
        out.mType = WindowMessageType::Close;
        return true;
    }
    if (mQueue.empty())
        return false;
    out = mQueue.front();
    mQueue.pop_front();
    return true;
}

void NullWindow::FlushSystemInput()
{
    // Keys are noted in queue order before the erase below, while their messages still exist.
    for (const WindowMessage& message : mQueue)
    {
        if (IsKeyboardMessage(message.mType))
            NoteFlushed(message);
    }
    // What is neither a mouse nor a keyboard message stays queued, in order.
    std::erase_if(mQueue, [](const WindowMessage& message)
                  { return IsMouseMessage(message.mType) || IsKeyboardMessage(message.mType); });
}
}  // namespace platform
