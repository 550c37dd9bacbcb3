// Turning SDL events into window messages (inside the platform layer only).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/window/WindowMessage.h"

namespace platform
{
// The scan code (set 1) of an SDL scancode; 0 for keys without one.
uint32_t ScanCodeFromSdl(SDL_Scancode scancode);

// Where the logical screen lies in the window: scaled to fit and centred.
struct ScreenMapping
{
    int mWindowWidth = 640;
    int mWindowHeight = 480;
    int mLogicalWidth = 640;
    int mLogicalHeight = 480;

    void ToLogical(int windowX, int windowY, int32_t& x, int32_t& y) const;
    void ToWindow(int x, int y, int& windowX, int& windowY) const;
};

struct TranslateState
{
    bool mbCloseSent = false;  // a window close was sent; the quit event that follows it is not
};

// Writes the messages of one event into `out` (at most kMaxMessagesPerEvent); returns how many.
constexpr int kMaxMessagesPerEvent = 40;
int TranslateSdlEvent(const SDL_Event& event, const ScreenMapping& mapping, TranslateState& state,
                      WindowMessage* out);
}  // namespace platform
