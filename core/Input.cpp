/*
 * Turns window messages into calls on the current set of handlers. Mouse, character and activation
 * messages are passed on as they come. Key messages are either translated one at a time or, in
 * mode 2 with no menu showing, only trigger a poll that compares all held keys with what was
 * already sent. Scan codes are first mapped to the game's own key codes, to which Shift and
 * Control are added as bits. Handlers may change the handler set, so it is tested again between
 * paired calls.
 */
#include "core/Input.h"

#include <array>
#include <string_view>

#include "core/Settings.h"
#include "platform/window/Window.h"

using platform::WindowMessage;
using platform::WindowMessageType;

namespace
{
constexpr uint32_t kShiftCode = 42;
constexpr uint32_t kControlCode = 29;

// The keys the game knows, in the order the held-key poll visits them (Shift and Control,
// which are only modifiers there, left out).
constexpr uint8_t kPollOrder[] = {
    14, 15, 28, 1,  57, 201, 209, 207, 199, 203, 200, 205, 208, 210, 211,  // editing and arrows
    11, 2,  3,  4,  5,  6,   7,   8,   9,   10,                            // 0-9
    30, 48, 46, 32, 18, 33,  34,  35,  23,  36,  37,  38,  50,             // A-M
    49, 24, 25, 16, 19, 31,  20,  22,  47,  17,  45,  21,  44,             // N-Z
    82, 79, 80, 81, 75, 76,  77,  71,  72,  73,                            // keypad 0-9
    55, 78, 53, 74, 83, 181,                                               // keypad * + sep - . /
    59, 60, 61, 62, 63, 64,  65,  66,  67,  68,  87,  88,                  // F1-F12
    39, 13, 51, 12, 52, 41,  26,  43,  27,  40,                            // ; = , - . ` [ \ ] '
};

// Maps scan codes to game keys: known keys to themselves, right-hand modifiers and the keypad
// Enter to their main counterparts. Whatever is not set stays 0, meaning no game key.
constexpr std::array<uint8_t, 256> BuildGameKeys()
{
    std::array<uint8_t, 256> table{};
    for (uint8_t code : kPollOrder)
        table[code] = code;
    table[kShiftCode] = kShiftCode;
    table[kControlCode] = kControlCode;
    table[platform::scan::kRightShift] = kShiftCode;
    table[platform::scan::kRightControl] = kControlCode;
    table[platform::scan::kKeypadEnter] = platform::scan::kEnter;
    table[179] = 53;  // the keypad separator
    return table;
}

constexpr std::array<uint8_t, 256> kGameKeys = BuildGameKeys();

// A run of consecutive scan codes starting at mFirst. Both strings must be equally long, because
// the length of the plain one also bounds the index into the shifted one.
struct CharRange
{
    uint32_t mFirst;
    const char* mPlain;
    const char* mShifted;
};

constexpr CharRange kCharRanges[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'", "ASDFGHJKL:\""},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {57, " ", " "},
};

// An empty slot is skipped. Args is deduced from the slot and from the arguments alike, so the
// argument types must match the slot's exactly; hence the int casts at some calls.
template <typename... Args>
void Call(void (*slot)(Args...), Args... args)
{
    if (slot)
        slot(args...);
}
}  // namespace

uint32_t GameKeyForScanCode(uint32_t scanCode)
{
    return scanCode < 256 ? kGameKeys[scanCode] : 0;
}

// The key code includes its modifier bits, so a key with Shift is looked up apart from the plain
// key. Action 15 lies between the two ranges and does not count.
bool IsCameraAction(const Settings& settings, uint32_t keyCode)
{
    if (keyCode >= static_cast<uint32_t>(kKeyCodeCount))
        return false;
    const int action = settings.KeyMap[keyCode];
    return (action >= 9 && action <= 14) || (action >= 16 && action <= 19);
}

// Printable keys give their character, the keys in the switch a negative code of their own, and
// unmapped keys -2.
signed char ScanCodeToChar(uint32_t scanCode, bool shifted)
{
    switch (scanCode)
    {
    case 14: return -1;
    case 199: return -8;
    case 207: return -7;
    case 208: return -6;
    case 200: return -5;
    case 205: return -4;
    case 203: return -3;
    default: break;
    }
    for (const CharRange& range : kCharRanges)
    {
        const std::string_view plain = range.mPlain;
        // Scan code 18 falls in the run from 16: index 2 gives 'e', or 'E' when shifted.
        if (scanCode >= range.mFirst && scanCode < range.mFirst + plain.size())
            return (shifted ? range.mShifted : range.mPlain)[scanCode - range.mFirst];
    }
    return -2;
}

Input::Input(const Settings& settings, platform::Window* window, const InputHost& host)
    : mSettings(settings), mWindow(window), mHost(host)
{
    // Clears flags only; ResetKeyStates would ask the host for the game state during construction.
    ClearKeyStates();
}

void Input::Capture(bool capture)
{
    if (mWindow)
        mWindow->SetMouseCapture(capture);
}

// True means the message type is handled here, even when its slot is empty; without handlers every
// message is refused.
bool Input::HandleMessage(const WindowMessage& message)
{
    if (!mHandlers)
        return false;
    const int x = message.mX;
    const int y = message.mY;
    switch (message.mType)
    {
    case WindowMessageType::MouseMove:
    {
        // Speed 5 follows the mouse exactly; 10 moves half as far again, 1 a good deal less.
        const int32_t numerator = mSettings.MouseSpeed + 5;
        mPrevX = mMouseX;
        mPrevY = mMouseY;
        // The step is scaled from the game's own position, not the last message: from 100 with the
        // mouse at 120, speed 10 adds 20 x 15 / 10 = 30 and gives 130, speed 1 adds 12. The 64-bit
        // product cannot overflow.
        mMouseX += static_cast<int32_t>(int64_t(x - mMouseX) * numerator / 10);
        mMouseY += static_cast<int32_t>(int64_t(y - mMouseY) * numerator / 10);
        Call(mHandlers->mMouseMove, int(mMouseX), int(mMouseY));
        return true;
    }
    case WindowMessageType::LeftDown:
        mLeftDown = 1;
        Capture(true);
        Call(mHandlers->mLeftDown, x, y);
        return true;
    case WindowMessageType::LeftUp:
        Capture(false);
        // A release whose press was not recorded here reaches neither handler.
        if (mLeftDown)
        {
            Call(mHandlers->mLeftUpFirst, x, y);
            if (mHandlers)
                Call(mHandlers->mLeftUpSecond, x, y);
        }
        // Cleared after the handlers, so the button still counts as down while they run.
        mLeftDown = 0;
        return true;
    case WindowMessageType::LeftDoubleClick: Call(mHandlers->mLeftDoubleClick, x, y); return true;
    case WindowMessageType::RightDown: Call(mHandlers->mRightDown, x, y); return true;
    case WindowMessageType::RightUp:
        // The right button is neither captured nor tracked, so its release is passed on without a
        // recorded press.
        Call(mHandlers->mRightUpFirst, x, y);
        if (mHandlers)
            Call(mHandlers->mRightUpSecond, x, y);
        return true;
    case WindowMessageType::RightDoubleClick: Call(mHandlers->mRightDoubleClick, x, y); return true;
    case WindowMessageType::MiddleDown:
        mMiddleDown = 1;
        Capture(true);
        Call(mHandlers->mMiddleDown, x, y);
        return true;
    case WindowMessageType::MiddleUp:
        Capture(false);
        if (mMiddleDown)
        {
            Call(mHandlers->mMiddleUpFirst, x, y);
            if (mHandlers)
                Call(mHandlers->mMiddleUpSecond, x, y);
        }
        mMiddleDown = 0;
        return true;
    case WindowMessageType::KeyDown:
        // Repeats are swallowed before the mode is looked at, so they do not trigger a poll
        // either.
        if (message.mbRepeat)
            return true;
        if (mMode == 2 && !mHost.IsMenuShowing())
            PollHeldKeys();
        else
            Call(mHandlers->mKeyDown, VirtualKeyToKeyCode(message.mCode));
        return true;
    case WindowMessageType::KeyUp:
        if (mMode == 2 && !mHost.IsMenuShowing())
            PollHeldKeys();
        else
            SendKeyUp(VirtualKeyToKeyCode(message.mCode));
        return true;
    case WindowMessageType::Char: Call(mHandlers->mChar, message.mCode); return true;
    case WindowMessageType::Activate: Call(mHandlers->mActivate, message.mCode); return true;
    default: return false;
    }
}

uint32_t Input::VirtualKeyToKeyCode(uint32_t scanCode) const
{
    uint32_t code = GameKeyForScanCode(scanCode);
    // An unknown key stays 0 and gets no modifier bits, which would make it look like a key.
    if (code == 0 || !mWindow)
        return code;
    if (mWindow->IsControlDown())
        code |= kKeyControl;
    if (mWindow->IsShiftDown())
        code |= kKeyShift;
    return code;
}

void Input::SendKeyUp(uint32_t keyCode)
{
    if (!mHandlers)
        return;
    Call(mHandlers->mKeyUpFirst, keyCode);
    if (mHandlers)
        Call(mHandlers->mKeyUpSecond, keyCode);
}

void Input::SendKeyDown(uint32_t keyCode)
{
    if (mHandlers)
        Call(mHandlers->mKeyDown, keyCode);
}

// Each key's flags record which of its forms (plain, Shift, Control) have been sent as down and
// not yet as up. The poll sends what is needed to bring these in line with the keys now held.
void Input::PollHeldKeys()
{
    if (!mWindow)
        return;
    bool down[256] = {};
    for (uint32_t scanCode = 0; scanCode < 256; ++scanCode)
    {
        // Collected by game key first, so that of two physical keys sharing a code either one
        // keeps it down. Keys unknown to the game land in entry 0, which the poll order does not
        // visit.
        if (mWindow->IsKeyDown(scanCode))
            down[kGameKeys[scanCode]] = true;
    }
    const uint32_t state = mHost.CurrentGameState();
    const bool control = mWindow->IsControlDown();
    const bool shift = mWindow->IsShiftDown();

    struct Kind
    {
        uint32_t mFlag;
        uint32_t mBits;
    };
    constexpr Kind kReleaseOrder[] = {{kControlSent, kKeyControl}, {kShiftSent, kKeyShift}, {kPlainSent, 0}};

    for (uint32_t code : kPollOrder)
    {
        KeyEntry& key = mKeys[code];
        if (!down[code])
        {
            for (const Kind& kind : kReleaseOrder)
            {
                if (!(key.mFlags & kind.mFlag))
                    continue;
                // A press last seen in another game state is forgotten without a key-up, so the
                // new state gets no release for a press it did not see.
                if (key.mState == state)
                    SendKeyUp(code | kind.mBits);
                key.mFlags &= ~kind.mFlag;
            }
            key.mFlags &= ~(kSeenDown | kModifierReleased);
            continue;
        }
        // Letting go of a modifier ends only that form while the key itself stays down. The mark
        // set here then keeps most keys from starting again in another form.
        if (!control && (key.mFlags & kControlSent))
        {
            SendKeyUp(code | kKeyControl);
            key.mFlags = (key.mFlags & ~kControlSent) | kModifierReleased;
        }
        if (!shift && (key.mFlags & kShiftSent))
        {
            SendKeyUp(code | kKeyShift);
            key.mFlags = (key.mFlags & ~kShiftSent) | kModifierReleased;
        }
        key.mState = state;
        key.mFlags |= kSeenDown;

        Kind send{0, 0};
        // At most one form per key starts in a poll, the first unsent one in the order Shift,
        // Control, plain; a later poll may add the next.
        if (shift && !(key.mFlags & kShiftSent))
            send = {kShiftSent, kKeyShift};
        else if (control && !(key.mFlags & kControlSent))
            send = {kControlSent, kKeyControl};
        else if (!(key.mFlags & kPlainSent))
            send = {kPlainSent, 0};
        if (send.mFlag == 0)
            continue;
        const uint32_t keyCode = code | send.mBits;
        // After a modifier was let go during the press, only camera keys start again.
        if ((key.mFlags & kModifierReleased) && !IsCameraAction(mSettings, keyCode))
            continue;
        // Marked before the call, so that if the handler resets the key states, the reset stands.
        key.mFlags |= send.mFlag;
        SendKeyDown(keyCode);
    }
}

void Input::CenterMouse()
{
    const int x = mHost.ScreenWidth() / 2;
    const int y = mHost.ScreenHeight() / 2;
    // Previous and current position are set together, leaving no movement between them. A move
    // message for the warped position then finds a difference of 0.
    mPrevX = mMouseX = x;
    mPrevY = mMouseY = y;
    if (mWindow)
        mWindow->WarpMouse(x, y);
}

// Sends no key-ups. A key still held counts as newly pressed at the next poll.
void Input::ResetKeyStates()
{
    const uint32_t state = mHost.CurrentGameState();
    for (KeyEntry& key : mKeys)
    {
        key.mState = state;
        key.mFlags = 0;
    }
}

void Input::ClearKeyStates()
{
    // mState can stay as it is: the poll compares it only for a sent form, and stamps it before
    // marking one.
    for (KeyEntry& key : mKeys)
        key.mFlags = 0;
}
