// The records the window's events become: keys as scan codes (set 1, extended keys with 0x80),
// 8-bit characters, mouse positions on the logical screen, activation, size, move and close.
#pragma once

#include <cstdint>

namespace platform
{
enum class WindowMessageType : uint8_t
{
    None,
    MouseMove,
    LeftDown,
    LeftUp,
    LeftDoubleClick,
    RightDown,
    RightUp,
    RightDoubleClick,
    MiddleDown,
    MiddleUp,
    KeyDown,
    KeyUp,
    Char,
    Activate,
    Size,
    Move,
    Close,
    TrackEnded,
    Count
};

struct WindowMessage
{
    WindowMessageType mType = WindowMessageType::None;
    // Mouse messages: the position on the logical screen, signed (outside it while captured).
    // Size: the client width and height. Move: the window's position. TrackEnded: the status.
    int32_t mX = 0;
    int32_t mY = 0;
    // KeyDown/KeyUp: the scan code. Char: the character 0..255. Activate: 1 active, 0 not.
    // TrackEnded: the music device.
    uint32_t mCode = 0;
    // KeyDown: 1 for an auto-repeat.
    uint8_t mbRepeat = 0;

    bool operator==(const WindowMessage&) const = default;
};

inline bool IsMouseMessage(WindowMessageType type)
{
    return type >= WindowMessageType::MouseMove && type <= WindowMessageType::MiddleUp;
}

inline bool IsKeyboardMessage(WindowMessageType type)
{
    return type == WindowMessageType::KeyDown || type == WindowMessageType::KeyUp ||
           type == WindowMessageType::Char;
}

// Scan codes the window service itself looks at.
namespace scan
{
constexpr uint32_t kEscape = 1;
constexpr uint32_t kBackspace = 14;
constexpr uint32_t kTab = 15;
constexpr uint32_t kEnter = 28;
constexpr uint32_t kLeftControl = 29;
constexpr uint32_t kLeftShift = 42;
constexpr uint32_t kRightShift = 54;
constexpr uint32_t kLeftAlt = 56;
constexpr uint32_t kF10 = 68;
constexpr uint32_t kKeypadEnter = 156;
constexpr uint32_t kRightControl = 157;
constexpr uint32_t kRightAlt = 184;
constexpr uint32_t kDelete = 211;
}  // namespace scan
}  // namespace platform
