// Mouse and keyboard input: the state of every key, the smoothed mouse position, key codes made
// from scan codes and modifiers, and the calls into the current set of input handlers that the
// interface and the front end install.
#pragma once

#include <cstdint>

#include "platform/window/WindowMessage.h"

class Settings;

namespace platform
{
class Window;
}

// A set of input callbacks; any may be null.
struct InputHandlers
{
    void (*mMouseMove)(int x, int y);  // smoothed position
    void (*mLeftDown)(int x, int y);
    void (*mLeftUpSecond)(int x, int y);
    void (*mLeftUpFirst)(int x, int y);
    void (*mRightDown)(int x, int y);
    void (*mRightUpSecond)(int x, int y);
    void (*mRightUpFirst)(int x, int y);
    void (*mLeftDoubleClick)(int x, int y);
    void (*mRightDoubleClick)(int x, int y);
    void (*mMiddleDown)(int x, int y);
    void (*mMiddleUpSecond)(int x, int y);
    void (*mMiddleUpFirst)(int x, int y);
    void (*mKeyDown)(uint32_t keyCode);
    void (*mKeyUpFirst)(uint32_t keyCode);
    void (*mKeyUpSecond)(uint32_t keyCode);
    void (*mChar)(uint32_t character);
    void (*mActivate)(uint32_t active);
};

// What the input reads of the rest of the program.
class InputHost
{
public:
    virtual ~InputHost() = default;
    virtual uint32_t CurrentGameState() const = 0;
    virtual bool IsMenuShowing() const = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
};

class Input
{
public:
    // Flags of a key entry.
    enum : uint32_t
    {
        kSeenDown = 0x1,
        kPlainSent = 0x2,
        kShiftSent = 0x4,
        kControlSent = 0x8,
        kModifierReleased = 0x10,
    };

    struct KeyEntry
    {
        uint32_t mState = 0;  // the game state in which the entry last changed
        uint32_t mFlags = 0;
    };

    // `window` may be null (no key state, capture or cursor then).
    Input(const Settings& settings, platform::Window* window, const InputHost& host);

    // True when the message was handled; nothing is handled while no handler set is installed.
    bool HandleMessage(const platform::WindowMessage& message);
    // The key code of a scan code with the modifiers held now; 0 for keys without a code.
    uint32_t VirtualKeyToKeyCode(uint32_t scanCode) const;
    // Sends key-downs and key-ups for the keys held, at most one key-down per key and poll.
    void PollHeldKeys();
    void CenterMouse();
    // Stamps every key with the current state and clears its flags (at every state change).
    void ResetKeyStates();
    void ClearKeyStates();

    void SetHandlers(const InputHandlers* handlers) { mHandlers = handlers; }
    const InputHandlers* GetHandlers() const { return mHandlers; }
    void SetMode(uint32_t mode) { mMode = mode; }
    uint32_t GetMode() const { return mMode; }
    int GetMouseX() const { return mMouseX; }
    int GetMouseY() const { return mMouseY; }
    int GetPrevX() const { return mPrevX; }
    int GetPrevY() const { return mPrevY; }
    const KeyEntry& GetKey(uint32_t code) const { return mKeys[code & 0xff]; }

private:
    void SendKeyUp(uint32_t keyCode);
    void SendKeyDown(uint32_t keyCode);
    void Capture(bool capture);

    const Settings& mSettings;
    platform::Window* mWindow;
    const InputHost& mHost;

    KeyEntry mKeys[256];
    const InputHandlers* mHandlers = nullptr;
    uint32_t mMode = 2;
    uint8_t mLeftDown = 0;
    uint8_t mMiddleDown = 0;
    int32_t mPrevX = 0;
    int32_t mPrevY = 0;
    int32_t mMouseX = 0;
    int32_t mMouseY = 0;
};

// The game's key code (0 for none) of a scan code: the keys of the US layout the game knows, the
// right-hand Control, Shift and Enter as their main ones; keypad keys keep their keypad codes.
uint32_t GameKeyForScanCode(uint32_t scanCode);

// True when the key code is bound to a camera movement action.
bool IsCameraAction(const Settings& settings, uint32_t keyCode);

// The US layout's character of a scan code, unshifted or shifted. Backspace gives -1, Left -3,
// Right -4, Up -5, Down -6, End -7, Home -8; every other key -2.
signed char ScanCodeToChar(uint32_t scanCode, bool shifted);
