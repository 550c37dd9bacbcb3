/*
 * Turns one SDL event at a time into zero or more window messages. Keys go through a table built
 * at compile time, and a few of them give a character message as well; typed text is decoded from
 * UTF-8 into one message a character. Mouse positions pass from window pixels to the logical
 * screen through the mapping the caller supplies. The only state kept between events is the
 * caller's TranslateState, which ties a window close to the quit event after it, so successive
 * events must share one.
 */
#include "platform/window/SdlTranslate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform
{
namespace
{
struct ScanPair
{
    SDL_Scancode mSdl;
    uint8_t mScan;
};

// Two SDL keys may share a scan code, as the backslash and the non-US hash do with 43. An SDL
// scancode listed twice would keep its last pair only.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// Spreads the pairs into an array indexed by SDL scancode, so a lookup is one read. Entries no
// pair names stay 0, which means no scan code.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildScanTable()
{
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const ScanPair& pair : kScanPairs)
        table[pair.mSdl] = pair.mScan;
    return table;
}

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScanTable = BuildScanTable();

// The control characters that keys give besides text: Backspace, Tab, Enter and Escape.
uint32_t ControlCharacter(uint32_t scanCode)
{
    switch (scanCode)
    {
    case scan::kBackspace: return 8;
    case scan::kTab: return 9;
    case scan::kEnter:
    case scan::kKeypadEnter: return 13;
    case scan::kEscape: return 27;
    default: return 0;
    }
}

// UTF-8 text as 8-bit characters; characters beyond 255 and broken sequences are dropped.
int DecodeText(const char* text, std::size_t size, WindowMessage* out, int capacity)
{
    int count = 0;
    std::size_t i = 0;
    while (i < size && text[i] != '\0' && count < capacity)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        uint32_t codePoint = lead;
        // Three and four byte sequences need only their length here: they are dropped below
        // whatever their value, so the marker bits may stay in codePoint.
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
        {
            length = 2;
            // A two-byte lead carries the top five bits. For the bytes C3 A9 this gives 0x03, and
            // the loop below makes (0x03 << 6) | 0x29 = 0xE9, character 233.
            codePoint = lead & 0x1F;
        }
        else if (lead >= 0x80)
        {
            ++i;  // a stray continuation byte
            continue;
        }
        // A sequence cut off by the end of the buffer counts as broken, and the loop then reads
        // none of it.
        bool valid = i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // A broken sequence gives up its lead byte only, so decoding resumes at the next one: C3
        // 41 drops C3 and still yields the character 0x41.
        i += valid ? length : 1;
        if (valid && length <= 2 && codePoint < 256)
            out[count++] = {WindowMessageType::Char, 0, 0, codePoint, 0};
    }
    return count;
}

// None tells the caller to send nothing, as for buttons other than left, right and middle.
WindowMessageType ButtonMessage(Uint8 button, bool down, bool doubleClick)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return down ? (doubleClick ? WindowMessageType::LeftDoubleClick : WindowMessageType::LeftDown)
                    : WindowMessageType::LeftUp;
    case SDL_BUTTON_RIGHT:
        return down ? (doubleClick ? WindowMessageType::RightDoubleClick : WindowMessageType::RightDown)
                    : WindowMessageType::RightUp;
    case SDL_BUTTON_MIDDLE:
        // The middle button's double click has no message of its own: it is dropped.
        return down ? (doubleClick ? WindowMessageType::None : WindowMessageType::MiddleDown)
                    : WindowMessageType::MiddleUp;
    default: return WindowMessageType::None;
    }
}
}  // namespace

uint32_t ScanCodeFromSdl(SDL_Scancode scancode)
{
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kScanTable[scancode] : 0;
}

void ScreenMapping::ToLogical(int windowX, int windowY, int32_t& x, int32_t& y) const
{
    // The smaller ratio fits the whole logical screen into the window. A 1920x1080 window with a
    // 640x480 screen has ratios 3 and 2.25, so the scale is 2.25, the left border (1920 - 1440) /
    // 2 = 240 and the top 0. The lower limits of 1 and 1e-6 keep zero sizes from dividing by zero.
    const double scale = std::max(1e-6, std::min(double(mWindowWidth) / std::max(1, mLogicalWidth),
                                                 double(mWindowHeight) / std::max(1, mLogicalHeight)));
    const double left = (mWindowWidth - mLogicalWidth * scale) / 2.0;
    const double top = (mWindowHeight - mLogicalHeight * scale) / 2.0;
    // Floor, unlike a plain cast, keeps a point just outside from landing on column 0: with a
    // scale of 2.25 and a left border of 240, window x 239 gives -1 and 240 gives 0. Points in the
    // borders are not clamped, so they come out negative or beyond the logical size.
    x = static_cast<int32_t>(std::floor((windowX - left) / scale));
    y = static_cast<int32_t>(std::floor((windowY - top) / scale));
}

void ScreenMapping::ToWindow(int x, int y, int& windowX, int& windowY) const
{
    const double scale = std::max(1e-6, std::min(double(mWindowWidth) / std::max(1, mLogicalWidth),
                                                 double(mWindowHeight) / std::max(1, mLogicalHeight)));
    const double left = (mWindowWidth - mLogicalWidth * scale) / 2.0;
    const double top = (mWindowHeight - mLogicalHeight * scale) / 2.0;
    // The half aims at the middle of the logical pixel: column 0 with a scale of 2.25 and a left
    // border of 240 gives 241.125, rounded to 241.
    windowX = static_cast<int>(std::lround(left + (x + 0.5) * scale));
    windowY = static_cast<int>(std::lround(top + (y + 0.5) * scale));
}

// Keys and text write to `out` themselves, since they can give more than one message; the other
// cases fill `message` and break to the shared store at the end. `out` must have room for
// kMaxMessagesPerEvent.
int TranslateSdlEvent(const SDL_Event& event, const ScreenMapping& mapping, TranslateState& state,
                      WindowMessage* out)
{
    WindowMessage message;
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const uint32_t code = ScanCodeFromSdl(event.key.keysym.scancode);
        if (code == 0)
            return 0;
        const bool down = event.type == SDL_KEYDOWN;
        out[0] = {down ? WindowMessageType::KeyDown : WindowMessageType::KeyUp, 0, 0, code,
                  static_cast<uint8_t>(down && event.key.repeat ? 1 : 0)};
        // The character has to come right after its key-down, because the pump drops it when the
        // press just before it was swallowed.
        const uint32_t character = down ? ControlCharacter(code) : 0;
        if (character == 0)
            return 1;
        out[1] = {WindowMessageType::Char, 0, 0, character, 0};
        return 2;
    }
    case SDL_TEXTINPUT:
        // Each character takes at least one byte, so SDL's 32-byte text buffer cannot overrun the
        // 40 messages.
        return DecodeText(event.text.text, sizeof(event.text.text), out, kMaxMessagesPerEvent);
    case SDL_MOUSEMOTION:
        message.mType = WindowMessageType::MouseMove;
        mapping.ToLogical(event.motion.x, event.motion.y, message.mX, message.mY);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // Every second click of a run is a double click, in place of the press.
        message.mType = ButtonMessage(event.button.button, down,
                                      down && event.button.clicks >= 2 && event.button.clicks % 2 == 0);
        if (message.mType == WindowMessageType::None)
            return 0;
        mapping.ToLogical(event.button.x, event.button.y, message.mX, message.mY);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            message.mType = WindowMessageType::Activate;
            message.mCode = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            message.mType = WindowMessageType::Size;
            // Sizes and positions go out as SDL gives them, not mapped to the logical screen.
            message.mX = event.window.data1;
            message.mY = event.window.data2;
            break;
        case SDL_WINDOWEVENT_MOVED:
            message.mType = WindowMessageType::Move;
            message.mX = event.window.data1;
            message.mY = event.window.data2;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            message.mType = WindowMessageType::Close;
            // SDL follows the close of its last window with a quit event; this mark keeps that
            // from becoming a second Close.
            state.mbCloseSent = true;
            break;
        default: return 0;
        }
        break;
    case SDL_QUIT:
        if (state.mbCloseSent)
        {
            // The mark is spent on one quit event, so a later one gives a Close again.
            state.mbCloseSent = false;
            return 0;
        }
        message.mType = WindowMessageType::Close;
        break;
    default: return 0;
    }
    out[0] = message;
    return 1;
}
}  // namespace platform
