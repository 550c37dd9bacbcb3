// The key binding table: each action the keys can trigger, its name (also its key in the
// settings file) and its default key code.
#pragma once

#include <cstdint>
#include <span>

// Key code: a scan code (set 1) in the low byte, | 0x100 with Control, | 0x200 with Shift.
constexpr uint32_t kKeyControl = 0x100;
constexpr uint32_t kKeyShift = 0x200;
constexpr int kKeyCodeCount = 1024;

struct KeyBinding
{
    const char* mName;
    int mAction;
    int mDefaultCode;
};

// Every binding row in table order.
std::span<const KeyBinding> KeyBindingTable();
