/*
 * Picks a backend and runs the message pump on top of it. PeekMessage draws from NextMessage,
 * which tries posted messages first and then the journal or the system, and updates the key state
 * before Swallow judges the message. FlushInput clears waiting input from the same sources but
 * still applies its key events. System messages are recorded under the frame BeginFrame last
 * reached, so a replay depends on frames being counted the same way.
 */
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/window/KeyboardFilter.h"
#include "platform/window/NullWindow.h"
#include "platform/window/SdlWindow.h"

namespace platform
{
Window::Window(const WindowDesc& desc) : mDesc(desc) {}

Window::~Window() = default;

std::unique_ptr<Window> Window::Open(const WindowDesc& desc, std::string& error, JournalCarry* carried)
{
    error.clear();
    const char* video = std::getenv("QUORRIN_VIDEO");
    std::unique_ptr<Window> window;
    // SDL turns TERM and INT into a close of its window; without it the null window does, while it lives.
    if (video && std::strcmp(video, "null") == 0)
        window = std::make_unique<NullWindow>(desc, NullWindow::Signals::Close);
    else
        window = OpenSdlWindow(desc, error);
    if (!window)
        return nullptr;
    if (carried && carried->mJournal.GetMode() != EventJournal::Mode::Off)
    {
        // The new window's own journal is still off, so after the swap the carry holds one that is
        // off.
        window->mJournal.Swap(carried->mJournal);
        window->mFrame = carried->mFrame;
    }
    else if (const char* journal = std::getenv("QUORRIN_JOURNAL"))
    {
        // A bad setting leaves the journal off; the run goes on.
        if (!window->mJournal.Configure(journal))
            error = window->mJournal.Error();
    }
    return window;
}

void Window::HandOverJournal(JournalCarry& out)
{
    out.mJournal.Swap(mJournal);
    out.mFrame = mFrame;
}

void Window::BeginFrame()
{
    ++mFrame;
}

bool Window::PeekMessage(WindowMessage& out)
{
    // A swallowed message is skipped, but it has already changed the key state.
    while (NextMessage(out))
    {
        if (!Swallow(out))
            return true;
    }
    return false;
}

bool Window::NextMessage(WindowMessage& out)
{
    {
        // The block ends the lock before the backend is polled, so a posting thread need not wait
        // for that.
        std::lock_guard<std::mutex> lock(mPostedLock);
        if (!mPosted.empty())
        {
            out = mPosted.front();
            mPosted.pop_front();
            ApplyKeyState(out);
            return true;
        }
    }
    if (mJournal.GetMode() == EventJournal::Mode::Replay)
    {
        WindowMessage message;
        // Leftover flushed keys are taken first: NextDelivered gives false while a flushed one is
        // next, so they would hold up the replay.
        while (mJournal.NextStaleFlushed(mFrame, message))
            ApplyKeyState(message);
        // The journal stands in for the system; only a close request of the real window passes.
        while (PollSystem(message))
        {
            if (message.mType == WindowMessageType::Close)
            {
                out = message;
                return true;
            }
        }
        if (!mJournal.NextDelivered(mFrame, out))
            return false;
        ApplyKeyState(out);
        return true;
    }
    if (!PollSystem(out))
        return false;
    // Recorded before the filter, so a replay puts the same messages through Swallow again.
    mJournal.Record(mFrame, out, false);
    ApplyKeyState(out);
    return true;
}

void Window::ApplyKeyState(const WindowMessage& message)
{
    // The key table has 256 entries, and a larger code would write past it.
    if (message.mCode >= 256)
        return;
    if (message.mType == WindowMessageType::KeyDown)
        mKeyDown[message.mCode] = true;
    else if (message.mType == WindowMessageType::KeyUp)
        mKeyDown[message.mCode] = false;
}

bool Window::Swallow(const WindowMessage& message)
{
    switch (message.mType)
    {
    case WindowMessageType::KeyDown:
        // The key state already includes this press. The verdict is kept for the character that
        // may follow.
        mbSwallowedKeyDown = mbKeyFilter && IsSwallowedKey(message.mCode, IsControlDown(), IsAltDown());
        return mbSwallowedKeyDown;
    case WindowMessageType::KeyUp:
        mbSwallowedKeyDown = false;
        return mbKeyFilter && IsSwallowedKey(message.mCode, IsControlDown(), IsAltDown());
    case WindowMessageType::Char:
    {
        // The character of a swallowed key goes with it.
        const bool swallowed = mbSwallowedKeyDown;
        mbSwallowedKeyDown = false;
        return swallowed;
    }
    default: mbSwallowedKeyDown = false; return false;
    }
}

void Window::FlushInput()
{
    {
        std::lock_guard<std::mutex> lock(mPostedLock);
        for (const WindowMessage& message : mPosted)
            ApplyKeyState(message);
        std::erase_if(mPosted, [](const WindowMessage& message)
                      { return IsMouseMessage(message.mType) || IsKeyboardMessage(message.mType); });
    }
    // The system's keys come after the posted ones, as in NextMessage, so the last event of a key
    // decides its state.
    FlushSystemInput();
    if (mJournal.GetMode() == EventJournal::Mode::Replay)
    {
        WindowMessage message;
        // In a replay the flushed keys come from the journal, since NoteFlushed ignores the real
        // ones.
        while (mJournal.NextFlushed(message))
            ApplyKeyState(message);
    }
    mbSwallowedKeyDown = false;
}

void Window::NoteFlushed(const WindowMessage& message)
{
    if (mJournal.GetMode() == EventJournal::Mode::Replay)
        return;
    // Characters do not change the key state, so flushed ones are not recorded.
    if (message.mType != WindowMessageType::KeyDown && message.mType != WindowMessageType::KeyUp)
        return;
    mJournal.Record(mFrame, message, true);
    ApplyKeyState(message);
}

void Window::PostMessage(const WindowMessage& message)
{
    std::lock_guard<std::mutex> lock(mPostedLock);
    mPosted.push_back(message);
}
}  // namespace platform
