// The packed colour word used everywhere: alpha, red, green, blue from the top byte down, the same
// layout as the 3D device's colour word, so it goes into vertices and render states unchanged.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

class Color
{
public:
    static const Color White;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Yellow;
    static const Color Cyan;
    static const Color Magenta;
    static const Color Black;

    constexpr Color() = default;
    // Each component is clamped to 0..255.
    constexpr Color(int red, int green, int blue, int alpha) { Set(red, green, blue, alpha); }
    static constexpr Color FromWord(uint32_t word)
    {
        Color c;
        c.mColor = word;
        return c;
    }

    constexpr void Set(int red, int green, int blue, int alpha)
    {
        mColor = (static_cast<uint32_t>(Clamp(alpha)) << 24) | (static_cast<uint32_t>(Clamp(red)) << 16) |
                 (static_cast<uint32_t>(Clamp(green)) << 8) | static_cast<uint32_t>(Clamp(blue));
    }
    constexpr void SetAlpha(int alpha)
    {
        mColor = (mColor & 0x00FFFFFFu) | (static_cast<uint32_t>(Clamp(alpha)) << 24);
    }

    constexpr uint32_t GetWord() const { return mColor; }
    constexpr int GetRed() const { return static_cast<int>((mColor >> 16) & 0xFF); }
    constexpr int GetGreen() const { return static_cast<int>((mColor >> 8) & 0xFF); }
    constexpr int GetBlue() const { return static_cast<int>(mColor & 0xFF); }
    constexpr int GetAlpha() const { return static_cast<int>(mColor >> 24); }

    // Component-wise (a x b) >> 8, alpha included: white by white is 254.
    Color Modulate(const Color& other) const;
    // Red, green and blue times f, rounded and clamped; alpha kept.
    Color Scale(float f) const;

    // Four little-endian 32-bit integers: red, green, blue, alpha. A short read leaves the colour as it
    // was and fails the stream.
    static std::istream& Read(std::istream& in, Color& color);
    static std::ostream& Write(std::ostream& out, const Color& color);

    constexpr bool operator==(const Color& other) const = default;

    static constexpr int Clamp(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

private:
    uint32_t mColor = 0;
};
