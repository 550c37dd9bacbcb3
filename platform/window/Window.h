// The main window and its message pump. A backend (SDL, or null when there is no display) turns
// the system's events into window messages; the pump keeps the key state, applies the system-key
// filter while it is on, and records or replays the event journal.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/window/EventJournal.h"
#include "platform/window/WindowMessage.h"

namespace platform
{
struct WindowDesc
{
    std::string mTitle;
    int mWidth = 640;  // the logical screen (the back buffer)
    int mHeight = 480;
    bool mbFullScreen = false;
};

// A journal handed from a window to the next one of the same run (a restart), with the frame it
// had reached, so a recording or a replay goes on where it was.
struct JournalCarry
{
    EventJournal mJournal;
    uint32_t mFrame = 0;
};

class Window
{
public:
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window with the backend QUORRIN_VIDEO names ("null" for none, else SDL) and the
    // journal QUORRIN_JOURNAL names. Null on failure; `error` says what went wrong (also when the
    // window opened but the journal could not start). With either backend, TERM and INT come as a close
    // message while the window lives.
    // With `carried` holding a journal, the window takes that journal and its frame instead.
    static std::unique_ptr<Window> Open(const WindowDesc& desc, std::string& error,
                                        JournalCarry* carried = nullptr);
    // Gives the journal and the frame count to `out` (this window's journal is then off).
    void HandOverJournal(JournalCarry& out);

    // Starts the next frame of the pump; the journal numbers messages by it.
    void BeginFrame();
    uint32_t GetFrame() const { return mFrame; }
    // The next waiting message; never waits.
    bool PeekMessage(WindowMessage& out);
    // Removes every queued mouse and keyboard message (key messages still change the key state).
    void FlushInput();
    // Queues a message of the program's own (thread-safe); it is delivered before system messages
    // and is not journaled, since the program posts it again on a replay.
    void PostMessage(const WindowMessage& message);

    // Key state as of the last message taken, by scan code.
    bool IsKeyDown(uint32_t scanCode) const { return scanCode < 256 && mKeyDown[scanCode]; }
    bool IsControlDown() const { return IsKeyDown(scan::kLeftControl) || IsKeyDown(scan::kRightControl); }
    bool IsShiftDown() const { return IsKeyDown(scan::kLeftShift) || IsKeyDown(scan::kRightShift); }
    bool IsAltDown() const { return IsKeyDown(scan::kLeftAlt) || IsKeyDown(scan::kRightAlt); }

    // The system-key filter (on while the program is active).
    void SetKeyFilter(bool on) { mbKeyFilter = on; }
    bool IsKeyFilterOn() const { return mbKeyFilter; }

    EventJournal& Journal() { return mJournal; }
    const WindowDesc& Desc() const { return mDesc; }

    virtual bool HasDisplay() const = 0;
    // The size of the window's client area in pixels.
    virtual void GetClientSize(int& width, int& height) const = 0;
    virtual void Show() = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    // Moves the system cursor to a point of the logical screen.
    virtual void WarpMouse(int x, int y) = 0;
    virtual void ShowCursor(bool show) = 0;

protected:
    explicit Window(const WindowDesc& desc);

    // The next translated system message; false when none waits.
    virtual bool PollSystem(WindowMessage& out) = 0;
    // Drops queued system mouse and keyboard messages, handing each key message to NoteFlushed.
    virtual void FlushSystemInput() = 0;
    void NoteFlushed(const WindowMessage& message);

private:
    bool NextMessage(WindowMessage& out);
    void ApplyKeyState(const WindowMessage& message);
    bool Swallow(const WindowMessage& message);

    WindowDesc mDesc;
    EventJournal mJournal;
    uint32_t mFrame = 0;
    std::array<bool, 256> mKeyDown{};
    bool mbKeyFilter = false;
    bool mbSwallowedKeyDown = false;  // the last key-down was swallowed: so is its character
    std::mutex mPostedLock;
    std::deque<WindowMessage> mPosted;
};
}  // namespace platform
